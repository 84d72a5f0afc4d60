/*
 * Checks the building blocks of the settings pages: where a row puts its text and control at a
 * given width, how long text wraps, which accessible name a control gets, how a card spaces its
 * lines and which colour the tint stylesheet carries. The layout tests put a widget in a
 * test::ShownWidget first, since sizes exist only after an allocation, then read rectangles
 * relative to the widget under test. Expected distances come from the constants of Row and
 * SettingsCard, with about a pixel of tolerance for rounding. The stylesheet test needs no widget,
 * as it searches the generated CSS text.
 */
#include "SettingsTestSupport.h"

#include "settings/Row.h"
#include "settings/SettingsCard.h"
#include "settings/SettingsStylesheet.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/label.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/switch.h>

namespace vantrel {
namespace {

// Gives the rectangle of `widget` in the coordinates of `target`. When GTK cannot relate the two
// it fills in the zero rectangle, so the caller goes on with defined numbers while the expectation
// marks the test as failed.
graphene_rect_t boundsIn(Gtk::Widget& widget, Gtk::Widget& target)
{
    graphene_rect_t bounds;
    EXPECT_TRUE(gtk_widget_compute_bounds(widget.gobj(), target.gobj(), &bounds));
    return bounds;
}

// Makes a new dropdown on each call, because a widget has a single parent and each row needs a
// control of its own.
Gtk::DropDown* menu()
{
    auto* control = Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create({ "Sans limite", "2", "4" }));
    control->set_valign(Gtk::Align::CENTER);
    return control;
}

const char* longDetail = "Au-delà, les plus anciens se mettent en veille. Moins il y en a, moins Vantrel utilise de mémoire.";

TEST(RowTest, theControlMovesUnderTheTextWhenTheLineIsTooNarrow)
{
    test::ensureToolkit();
    int sideBySide = 0;
    int narrowest = 0;
    {
        // The natural width of the side-by-side arrangement and the
        // narrowest that holds it, measured once.
        auto* probe = Gtk::make_managed<Row>("Onglets éveillés en arrière-plan", longDetail, *menu());
        test::ShownWidget shown(*probe);
        // Both widths depend on the fonts and theme of the machine, so they are measured here
        // instead of being written as numbers.
        sideBySide = probe->sideBySideWidth();
        narrowest = probe->sideBySideMinimumWidth();
    }
    // The narrowest width has to leave room for the control besides the text's minimum and the
    // gap. Otherwise the cases below would not test the real limit.
    ASSERT_GT(narrowest, Row::minimumTextWidth + Row::minimumGap);
    // The long explanation is wider than the line: it wraps beside the control.
    ASSERT_GT(sideBySide, narrowest + 100);

    struct Case {
        int width;
        bool stacked;
    };
    // The switch lies between `narrowest` and one pixel less: if the row measured 300, a width of
    // 300 would keep the control beside the text and 299 would put it below. The width `sideBySide
    // - 100` stays above `narrowest` thanks to the assertion before, so there the text wraps
    // without stacking.
    const Case cases[] = {
        { sideBySide + 60, false },
        { sideBySide, false },
        { sideBySide - 100, false },
        { narrowest, false },
        { narrowest - 1, true },
        { 200, true },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.width);
        auto* row = Gtk::make_managed<Row>("Onglets éveillés en arrière-plan", longDetail, *menu());
        test::ShownWidget shown(*row, testCase.width, 300);
        // The row must get exactly the width asked for, or the stacked flag would be judged
        // against another width than the case names.
        ASSERT_EQ(row->get_width(), testCase.width);
        EXPECT_EQ(row->isStacked(), testCase.stacked);

        graphene_rect_t text = boundsIn(row->textColumn(), *row);
        graphene_rect_t control = boundsIn(row->trailing(), *row);
        // The control always ends at the trailing edge.
        EXPECT_NEAR(control.origin.x + control.size.width, testCase.width, 1);
        if (testCase.stacked) {
            EXPECT_NEAR(control.origin.y, text.origin.y + text.size.height + Row::stackedSpacing, 1);
            EXPECT_NEAR(text.size.width, testCase.width, 1);
        } else {
            // The gap has a lower bound only, since a width beyond `sideBySide` leaves room to
            // spare.
            EXPECT_GE(control.origin.x - (text.origin.x + text.size.width), Row::minimumGap - 1);
            // Dividing by 2.0 keeps the half pixel of an odd height: 45 gives 22.5, where an
            // integer division would give 22.
            double rowMiddle = row->get_height() / 2.0;
            EXPECT_NEAR(control.origin.y + control.size.height / 2, rowMiddle, 1);
            EXPECT_NEAR(text.origin.y + text.size.height / 2, rowMiddle, 1);
        }
    }
}

TEST(RowTest, aLongDetailWrapsOntoSeveralLinesAndIsNeverCutShort)
{
    test::ensureToolkit();
    auto* oneLine = Gtk::make_managed<Row>("Titre", "Court.", *Gtk::make_managed<Gtk::Switch>());
    auto* row = Gtk::make_managed<Row>("Onglets éveillés en arrière-plan", longDetail, *Gtk::make_managed<Gtk::Switch>());
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    box->append(*oneLine);
    box->append(*row);
    // Both rows get the same 260 pixels, so the short detail can serve as the measure of one line.
    test::ShownWidget shown(*box, 260, 400);
    ASSERT_NE(row->detailLabel(), nullptr);
    Gtk::Label& detail = *row->detailLabel();
    EXPECT_TRUE(detail.get_wrap());
    // A label with an ellipsis still returns its whole text from get_text, so the text comparison
    // alone would not notice a cut.
    EXPECT_EQ(detail.get_ellipsize(), Pango::EllipsizeMode::NONE);
    EXPECT_EQ(std::string(detail.get_text()), longDetail);
    // Several lines tall, against the one line of a short detail.
    EXPECT_GT(detail.get_height(), 2 * oneLine->detailLabel()->get_height());
    EXPECT_EQ(std::string(oneLine->titleLabel().get_text()), "Titre");

    // Without a detail the row has no label for it, so callers must test the pointer first.
    auto* bare = Gtk::make_managed<Row>("Réduire les animations", *Gtk::make_managed<Gtk::Switch>());
    EXPECT_EQ(bare->detailLabel(), nullptr);
}

TEST(RowTest, theControlIsNamedAfterItsLineExceptAButton)
{
    test::ensureToolkit();
    auto* toggle = Gtk::make_managed<Gtk::Switch>();
    // The rows are put in no window, so the name must already be set when the constructor returns.
    Row switchRow("Mode compact", *toggle);
    EXPECT_TRUE(test::hasAccessibleName(*toggle, "Mode compact"));
    auto* button = Gtk::make_managed<Gtk::Button>("Rejouer");
    Row buttonRow("Animation d'accueil", *button);
    // A button keeps the name its own label gives it.
    EXPECT_TRUE(test::hasAccessibleName(*button, "Rejouer"));
}

TEST(SettingsCardTest, itsHeadingIsInCapitalsAndItsLinesAreTwelvePointsApart)
{
    test::ensureToolkit();
    auto* card = Gtk::make_managed<SettingsCard>("Navigation", "globe");
    auto* first = Gtk::make_managed<Row>("Mode compact", *Gtk::make_managed<Gtk::Switch>());
    auto* second = Gtk::make_managed<Row>("Mode Fil", *Gtk::make_managed<Gtk::Switch>());
    card->add(*first).add(*second);
    // These 600 pixels include the card's padding and border, while get_width gives the content
    // alone. Half the difference is one side: a content width of 560 would mean 20 on each side.
    test::ShownWidget shown(*card, 600, 300);
    EXPECT_EQ(std::string(card->titleLabel().get_text()), "NAVIGATION");
    // The accented letter needs a Unicode conversion; one limited to ASCII would leave é as it is.
    EXPECT_EQ(SettingsCard::headingText("Accessibilité"), "ACCESSIBILITÉ");

    graphene_rect_t header = boundsIn(*card->get_first_child(), *card);
    graphene_rect_t a = boundsIn(*first, *card);
    graphene_rect_t b = boundsIn(*second, *card);
    // Coordinates start inside the card's padding (and its thin border).
    EXPECT_NEAR((600 - card->get_width()) / 2.0, SettingsCard::padding, 1.5);
    EXPECT_EQ(header.origin.x, 0);
    EXPECT_EQ(header.origin.y, 0);
    EXPECT_NEAR(a.origin.y - (header.origin.y + header.size.height), SettingsCard::lineSpacing, 1);
    EXPECT_NEAR(b.origin.y - (a.origin.y + a.size.height), SettingsCard::lineSpacing, 1);
    EXPECT_NEAR(a.origin.x + a.size.width, card->get_width(), 1);

    auto* plain = Gtk::make_managed<SettingsCard>("Bientôt");
    // Without a symbol the heading is the title alone.
    EXPECT_EQ(plain->get_first_child()->get_first_child(), &plain->titleLabel());
}

}
}

namespace vantrel {
namespace {

// Passes an accent setting to settingsTintCss and looks for the resulting fill in the text. For
// #E8457A the channels shrink by nearly the same factor, about 0.89 (232 to 207, 69 to 61, 122 to
// 109), which keeps the hue.
TEST(SettingsTintTest, theControlsTakeTheAccentAndOnlyAColourReachesTheStylesheet)
{
    struct Case {
        const char* accent;
        const char* colour;
    };
    // The fills carry white text: the accent darkened, hue kept, until it
    // reads there.
    const Case cases[] = {
        { "#E8457A", "#CF3D6D" },
        { "system", "#2F75CB" },
        // Dark enough already: the accent itself.
        { "#4060CD", "#4060CD" },
        // Not a colour: the design system's fallback, never the text.
        { "red; } window { opacity: 0", "#467C8D" },
    };
    for (const auto& testCase : cases) {
        std::string css = settingsTintCss(testCase.accent);
        EXPECT_NE(css.find(std::string("background-color: ") + testCase.colour), std::string::npos) << css;
        // The last accent contains this word, so finding it would mean that the raw setting was
        // copied into the stylesheet. As the check runs for each case, the generated rules cannot
        // use opacity themselves.
        EXPECT_EQ(css.find("opacity"), std::string::npos) << css;
        EXPECT_NE(css.find("switch:checked"), std::string::npos);
        EXPECT_NE(css.find("button.suggested-action"), std::string::npos);
        EXPECT_NE(css.find(".vn-segmented-choice button:checked"), std::string::npos);
    }
}

}
}
