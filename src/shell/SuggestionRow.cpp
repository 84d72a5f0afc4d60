/*
 * Lays out one list row from a suggestion and fades an accent fill behind it as its selection
 * changes. The content is built once, in the constructor; afterwards only the selection moves.
 * setSelected stores the flag, publishes it to assistive technology and starts the animation, each
 * step of which queues a redraw where drawBehind reads the current amount.
 */
#include "shell/SuggestionRow.h"

#include "design/Accessibility.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/SymbolImage.h"
#include "design/VnPalette.h"
#include "platform/Localize.h"
#include "sidebar/FaviconView.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace vantrel {

// The animated value starts at its end state, so a row created selected shows its fill at once
// instead of fading in.
SuggestionRow::SuggestionRow(const Suggestion& suggestion, bool selected)
    : m_selected(selected)
    , m_selection(*this, selected ? 1 : 0)
{
    add_css_class("vn-suggestion-row");
    // A row of the bar's list, heard with its title and, while the arrow
    // keys or the pointer are on it, as selected.
    property_accessible_role() = Gtk::Accessible::Role::LIST_ITEM;
    // Needed here because setSelected returns early on an unchanged value and would not publish
    // the initial state.
    presentSelection();
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    row->set_size_request(-1, static_cast<int>(height));
    row->set_margin_start(12);
    row->set_margin_end(12);

    if (suggestion.host) {
        auto* icon = Gtk::make_managed<FaviconView>(suggestion.host, suggestion.title, 18);
        icon->set_valign(Gtk::Align::CENTER);
        row->append(*icon);
    } else {
        auto* symbol = Gtk::make_managed<SymbolImage>(suggestion.icon, 14, FontWeight::semibold);
        // The same width as the 18-point site icon, so titles line up whichever of the two a row
        // has.
        symbol->set_size_request(18, -1);
        symbol->set_valign(Gtk::Align::CENTER);
        row->append(*symbol);
    }

    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    texts->set_valign(Gtk::Align::CENTER);
    // Taking the spare width pushes the badge to the end of the row.
    texts->set_hexpand(true);
    auto* title = Gtk::make_managed<Gtk::Label>(L(suggestion.title));
    applyFont(*title, uiFontName(FontWeight::medium), 14);
    title->set_halign(Gtk::Align::START);
    title->set_ellipsize(Pango::EllipsizeMode::END);
    title->set_single_line_mode(true);
    texts->append(*title);
    if (!suggestion.subtitle.empty()) {
        auto* subtitle = Gtk::make_managed<Gtk::Label>(L(suggestion.subtitle));
        applyFont(*subtitle, uiFontName(FontWeight::regular), 11.5);
        subtitle->add_css_class("vn-secondary");
        subtitle->set_halign(Gtk::Align::START);
        subtitle->set_ellipsize(Pango::EllipsizeMode::END);
        subtitle->set_single_line_mode(true);
        texts->append(*subtitle);
    }
    row->append(*texts);

    if (suggestion.badge) {
        auto* badge = Gtk::make_managed<Gtk::Label>(*suggestion.badge);
        applyFont(*badge, uiFontName(FontWeight::semibold), 10.5);
        badge->add_css_class("vn-secondary");
        badge->set_valign(Gtk::Align::CENTER);
        row->append(*badge);
    }
    setChild(row);
    setAccessibleName(*this, L(suggestion.title));
    m_selection.changed().connect(sigc::mem_fun(*this, &SuggestionRow::queue_draw));
}

void SuggestionRow::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    // Must be stored before presentSelection, which reads the member.
    m_selected = selected;
    presentSelection();
    m_selection.animateTo(selected ? 1 : 0, TimedCurve { 0.1, CubicBezier::easeOut() });
}

void SuggestionRow::presentSelection()
{
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, m_selected ? TRUE : FALSE, -1);
}

void SuggestionRow::drawBehind(GtkSnapshot* snapshot, double width, double height)
{
    double amount = m_selection.value();
    if (amount <= 0.001)
        return;
    auto gradient = accentGradient();
    // The fill uses the gradient's last stop; a gradient without stops falls back to coral, since
    // back() on an empty list is undefined. Halfway through the fade the opacity is 0.14.
    Color accent = gradient.stops.empty() ? VnPalette::coral() : gradient.stops.back().color;
    drawing::fillRounded(snapshot, drawing::rect(0, 0, width, height), cornerRadius, accent.withOpacity(0.28 * amount));
}

}
