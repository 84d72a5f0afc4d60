/*
 * Draws one tab as a chip and offers a dashed button for opening another page. A chip holds no
 * page data beyond its tab pointer: changes to the tab's title, address, internal page or favicon
 * all lead to update, which reads the tab again and redraws everything. Clicks go the other way,
 * through select and close to the store. The highlight is separate from both paths and is set from
 * outside through setSelected.
 */
#include "simple/PageChip.h"

#include "platform/LocaleText.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/DecoratedBin.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "sidebar/FaviconView.h"

#include <gtkmm/gestureclick.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

constexpr double chipRadius = 12;

bool showsNewTabPage(const BrowserTab& tab)
{
    return tab.internalPage.get() == InternalPage::newTab;
}

// The most of a title a chip can show: its widest title holds far fewer
// characters, and a hundred chips of long titles come in one turn.
constexpr size_t shownTitleCharacters = 200;

// The dashed outline of "Nouvelle page", drawn inside its bounds.
class DashedOutline : public DecoratedBin {
protected:
    // A stroke is centred on its path, so the path is moved in by half the line width, 0.75 for a
    // line of 1.5, to keep the whole stroke inside the bounds. The radius shrinks by the same
    // amount and is capped at half the shorter side so that the corners cannot overlap: at a
    // height of 44, h is 42.5 and r is min(11.25, 21.25) = 11.25, provided the button is wider
    // than it is tall.
    void drawInFront(GtkSnapshot* snapshot, double width, double height) override
    {
        Color primary = drawing::foreground(GTK_WIDGET(gobj()));
        graphene_rect_t bounds = drawing::rect(0, 0, width, height);
        cairo_t* cairo = gtk_snapshot_append_cairo(snapshot, &bounds);
        double inset = NewPageButton::lineWidth / 2;
        double x = inset;
        double y = inset;
        double w = width - 2 * inset;
        double h = height - 2 * inset;
        double r = std::min(chipRadius - inset, std::min(w, h) / 2);
        // Starts without a current point, so no stray line leads into the first arc. The four arcs
        // then run clockwise from the top right corner, and cairo joins each to the next with the
        // straight side between them.
        cairo_new_sub_path(cairo);
        cairo_arc(cairo, x + w - r, y + r, r, -M_PI / 2, 0);
        cairo_arc(cairo, x + w - r, y + h - r, r, 0, M_PI / 2);
        cairo_arc(cairo, x + r, y + h - r, r, M_PI / 2, M_PI);
        cairo_arc(cairo, x + r, y + r, r, M_PI, 3 * M_PI / 2);
        cairo_close_path(cairo);
        double dashes[] = { NewPageButton::dash, NewPageButton::gap };
        cairo_set_dash(cairo, dashes, 2, 0);
        cairo_set_line_width(cairo, NewPageButton::lineWidth);
        cairo_set_source_rgba(cairo, primary.r, primary.g, primary.b, primary.a * 0.2);
        cairo_stroke(cairo);
        // The context from gtk_snapshot_append_cairo belongs to the caller, and the drawing is
        // complete once it is released.
        cairo_destroy(cairo);
    }
};

}

// The widgets are built before the tab's signals are connected and update is called, because
// update writes to m_select, m_title and m_iconSlot without checking them. Whether there is a
// close button is settled here for the chip's whole life; to change it, the chip has to be built
// again.
PageChip::PageChip(BrowserStore& store, std::shared_ptr<BrowserTab> tab, bool closable)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8)
    , m_store(store)
    , m_tab(std::move(tab))
{
    add_css_class("vn-page-chip");
    set_size_request(-1, height);
    set_valign(Gtk::Align::CENTER);

    // The icon and title are one button, so the page is reached by keyboard
    // too; a click on the chip's padding selects as well.
    m_select = Gtk::make_managed<Gtk::Button>();
    m_select->add_css_class("vn-page-chip-select");
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    m_iconSlot = Gtk::make_managed<Gtk::Box>();
    // A fixed square, so that the title does not move when a favicon of 20 replaces a symbol of 16
    // or the other way round.
    m_iconSlot->set_size_request(20, 20);
    m_iconSlot->set_homogeneous(true);
    m_iconSlot->set_valign(Gtk::Align::CENTER);
    label->append(*m_iconSlot);
    m_title = Gtk::make_managed<Gtk::Label>();
    m_title->set_single_line_mode(true);
    m_title->set_ellipsize(Pango::EllipsizeMode::END);
    m_title->set_max_width_chars(titleWidthCharacters);
    m_title->set_xalign(0);
    label->append(*m_title);
    m_select->set_child(*label);
    m_select->set_valign(Gtk::Align::FILL);
    m_select->signal_clicked().connect(sigc::mem_fun(*this, &PageChip::select));
    append(*m_select);

    if (closable) {
        m_close = Gtk::make_managed<Gtk::Button>();
        m_close->add_css_class("vn-page-chip-close");
        m_close->set_size_request(closeSize, closeSize);
        m_close->set_valign(Gtk::Align::CENTER);
        auto* cross = Gtk::make_managed<SymbolImage>("xmark", 13, FontWeight::bold);
        cross->set_halign(Gtk::Align::CENTER);
        cross->set_valign(Gtk::Align::CENTER);
        m_close->set_child(*cross);
        setTooltip(*m_close, L("Fermer cette page"));
        setAccessibleName(*m_close, L("Fermer"));
        m_close->signal_clicked().connect(sigc::mem_fun(*this, &PageChip::close));
        append(*m_close);
    } else {
        // Without the close button the title keeps clear of the outline.
        m_select->set_margin_end(6);
    }

    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_PRIMARY);
    // pick returns the deepest widget under the point. It is the chip itself just for the padding
    // and the gap between the buttons; without the test, a click on the cross could select the tab
    // as well as close it.
    click->signal_released().connect([this](int, double x, double y) {
        // Only the padding: the buttons answer their own clicks.
        if (pick(x, y) == this)
            select();
    });
    add_controller(click);

    m_connections += m_tab->title.changed().connect(sigc::mem_fun(*this, &PageChip::update));
    m_connections += m_tab->url.changed().connect(sigc::mem_fun(*this, &PageChip::update));
    m_connections += m_tab->internalPage.changed().connect(sigc::mem_fun(*this, &PageChip::update));
    m_connections += m_tab->favicon.changed().connect(sigc::mem_fun(*this, &PageChip::update));
    // The signals report later changes, so this first call is what fills the title and the icon.
    update();
}

PageChip::~PageChip() = default;

std::string PageChip::title(const BrowserTab& tab)
{
    return showsNewTabPage(tab) ? L("Accueil") : tab.displayTitle();
}

const char* PageChip::fallbackSymbol(const BrowserTab& tab)
{
    return showsNewTabPage(tab) ? "house.fill" : "globe";
}

// Changes the look of the chip and nothing in the store. The check avoids laying out the title
// again when a whole strip is told its selection and few chips differ.
void PageChip::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

// Asks the store to select the tab and leaves m_selected alone, so the highlight waits for a call
// to setSelected.
void PageChip::select()
{
    m_store.select(m_tab);
}

void PageChip::close()
{
    m_store.closeTab(m_tab);
}

// Redraws the chip from the tab and m_selected, and can be called any number of times since each
// part is replaced, not added to.
void PageChip::update()
{
    if (m_selected)
        add_css_class("selected");
    else
        remove_css_class("selected");
    // The shortened text is used for the label, the measurement, the tooltip and the accessible
    // name alike, so the tooltip too ends at 200 characters.
    std::string text = leadingCharacters(title(*m_tab), shownTitleCharacters);
    m_title->set_text(text);
    // Semibold letters are usually wider, so the face is chosen before measuring and the same one
    // is used for the label and the layout. Measuring in another face would reserve the wrong
    // width.
    std::string face = uiFontName(m_selected ? FontWeight::semibold : FontWeight::regular);
    applyFont(*m_title, face, titleSize);
    // The title keeps its width up to its limit however many pages share
    // the strip: the strip scrolls instead of squeezing every title.
    auto layout = m_title->create_pango_layout(text);
    layout->set_font_description(fontFor(face, titleSize));
    int textWidth = 0;
    int textHeight = 0;
    layout->get_pixel_size(textWidth, textHeight);
    // An ellipsizing label would otherwise accept a width of a few characters. This makes the
    // measured width its minimum: a title of 90 pixels asks for 90, one of 400 asks for 220 and
    // ends in an ellipsis.
    m_title->set_size_request(std::min(textWidth, titleWidth), -1);
    setAccessibleName(*m_select, text);
    setTooltip(*m_select, text);

    // The slot is emptied first, or each update would add one more icon beside the last.
    while (auto* child = m_iconSlot->get_first_child())
        m_iconSlot->remove(*child);
    // The texture just decides the branch: a favicon that gives none falls back on the symbol, as
    // a tab without a favicon does.
    if (auto texture = FaviconView::textureOf(m_tab->favicon.get())) {
        auto* icon = Gtk::make_managed<FaviconView>(std::nullopt, text, 20, m_tab->favicon.get());
        m_iconSlot->append(*icon);
    } else {
        auto* symbol = Gtk::make_managed<SymbolImage>(fallbackSymbol(*m_tab), 16);
        symbol->set_halign(Gtk::Align::CENTER);
        symbol->set_valign(Gtk::Align::CENTER);
        m_iconSlot->append(*symbol);
    }
}

NewPageButton::NewPageButton(std::function<void()> action)
{
    add_css_class("vn-new-page-button");
    set_valign(Gtk::Align::CENTER);
    auto* outline = Gtk::make_managed<DashedOutline>();
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    // The height is asked of the row, not the button, and equals the chips' 44 so that both line
    // up in the strip.
    row->set_size_request(-1, height);
    row->set_margin_start(14);
    row->set_margin_end(14);
    auto* plus = Gtk::make_managed<SymbolImage>("plus", 15, FontWeight::semibold);
    plus->set_valign(Gtk::Align::CENTER);
    row->append(*plus);
    auto* text = Gtk::make_managed<Gtk::Label>(L("Nouvelle page"));
    applyFont(*text, uiFontName(FontWeight::semibold), 15);
    row->append(*text);
    outline->setChild(row);
    set_child(*outline);
    setAccessibleName(*this, L("Nouvelle page"));
    // The handler owns the action, which is why the class needs no member for it.
    signal_clicked().connect([action = std::move(action)] {
        if (action)
            action();
    });
}

}
