/*
 * Builds the layout choice on top of the settings store, which is the single source of truth. A
 * click on a card or a flip of the switch only writes a setting; the store's change signals then
 * bring the cards, the miniatures and the switch into line, so a change made elsewhere takes the
 * same path. LayoutCard decides whether it is chosen by comparing the setting with its own mode,
 * and LayoutPreviewFrame turns that into a border and an animated scale. LayoutStep shows or fades
 * the side switch according to the layout.
 */
#include "onboarding/LayoutStep.h"

#include "design/Accessibility.h"
#include "design/ChoiceGroup.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/PressableStyle.h"
#include "design/Typography.h"
#include "onboarding/LayoutPreview.h"
#include "platform/Localize.h"
#include "storage/SettingsStore.h"

#include <gtkmm/label.h>
#include <gtkmm/revealer.h>
#include <gtkmm/switch.h>

namespace vantrel {

namespace {

constexpr Spring selectionSpring { 0.4, 0.75 };
constexpr unsigned toggleFadeMilliseconds = 250;
constexpr const char* selectedRose = "#F7C4C0";

}

LayoutPreviewFrame::LayoutPreviewFrame(LayoutMode mode, bool right)
{
    add_css_class("vn-layout-preview-frame");
    set_size_request(width, height);
    set_halign(Gtk::Align::CENTER);
    // Not clear, so the miniature paints its own gradient backdrop.
    m_preview = Gtk::make_managed<LayoutPreview>(mode, right, false);
    m_preview->set_hexpand(true);
    m_preview->set_vexpand(true);
    setChild(m_preview);
    // Runs as the animated amount moves: 0 gives scale 1, 0.5 gives 1.015 and 1 gives 1.03.
    m_amount.changed().connect([this] {
        setContentScale(1 + (selectedScale - 1) * m_amount.value());
        queue_draw();
    });
}

// m_selected changes at once and picks the border, while m_amount may take time to arrive and
// drives only the scale.
void LayoutPreviewFrame::setSelected(bool selected, bool animated)
{
    // Repeating the current state does nothing, with one exception: an unanimated call during a
    // running animation goes on, so that the frame jumps to its final size.
    if (selected == m_selected && (animated || !m_amount.isAnimating()))
        return;
    m_selected = selected;
    if (animated)
        m_amount.animateTo(selected ? 1 : 0, selectionSpring);
    else
        m_amount.setValue(selected ? 1 : 0);
    // Applied here as well, so the scale matches the amount on return without relying on the
    // change signal.
    setContentScale(1 + (selectedScale - 1) * m_amount.value());
    queue_draw();
}

void LayoutPreviewFrame::drawInFront(GtkSnapshot* snapshot, double frameWidth, double frameHeight)
{
    // The size is the frame's own, and the radius is the preview's corner radius, so the border
    // follows the clipped corners of the picture beneath.
    auto bounds = drawing::rect(0, 0, frameWidth, frameHeight);
    if (m_selected)
        drawing::strokeInside(snapshot, bounds, LayoutPreview::cornerRadius, 2, Color::fromHex(selectedRose));
    else
        drawing::strokeInside(snapshot, bounds, LayoutPreview::cornerRadius, 1, Color { 1, 1, 1, 0.1 });
}

// The frame and caption must exist before update() runs, which is why it comes last. That first
// call is unanimated, so a card opens already in its right look.
LayoutCard::LayoutCard(SettingsStore& settings, LayoutMode mode)
    : m_settings(settings)
    , m_mode(mode)
{
    // One of a group of options: heard as a radio button, checked or not.
    property_accessible_role() = Gtk::Accessible::Role::RADIO;
    add_css_class("vn-layout-card");
    set_has_frame(false);

    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    content->set_halign(Gtk::Align::CENTER);
    // Both cards take the side, though geometry() uses it only for the sidebar mode.
    m_frame = Gtk::make_managed<LayoutPreviewFrame>(mode, settings.sidebarOnRight.get());
    content->append(*m_frame);
    m_caption = Gtk::make_managed<Gtk::Label>(L(captionText(mode)));
    m_caption->add_css_class("vn-layout-caption");
    m_caption->set_halign(Gtk::Align::CENTER);
    content->append(*m_caption);
    set_child(*content);
    PressableStyle::apply(*this);
    setAccessibleName(*this, m_caption->get_text());

    // Choosing the layout already chosen still writes it.
    signal_clicked().connect([this] { m_settings.layout.set(m_mode); });
    m_connections += settings.layout.changed().connect([this] { update(true); });
    m_connections += settings.sidebarOnRight.changed().connect([this] { m_frame->preview().setRight(m_settings.sidebarOnRight.get()); });
    update(false);
}

// Any mode other than the sidebar gets the top bar's caption, so a new mode would need its own
// case here.
const char* LayoutCard::captionText(LayoutMode mode)
{
    return mode == LayoutMode::sidebar ? "Barre latérale" : "Barre du haut";
}

void LayoutCard::update(bool animated)
{
    bool selected = m_settings.layout.get() == m_mode;
    // A card that is not mapped is not on screen, so it takes its new look at once instead of
    // animating unseen.
    m_frame->setSelected(selected, animated && get_mapped());
    applyFont(*m_caption, uiFontName(selected ? FontWeight::semibold : FontWeight::regular), 13);
    // An unchosen caption stays quieter and still reads on the card.
    m_caption->set_opacity(selected ? 1 : 0.82);
    // A plain button has no checked state of its own, so it is reported by hand at each update;
    // the -1 ends the argument list.
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_CHECKED,
        selected ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
    if (selected)
        add_css_class("vn-layout-selected");
    else
        remove_css_class("vn-layout-selected");
}

LayoutStep::LayoutStep(SettingsStore& settings)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 18)
    , m_settings(settings)
{
    add_css_class("vn-layout-step");
    set_halign(Gtk::Align::CENTER);

    auto* cards = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 18);
    cards->property_accessible_role() = Gtk::Accessible::Role::RADIO_GROUP;
    setAccessibleName(*cards, "");
    cards->set_halign(Gtk::Align::CENTER);
    // One card per enum case, in the order the cases are listed.
    for (LayoutMode mode : SettingsEnumCases<LayoutMode>::cases) {
        auto* card = Gtk::make_managed<LayoutCard>(settings, mode);
        card->set_valign(Gtk::Align::CENTER);
        m_cards.push_back(card);
        cards->append(*card);
    }
    installChoiceGroup(*cards);
    append(*cards);

    // The side switch, labelled, as wide as its content.
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    row->add_css_class("vn-layout-side-toggle");
    row->set_halign(Gtk::Align::CENTER);
    auto* title = Gtk::make_managed<Gtk::Label>(L(sideToggleTitle));
    applyFont(*title, uiFontName(FontWeight::regular), 12.5);
    title->set_opacity(0.82);
    title->set_valign(Gtk::Align::CENTER);
    row->append(*title);
    m_switch = Gtk::make_managed<Gtk::Switch>();
    m_switch->set_valign(Gtk::Align::CENTER);
    // Set before the handler below is connected, so the initial value is not taken for a flip.
    m_switch->set_active(settings.sidebarOnRight.get());
    setAccessibleName(*m_switch, title->get_text());
    row->append(*m_switch);

    m_toggle = Gtk::make_managed<Gtk::Revealer>();
    m_toggle->set_transition_type(Gtk::RevealerTransitionType::CROSSFADE);
    m_toggle->set_transition_duration(toggleFadeMilliseconds);
    m_toggle->set_halign(Gtk::Align::CENTER);
    m_toggle->set_child(*row);
    append(*m_toggle);

    // Only a flip of the switch writes: showing the setting writes nothing.
    m_switch->property_active().signal_changed().connect([this] {
        if (m_switch->get_active() != m_settings.sidebarOnRight.get())
            m_settings.sidebarOnRight.set(m_switch->get_active());
    });
    m_connections += settings.sidebarOnRight.changed().connect([this] {
        if (m_switch->get_active() != m_settings.sidebarOnRight.get())
            m_switch->set_active(m_settings.sidebarOnRight.get());
    });
    // Once faded out, the row gives its room back.
    m_toggle->property_child_revealed().signal_changed().connect([this] {
        if (!m_toggle->get_reveal_child() && !m_toggle->get_child_revealed())
            m_toggle->set_visible(false);
    });
    m_connections += settings.layout.changed().connect([this] { updateToggle(); });
    updateToggle();
}

// Turns false as soon as a fade-out begins, even though the row is still partly visible.
bool LayoutStep::showsSideToggle() const
{
    return m_toggle->get_visible() && m_toggle->get_reveal_child();
}

void LayoutStep::updateToggle()
{
    bool shown = offersSide(m_settings.layout.get());
    if (shown) {
        // Visible first, then revealed: a hidden revealer is not mapped and would skip the fade.
        m_toggle->set_visible(true);
        m_toggle->set_reveal_child(true);
        return;
    }
    // A row on screen still counts as revealed here and fades; the handler in the constructor
    // hides it at the end. A row that was never revealed is hidden right away below.
    m_toggle->set_reveal_child(false);
    // Not shown yet: nothing to fade.
    if (!m_toggle->get_child_revealed())
        m_toggle->set_visible(false);
}

}
