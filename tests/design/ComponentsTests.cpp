/*
 * Tries the controls of cards, panels and sheets: their fixed figures, the button styles and
 * faces, the segmented control, the search field, the ways to close a sheet, and the inherited
 * colour scheme. Controls that hold a value are bound to an Observable, so the tests work from
 * both ends: an action on the widget must reach the Observable, and a value set there must reach
 * the widget. Sizes and frames exist only after layout, so tests that read them show the widget in
 * a window first. Where a layout may change afterwards, they wait for frames before reading again.
 */
#include "DesignTestSupport.h"
#include "RealInput.h"
#include "design/ButtonFace.h"
#include "design/ClearWindowBackground.h"
#include "design/ColorScheme.h"
#include "design/Illustration.h"
#include "design/NoiseOverlay.h"
#include "design/PressableStyle.h"
#include "design/VnCard.h"
#include "design/VnPanel.h"
#include "design/VnPrimaryButtonStyle.h"
#include "design/VnQuietButtonStyle.h"
#include "design/VnSearchField.h"
#include "design/VnSectionTitle.h"
#include "design/VnSegmented.h"
#include "design/VnSheetChrome.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace vantrel {

namespace {

// The tests address segments by position, so the order matters: 0 is "all", 1 is "pages", 2 is
// "media". The id is what the selection holds; the label is what is shown, as text, tooltip or
// accessible name.
std::vector<VnSegmentedItem> filters()
{
    return {
        { "all", "Tout", "square.grid.2x2.fill" },
        { "pages", "Pages", "doc.text" },
        { "media", "Médias", "photo" },
    };
}

bool sameFrame(const graphene_rect_t& a, const graphene_rect_t& b)
{
    // Origin and size both have to match, so a segment that stays in place but changes width
    // counts as moved.
    return graphene_rect_equal(&a, &b);
}

// Gives the widget's bounds in the target's coordinates, which works only when both are in the
// same widget tree. A failure is reported with EXPECT because ASSERT cannot be used in a function
// that returns a value.
graphene_rect_t boundsIn(Gtk::Widget& widget, Gtk::Widget& target)
{
    graphene_rect_t bounds;
    EXPECT_TRUE(gtk_widget_compute_bounds(widget.gobj(), target.gobj(), &bounds));
    return bounds;
}

// Activates the Escape shortcut of a sheet's chrome the way the window's
// shortcut manager does for a key press.
bool pressEscape(VnSheetChrome& chrome)
{
    // A chrome made without Escape has no controller here, and that counts as not handled.
    auto controller = chrome.escapeShortcuts();
    if (!controller)
        return false;
    for (guint index = 0; index < controller->get_n_items(); ++index) {
        // g_list_model_get_item hands over a reference, which is released below before the early
        // return, so both ways out of the loop leave the count even.
        auto* shortcut = GTK_SHORTCUT(g_list_model_get_item(G_LIST_MODEL(controller->gobj()), index));
        char* trigger = gtk_shortcut_trigger_to_string(gtk_shortcut_get_trigger(shortcut));
        // Copied into a string for the comparison, because the trigger text belongs to the caller
        // and is freed on the next line.
        bool escape = std::string(trigger) == "Escape";
        g_free(trigger);
        // The && keeps actions of other shortcuts from running. The result says whether the action
        // accepted the key, so finding an Escape shortcut is not enough to count as handled.
        bool handled = escape && gtk_shortcut_action_activate(gtk_shortcut_get_action(shortcut), GTK_SHORTCUT_ACTION_EXCLUSIVE, GTK_WIDGET(chrome.gobj()), nullptr);
        g_object_unref(shortcut);
        if (handled)
            return true;
    }
    return false;
}

}

TEST(CardTests, cardFillsFollowHoverAndScheme)
{
    // The arguments are hover, then dark. Hovering strengthens the fill in both schemes: 0.035 to
    // 0.06 in light, 0.05 to 0.09 in dark.
    EXPECT_DOUBLE_EQ(VnCard::fillOpacity(false, false), 0.035);
    EXPECT_DOUBLE_EQ(VnCard::fillOpacity(true, false), 0.06);
    EXPECT_DOUBLE_EQ(VnCard::fillOpacity(false, true), 0.05);
    EXPECT_DOUBLE_EQ(VnCard::fillOpacity(true, true), 0.09);
    EXPECT_DOUBLE_EQ(VnCard::borderOpacity, 0.06);
    // In dark the panel's wash gets weaker, 0.22 to 0.04, while its shadow gets stronger, 0.14 to
    // 0.35.
    EXPECT_DOUBLE_EQ(VnPanel::washOpacity(false), 0.22);
    EXPECT_DOUBLE_EQ(VnPanel::washOpacity(true), 0.04);
    EXPECT_DOUBLE_EQ(VnPanel::shadowOpacity(false), 0.14);
    EXPECT_DOUBLE_EQ(VnPanel::shadowOpacity(true), 0.35);
}

TEST(CardTests, grainDrawsOnlyAboveATenthOfAPercent)
{
    EXPECT_FALSE(NoiseOverlay::draws(0));
    // The limit itself does not draw: the comparison is strict, so 0.001 is still nothing.
    EXPECT_FALSE(NoiseOverlay::draws(0.001));
    EXPECT_TRUE(NoiseOverlay::draws(0.002));
    auto grain = NoiseOverlay::grain();
    EXPECT_EQ(grain->get_width(), 128);
    EXPECT_EQ(grain->get_height(), 128);
    // The same pointer twice: the grain is shared and not made per call, so painting on it would
    // change it for whoever else holds it.
    EXPECT_EQ(NoiseOverlay::grain().get(), grain.get());
}

TEST(SectionTitleTests, theTitleIsUpperCaseWithItsAccents)
{
    // Turning é into É needs case rules for Unicode text; working byte by byte would leave the
    // accented letters small.
    EXPECT_EQ(VnSectionTitle::displayText("réglages d'écran"), "RÉGLAGES D'ÉCRAN");
    VnSectionTitle title("Téléchargements récents");
    // The label's own text is already in capitals, so the change is made in the string and does
    // not depend on a style.
    EXPECT_EQ(title.get_text(), "TÉLÉCHARGEMENTS RÉCENTS");
    EXPECT_TRUE(title.has_css_class("vn-section-title"));
}

TEST(ButtonStyleTests, primaryButtonsComeInTwoSizes)
{
    EXPECT_EQ(VnPrimaryButtonStyle::height(true), 26);
    EXPECT_EQ(VnPrimaryButtonStyle::horizontalPadding(true), 12);
    EXPECT_EQ(VnPrimaryButtonStyle::fontSize(true), 12);
    EXPECT_EQ(VnPrimaryButtonStyle::height(false), 34);
    EXPECT_EQ(VnPrimaryButtonStyle::horizontalPadding(false), 18);
    EXPECT_EQ(VnPrimaryButtonStyle::fontSize(false), 13.5);

    Gtk::Box box(Gtk::Orientation::VERTICAL);
    // START alignment here and on the buttons keeps the window from stretching them, so the sizes
    // read below are the ones the styles ask for.
    box.set_valign(Gtk::Align::START);
    auto* small = Gtk::make_managed<Gtk::Button>("Installer");
    small->set_halign(Gtk::Align::START);
    auto* smallFace = VnPrimaryButtonStyle::apply(*small, true);
    auto* regular = Gtk::make_managed<Gtk::Button>("Continuer");
    regular->set_halign(Gtk::Align::START);
    auto* regularFace = VnPrimaryButtonStyle::apply(*regular);
    auto* quiet = Gtk::make_managed<Gtk::Button>("Plus tard");
    quiet->set_halign(Gtk::Align::START);
    auto* quietFace = VnQuietButtonStyle::apply(*quiet);
    box.append(*small);
    box.append(*regular);
    box.append(*quiet);
    test::ShownWindow shown(box);
    // Sizes are 0 before layout, so they are read only now that the window is shown.
    EXPECT_EQ(smallFace->get_height(), 26);
    EXPECT_EQ(regularFace->get_height(), 34);
    EXPECT_EQ(quietFace->get_height(), 28);
    // The button was made with a text; its label has to end up inside the face, carrying the
    // padding as its margins.
    auto* label = dynamic_cast<Gtk::Label*>(regularFace->child());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->get_margin_start(), 18);
    // 36 is the padding of 18 on both sides. Any further margin inside the face would break the
    // equality.
    EXPECT_EQ(regularFace->get_width(), label->get_width() + 36);
}

TEST(ButtonStyleTests, aFaceFollowsThePressUntilItIsReplaced)
{
    Gtk::Button button("Ouvrir");
    auto* face = PressableStyle::apply(button);
    // ACTIVE is the state GTK gives a button while it is held down. Setting it directly tests that
    // the face follows the button's state, without a pointer.
    button.set_state_flags(Gtk::StateFlags::ACTIVE, false);
    EXPECT_TRUE(face->isPressed());
    button.unset_state_flags(Gtk::StateFlags::ACTIVE);
    EXPECT_FALSE(face->isPressed());

    // The face dies with its place; later state changes of the button must
    // not reach it (a use after free under the sanitizers).
    button.set_child(*Gtk::make_managed<Gtk::Label>("Fermer"));
    button.set_state_flags(Gtk::StateFlags::ACTIVE, false);
    button.unset_state_flags(Gtk::StateFlags::ACTIVE);
    // The variable face is dangling by now and must not be read, so the check is on the button:
    // the new label is still its child.
    EXPECT_EQ(dynamic_cast<Gtk::Label*>(button.get_child())->get_text(), "Fermer");
}

TEST(SegmentedTests, onlyTheSelectedSegmentShowsItsLabelAndHighlight)
{
    // Declared before the widgets, so it is destroyed after them and outlives the control bound to
    // it.
    Observable<std::string> selection(std::string("pages"));
    auto* segmented = Gtk::make_managed<VnSegmented>(filters(), Binding<std::string>(selection));
    Gtk::Box box;
    box.append(*segmented);
    test::ShownWindow shown(box);

    EXPECT_EQ(segmented->selectedIndex(), 1u);
    for (size_t index = 0; index < 3; ++index) {
        bool selected = index == 1;
        EXPECT_EQ(segmented->isLabelShown(index), selected);
        // Unselected segments are dimmed to 0.2 saturation and 0.7 opacity and lose their text.
        // The tooltip and the accessible name therefore have to carry the label, whether it is
        // shown or not.
        EXPECT_EQ(segmented->illustration(index).saturation(), selected ? 1 : 0.2);
        EXPECT_EQ(segmented->illustration(index).drawingOpacity(), selected ? 1 : 0.7);
        EXPECT_EQ(std::string(segmented->segment(index).get_tooltip_text()), filters()[index].label);
        EXPECT_TRUE(test::hasAccessibleName(segmented->segment(index), filters()[index].label));
    }
    auto frame = segmented->highlightFrame();
    ASSERT_TRUE(frame);
    // At rest the highlight covers the selected segment exactly, both measured in the control's
    // own coordinates.
    EXPECT_TRUE(sameFrame(*frame, boundsIn(segmented->segment(1), *segmented)));
    EXPECT_EQ(segmented->segment(1).get_height(), 28);

    // Heard as tabs, the selected one said so, and one stop for Tab: only
    // the selected segment takes the keyboard from it, wherever the
    // selection is set from.
    EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(segmented->gobj()), GTK_ACCESSIBLE_ROLE_TAB_LIST));
    // Writes the three segments as one line, so a failure shows the whole state at once, including
    // a second segment wrongly left selected or focusable.
    auto heardStates = [&] {
        std::string states;
        for (size_t index = 0; index < 3; ++index) {
            auto* segment = GTK_ACCESSIBLE(segmented->segment(index).gobj());
            // Returns null when the state matches and otherwise a new text describing the
            // mismatch. Null therefore means selected, and the text must be freed; g_free accepts
            // null.
            char* mismatch = gtk_test_accessible_check_state(segment, GTK_ACCESSIBLE_STATE_SELECTED, TRUE);
            states += std::string(gtk_test_accessible_has_role(segment, GTK_ACCESSIBLE_ROLE_TAB) ? "tab" : "?")
                + (mismatch ? "" : " selected") + (segmented->segment(index).get_focusable() ? " focusable" : "") + "; ";
            g_free(mismatch);
        }
        return states;
    };
    EXPECT_EQ(heardStates(), "tab; tab selected focusable; tab; ");
    selection.set("media");
    EXPECT_EQ(heardStates(), "tab; tab; tab selected focusable; ");
}

TEST(SegmentedTests, clickingASegmentSlidesTheHighlightToIt)
{
    Observable<std::string> selection(std::string("all"));
    auto* segmented = Gtk::make_managed<VnSegmented>(filters(), Binding<std::string>(selection));
    Gtk::Box box;
    box.append(*segmented);
    test::ShownWindow shown(box);
    // A copy of the frame from before the click, needed to see where the slide starts.
    auto before = *segmented->highlightFrame();

    test::click(segmented->segment(2));
    // The bound value changes during the click, while the highlight has only begun to move. These
    // checks must come before the main loop runs again, or the highlight would have left its old
    // place.
    EXPECT_EQ(selection.get(), "media");
    EXPECT_TRUE(segmented->isAnimating());
    // The highlight starts from where it was.
    EXPECT_TRUE(sameFrame(*segmented->highlightFrame(), before));
    ASSERT_TRUE(test::runUntil([&] { return !segmented->isAnimating(); }));
    EXPECT_TRUE(sameFrame(*segmented->highlightFrame(), boundsIn(segmented->segment(2), *segmented)));
    EXPECT_TRUE(segmented->isLabelShown(2));
    EXPECT_FALSE(segmented->isLabelShown(0));

    // The selected segment again: the same value, nothing moves.
    int changes = 0;
    // Counts notifications instead of comparing values: a click that announced the same value
    // again would leave the text equal but would still be caught here.
    selection.changed().connect([&] { ++changes; });
    test::click(segmented->segment(2));
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(segmented->isAnimating());
}

// Each segment keeps its slot: picking one moves no other, in a place roomy
// enough for every label and in one too narrow for them. A label is never
// cut and never runs past its segment: where it does not fit beside the
// picture it shows alone, and where it does not fit at all, the picture
// shows alone.
TEST(SegmentedTests, pickingASegmentMovesNoOtherAndCutsNoLabel)
{
    struct Case {
        const char* name;
        int windowWidth;
        Gtk::Align alignment;
        // Says whether the control gets at least its natural width in this window.
        bool roomy;
    };
    for (const Case& place : { Case { "roomy", 480, Gtk::Align::START, true }, Case { "narrow", 170, Gtk::Align::FILL, false },
             Case { "tight", 118, Gtk::Align::FILL, false } }) {
        SCOPED_TRACE(place.name);
        Observable<std::string> selection(std::string("all"));
        auto* segmented = Gtk::make_managed<VnSegmented>(filters(), Binding<std::string>(selection));
        segmented->set_halign(place.alignment);
        Gtk::Box box;
        box.append(*segmented);
        test::ShownWindow shown(box, place.windowWidth, 120);
        // Finds the label by its type inside the segment, and gives null when there is none.
        auto labelOf = [&](size_t index) {
            return dynamic_cast<Gtk::Label*>(test::findWidget(segmented->segment(index), [](Gtk::Widget& widget) { return dynamic_cast<Gtk::Label*>(&widget) != nullptr; }));
        };
        auto frames = [&] {
            std::vector<graphene_rect_t> all;
            for (size_t index = 0; index < filters().size(); ++index)
                all.push_back(boundsIn(segmented->segment(index), *segmented));
            return all;
        };
        int minimum = 0, natural = 0, ignored = 0;
        segmented->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
        // Guards the table itself: if labels or padding change so that a window no longer suits
        // its row, this fails before the rest can mislead.
        EXPECT_EQ(segmented->get_width() >= natural, place.roomy);
        // The reference for every later comparison, taken while "all" is selected.
        auto first = frames();
        int labelsShown = 0;
        // Goes from last to first because "all" is selected at the start; this way each step is a
        // real change.
        for (size_t index : { 2u, 1u, 0u }) {
            SCOPED_TRACE(filters()[index].label);
            selection.set(filters()[index].id);
            Gtk::Label* label = labelOf(index);
            ASSERT_TRUE(label);
            // Without a wait the bounds would still come from the layout before the change, and
            // nothing would seem to move.
            ASSERT_TRUE(test::waitForFrames(*segmented));
            auto now = frames();
            for (size_t other = 0; other < now.size(); ++other)
                EXPECT_TRUE(sameFrame(now[other], first[other])) << filters()[other].label << " moved when " << filters()[index].label << " was picked";
            // The picked segment may drop its label or its picture for lack of room, but never
            // both.
            EXPECT_TRUE(segmented->isLabelShown(index) || segmented->isPictureShown(index));
            if (place.roomy) {
                EXPECT_TRUE(segmented->isLabelShown(index));
                EXPECT_TRUE(segmented->isPictureShown(index));
            }
            // A hidden label has no text to measure. Whether hiding was right in this place is
            // judged by the count after the loop.
            if (!segmented->isLabelShown(index))
                continue;
            ++labelsShown;
            EXPECT_TRUE(label->get_mapped());
            EXPECT_FALSE(label->get_layout()->is_ellipsized());
            auto text = boundsIn(*label, *segmented);
            int textWidth = 0, textHeight = 0;
            label->get_layout()->get_pixel_size(textWidth, textHeight);
            // A label can also be clipped without an ellipsis, so its width is compared with what
            // Pango needs for the text. The next two checks keep it between the segment's left and
            // right edges.
            EXPECT_GE(text.size.width, textWidth);
            EXPECT_GE(text.origin.x, now[index].origin.x);
            EXPECT_LE(text.origin.x + text.size.width, now[index].origin.x + now[index].size.width);
        }
        // Where there is any room, the shortest label shows.
        EXPECT_EQ(labelsShown > 0, std::string(place.name) != "tight");
    }
}

TEST(SegmentedTests, aSelectionMatchingNoItemShowsNoHighlight)
{
    // No item has this id. The control has to accept that and show no selection, without falling
    // back to the first segment.
    Observable<std::string> selection(std::string("archived"));
    auto* segmented = Gtk::make_managed<VnSegmented>(filters(), Binding<std::string>(selection));
    Gtk::Box box;
    box.append(*segmented);
    test::ShownWindow shown(box);
    EXPECT_FALSE(segmented->selectedIndex());
    EXPECT_FALSE(segmented->highlightFrame());
    for (size_t index = 0; index < 3; ++index) {
        EXPECT_FALSE(segmented->isLabelShown(index));
        EXPECT_EQ(segmented->illustration(index).saturation(), 0.2);
    }
    // A change made elsewhere shows at once.
    selection.set("all");
    // A click starts a slide; here the value is set on the Observable, and the result is final as
    // soon as set returns.
    EXPECT_FALSE(segmented->isAnimating());
    EXPECT_TRUE(segmented->isLabelShown(0));
}

TEST(SegmentedTests, aSingleItemIsSelectedWhenTheSelectionIsIt)
{
    Observable<std::string> selection(std::string("only"));
    // Made on the stack with neither parent nor window: the selected index and the choice of label
    // do not wait for a layout.
    VnSegmented segmented({ { "only", "Seul", "missing-picture" } }, Binding<std::string>(selection));
    EXPECT_EQ(segmented.selectedIndex(), 0u);
    EXPECT_TRUE(segmented.isLabelShown(0));
    // A picture name that names nothing draws nothing.
    EXPECT_FALSE(segmented.illustration(0).drawsSomething());
}

TEST(SearchFieldTests, theClearButtonShowsWhileThereIsText)
{
    Observable<std::string> text { std::string() };
    VnSearchField field("Rechercher", Binding<std::string>(text));
    EXPECT_FALSE(field.isClearButtonShown());
    EXPECT_EQ(field.entry().get_placeholder_text(), "Rechercher");

    // Setting the entry's text stands in for typing: it has to reach the Observable and bring up
    // the clear button in the same call.
    field.entry().set_text("a");
    EXPECT_EQ(text.get(), "a");
    EXPECT_TRUE(field.isClearButtonShown());

    test::click(field.clearButton());
    // Both ends are read, since emptying the entry alone would leave the old search in force for
    // whoever reads the Observable.
    EXPECT_EQ(text.get(), "");
    EXPECT_EQ(field.entry().get_text(), "");
    EXPECT_FALSE(field.isClearButtonShown());

    // Whoever changes the text, the field follows.
    text.set("déjà vu");
    EXPECT_EQ(field.entry().get_text(), "déjà vu");
    EXPECT_TRUE(field.isClearButtonShown());
    EXPECT_TRUE(test::hasAnyAccessibleLabel(field.clearButton()));
}

TEST(SheetChromeTests, bothButtonsAndEscapeRunTheCloseAction)
{
    int closes = 0;
    auto* content = Gtk::make_managed<Gtk::Label>("Contenu");
    // The two flags ask for the OK button and for Escape; the last argument is what closing runs.
    VnSheetChrome chrome(*content, true, true, [&] { ++closes; });
    ASSERT_NE(chrome.okButton(), nullptr);
    EXPECT_EQ(chrome.closeButton().get_tooltip_text(), "Fermer");
    EXPECT_TRUE(test::hasAccessibleName(chrome.closeButton(), "Fermer"));
    EXPECT_TRUE(test::hasAccessibleName(*chrome.okButton(), "OK"));

    test::click(chrome.closeButton());
    test::click(*chrome.okButton());
    EXPECT_TRUE(pressEscape(chrome));
    // Three ways, one call each. An exact count also catches a way that runs the action twice.
    EXPECT_EQ(closes, 3);
}

TEST(SheetChromeTests, withoutOkOrEscapeOnlyTheCloseButtonCloses)
{
    int closes = 0;
    auto* content = Gtk::make_managed<Gtk::Label>("Contenu");
    VnSheetChrome chrome(*content, false, false, [&] { ++closes; });
    EXPECT_EQ(chrome.okButton(), nullptr);
    EXPECT_FALSE(pressEscape(chrome));
    EXPECT_EQ(closes, 0);
    // No shortcut for Escape anywhere on the chrome.
    auto controllers = chrome.observe_controllers();
    // A false from pressEscape could also mean that the shortcut sits on a controller the chrome
    // does not report, so its own list is searched too. Each item comes with a reference that has
    // to be given back.
    for (guint index = 0; index < controllers->get_n_items(); ++index) {
        auto* controller = g_list_model_get_item(controllers->gobj(), index);
        EXPECT_FALSE(GTK_IS_SHORTCUT_CONTROLLER(controller));
        g_object_unref(controller);
    }
    test::click(chrome.closeButton());
    EXPECT_EQ(closes, 1);
}

TEST(SheetChromeTests, withoutACloseActionTheSheetIsDismissed)
{
    Gtk::Window parent;
    parent.present();
    Gtk::Window sheet;
    // Closing normally destroys a window; hiding it instead lets the same sheet be presented again
    // for the next way of closing.
    sheet.set_hide_on_close(true);
    // The parent is what makes this window a sheet to the chrome: without it, the last click below
    // closes nothing.
    sheet.set_transient_for(parent);
    auto* content = Gtk::make_managed<Gtk::Label>("Contenu");
    // No action is passed, so the chrome has to reach the window it sits in and close that.
    auto* chrome = Gtk::make_managed<VnSheetChrome>(*content, true, true);
    sheet.set_child(*chrome);
    sheet.present();
    ASSERT_TRUE(test::runUntil([&] { return sheet.get_mapped(); }));

    test::click(*chrome->okButton());
    // Read straight after the click, so the sheet has to be closed within the click's own
    // handling.
    EXPECT_FALSE(sheet.get_visible());
    sheet.present();
    EXPECT_TRUE(pressEscape(*chrome));
    EXPECT_FALSE(sheet.get_visible());
    // A main window is never closed by the chrome.
    sheet.unset_transient_for();
    sheet.present();
    test::click(chrome->closeButton());
    EXPECT_TRUE(sheet.get_visible());
    parent.destroy();
}

TEST(SchemeTests, theSchemeIsTheNearestMarkedAncestors)
{
    Gtk::Box outer;
    auto* inner = Gtk::make_managed<Gtk::Box>();
    auto* leaf = Gtk::make_managed<Gtk::Label>("x");
    outer.append(*inner);
    inner->append(*leaf);
    setColorScheme(outer, ColorScheme::dark);
    EXPECT_EQ(colorScheme(*leaf), ColorScheme::dark);
    // The outer box stays dark; the leaf now meets the inner mark first, and the nearer one wins.
    setColorScheme(*inner, ColorScheme::light);
    EXPECT_EQ(colorScheme(*leaf), ColorScheme::light);
    EXPECT_FALSE(inner->has_css_class("vn-dark"));
    setColorScheme(*inner, ColorScheme::dark);
    // The two classes exclude each other: setting one scheme takes the other's class away, so a
    // widget never carries both marks.
    EXPECT_FALSE(inner->has_css_class("vn-light"));
    EXPECT_TRUE(inner->has_css_class("vn-dark"));
}

TEST(SchemeTests, aWindowStaysOpaqueWithoutACompositor)
{
    // The test display composites nothing, so nothing could show through.
    Gtk::Window window;
    // The result tells the caller whether the window was made clear. On a refusal the class has to
    // stay off as well, so that the window keeps its ordinary background.
    EXPECT_FALSE(ClearWindowBackground::apply(window));
    EXPECT_FALSE(window.has_css_class("vn-clear-window"));
}

}
