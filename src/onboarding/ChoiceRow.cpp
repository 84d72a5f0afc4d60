/*
 * Builds and paints one option row: a button holding a radio mark, a symbol and a title, over a
 * plate it draws itself. The constructor assembles the children and then calls applySelection,
 * which setSelected also calls when the state really changes. That method pushes m_selected into
 * the symbol, the title, the accessible state and the CSS class, while the mark and the plate read
 * the flag at paint time. A click runs the action and leaves the selection as it is.
 */
#include "onboarding/ChoiceRow.h"

#include "design/Accessibility.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/PressableStyle.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "platform/Localize.h"

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>

#include <cmath>

namespace vantrel {

namespace {

constexpr double radioSide = 16;
constexpr double radioLine = 1.4;

// The radio mark: an empty ring, or a rose disc with a dark centre.
class RadioMark : public Gtk::Widget {
public:
    // Keeps a reference to the row's own flag, not a copy, so a repaint is enough to show a new
    // state; the flag must outlive the mark.
    explicit RadioMark(const bool& selected)
        : m_selected(selected)
    {
        set_size_request(static_cast<int>(radioSide), static_cast<int>(radioSide));
        set_valign(Gtk::Align::CENTER);
        // Left out of picking, so a click on the mark lands on the button around it.
        set_can_target(false);
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        auto* s = snapshot->gobj();
        auto bounds = drawing::rect(0, 0, radioSide, radioSide);
        if (!m_selected) {
            drawing::strokeInside(s, bounds, radioSide / 2, radioLine, Color { 1, 1, 1, 0.3 });
            return;
        }
        drawing::fillRounded(s, bounds, radioSide / 2, Color::fromHex(ChoiceRow::selectedRose));
        double inner = 6;
        // Centres the dot: (16 - 6) / 2 = 5 points in from each side.
        double origin = (radioSide - inner) / 2;
        drawing::fillRounded(s, drawing::rect(origin, origin, inner, inner), inner / 2, Color::fromHex(ChoiceRow::selectedDot));
    }

private:
    const bool& m_selected;
};

}

ChoiceRow::ChoiceRow(const std::string& icon, const std::string& title, bool selected, std::function<void()> action)
    : m_selected(selected)
    , m_action(std::move(action))
{
    const std::string caption = L(title.c_str());
    // One of a group of options: heard as a radio button, checked or not.
    property_accessible_role() = Gtk::Accessible::Role::RADIO;
    add_css_class("vn-choice-row");
    set_has_frame(false);
    set_size_request(-1, height);

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    row->set_margin_start(16);
    row->set_margin_end(16);
    row->set_valign(Gtk::Align::CENTER);
    m_radio = Gtk::make_managed<RadioMark>(m_selected);
    row->append(*m_radio);
    m_icon = Gtk::make_managed<SymbolImage>(icon, 13, FontWeight::semibold);
    m_icon->set_valign(Gtk::Align::CENTER);
    row->append(*m_icon);
    m_title = Gtk::make_managed<Gtk::Label>(caption);
    m_title->set_xalign(0);
    m_title->set_hexpand(true);
    m_title->set_ellipsize(Pango::EllipsizeMode::END);
    row->append(*m_title);
    set_child(*row);

    PressableStyle::apply(*this);
    setAccessibleName(*this, caption);
    signal_clicked().connect([this] {
        // The action defaults to an empty function, and calling one of those throws
        // std::bad_function_call.
        if (m_action)
            m_action();
    });
    // Called directly because setSelected would return early here: m_selected already holds the
    // initial value.
    applySelection();
}

void ChoiceRow::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    applySelection();
}

void ChoiceRow::applySelection()
{
    m_icon->setColorOpacity(m_selected ? 0.9 : 0.5);
    applyFont(*m_title, uiFontName(m_selected ? FontWeight::semibold : FontWeight::regular), 13.5);
    // An unchosen title stays quieter than the chosen one and still reads
    // on the card's dark blue (at 0.7 it fell to about 4:1).
    m_title->set_opacity(m_selected ? 1 : 0.82);
    // The state and value pairs are variadic, so the closing -1 must stay.
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_CHECKED,
        m_selected ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
    if (m_selected)
        add_css_class("vn-choice-selected");
    else
        remove_css_class("vn-choice-selected");
    m_radio->queue_draw();
    queue_draw();
}

void ChoiceRow::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    auto* s = snapshot->gobj();
    auto bounds = drawing::rect(0, 0, get_width(), get_height());
    drawing::fillRounded(s, bounds, cornerRadius, Color { 1, 1, 1, m_selected ? 0.1 : 0.04 });
    if (m_selected)
        drawing::strokeInside(s, bounds, cornerRadius, 1.4, Color::fromHex(selectedRose).withOpacity(0.7));
    else
        drawing::strokeInside(s, bounds, cornerRadius, 1, Color { 1, 1, 1, 0.08 });
    // Comes last so that the children land on top of the plate.
    Gtk::Button::snapshot_vfunc(snapshot);
}

}
