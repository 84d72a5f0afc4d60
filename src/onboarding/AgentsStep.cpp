#include "onboarding/AgentsStep.h"

#include "design/Accessibility.h"
#include "design/ChoiceGroup.h"
#include "design/Color.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/PressableStyle.h"
#include "design/Stylesheets.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "onboarding/ChoiceRow.h"
#include "platform/Localize.h"
#include "storage/SettingsStore.h"

#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>

namespace vantrel {

namespace {

constexpr double cardRadius = 14;
constexpr int tileSide = 34;
constexpr double tileRadius = 10;

// The backend's symbol on a faintly lit rounded tile.
class IconTile : public Gtk::Box {
public:
    explicit IconTile(const std::string& symbol)
    {
        add_css_class("vn-agents-tile");
        set_size_request(tileSide, tileSide);
        // The symbol centres itself by expanding: the tile keeps its size.
        set_hexpand(false);
        set_valign(Gtk::Align::CENTER);
        set_can_target(false);
        auto* image = Gtk::make_managed<SymbolImage>(symbol, 17, FontWeight::medium);
        image->set_hexpand(true);
        image->set_halign(Gtk::Align::CENTER);
        image->set_valign(Gtk::Align::CENTER);
        append(*image);
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        drawing::fillRounded(snapshot->gobj(), drawing::rect(0, 0, get_width(), get_height()), tileRadius, Color { 1, 1, 1, 0.08 });
        Gtk::Box::snapshot_vfunc(snapshot);
    }
};

}

BackendCard::BackendCard(const std::string& symbol, const std::string& title, const std::string& subtitle, std::function<void()> action)
{
    // One of a group of options: heard as a radio button, checked or not.
    property_accessible_role() = Gtk::Accessible::Role::RADIO;
    add_css_class("vn-backend-card");
    set_has_frame(false);
    set_size_request(-1, minimumHeight);

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    row->set_margin_start(14);
    row->set_margin_end(14);
    row->set_margin_top(8);
    row->set_margin_bottom(8);
    row->set_valign(Gtk::Align::CENTER);
    row->append(*Gtk::make_managed<IconTile>(symbol));

    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    texts->set_valign(Gtk::Align::CENTER);
    texts->set_hexpand(true);
    m_title = Gtk::make_managed<Gtk::Label>(L(title));
    m_title->set_xalign(0);
    applyFont(*m_title, uiFontName(FontWeight::semibold), 13.5);
    texts->append(*m_title);
    m_subtitle = Gtk::make_managed<Gtk::Label>(subtitle);
    m_subtitle->add_css_class("vn-backend-card-subtitle");
    m_subtitle->set_xalign(0);
    // Quieter than the title, and still read where the aurora lightens the
    // card (at 0.5 it fell to 3.5:1).
    m_subtitle->set_opacity(0.82);
    // A reason given by the system can be long: it wraps, never cut.
    m_subtitle->set_wrap(true);
    m_subtitle->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    m_subtitle->set_max_width_chars(1);
    applyFont(*m_subtitle, uiFontName(FontWeight::regular), 11);
    texts->append(*m_subtitle);
    row->append(*texts);

    m_check = Gtk::make_managed<SymbolImage>("checkmark.circle.fill", 15, FontWeight::medium);
    m_check->add_css_class("vn-backend-card-check");
    m_check->set_valign(Gtk::Align::CENTER);
    row->append(*m_check);
    set_child(*row);

    PressableStyle::apply(*this);
    setAccessibleName(*this, m_title->get_text());
    setAccessibleDescription(*this, subtitle);
    signal_clicked().connect([action = std::move(action)] {
        if (action)
            action();
    });
    applySelection();
}

void BackendCard::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    applySelection();
}

void BackendCard::applySelection()
{
    m_check->set_visible(m_selected);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_CHECKED,
        m_selected ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
    if (m_selected)
        add_css_class("vn-backend-selected");
    else
        remove_css_class("vn-backend-selected");
    queue_draw();
}

void BackendCard::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    auto* s = snapshot->gobj();
    auto bounds = drawing::rect(0, 0, get_width(), get_height());
    drawing::fillRounded(s, bounds, cardRadius, Color { 1, 1, 1, m_selected ? 0.1 : 0.04 });
    if (m_selected)
        drawing::strokeInside(s, bounds, cardRadius, 1.4, Color::fromHex(ChoiceRow::selectedRose).withOpacity(0.7));
    else
        drawing::strokeInside(s, bounds, cardRadius, 1, Color { 1, 1, 1, 0.08 });
    Gtk::Button::snapshot_vfunc(snapshot);
}

AgentsStep::AgentsStep(SettingsStore& settings)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12)
    , m_settings(settings)
{
    using AgentsStepRules::Option;
    // After the wizard's own sheet, so that these rules come first where
    // both style the same label.
    installAreaStylesheet("onboarding.css");
    installAreaStylesheet("onboarding-agents.css");
    property_accessible_role() = Gtk::Accessible::Role::RADIO_GROUP;
    setAccessibleName(*this, "");
    add_css_class("vn-agents-step");
    set_valign(Gtk::Align::CENTER);
    set_hexpand(true);

    // The card stays for those whose system gains a model; its subtitle says
    // why this one has none, and until it has one the card takes neither a
    // click nor the keyboard, and is heard as unavailable.
    m_onDevice = Gtk::make_managed<BackendCard>("laptopcomputer", "Modèle intégré", AgentsStepRules::onDeviceSubtitle(),
        [this] { AgentsStepRules::choose(m_settings, Option::onDevice); });
    if (!AgentsStepRules::onDeviceChoosable()) {
        m_onDevice->set_sensitive(false);
        m_onDevice->set_focusable(false);
    }
    append(*m_onDevice);
    m_ollama = Gtk::make_managed<BackendCard>("cpu", "Ollama", L("Avancé · ordinateur puissant requis"),
        [this] { AgentsStepRules::choose(m_settings, Option::ollama); });
    append(*m_ollama);
    m_later = Gtk::make_managed<ChoiceRow>("moon.zzz.fill", "Plus tard", false, [this] { AgentsStepRules::choose(m_settings, Option::later); });
    append(*m_later);

    // Advice only: nothing reads the memory size, nothing is blocked.
    m_note = Gtk::make_managed<Gtk::Label>(
        L("Les gros modèles locaux peuvent faire chauffer un ordinateur portable : réservé aux ordinateurs avec 16 Go de mémoire ou plus."));
    m_note->add_css_class("vn-agents-ollama-note");
    m_note->set_wrap(true);
    m_note->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    m_note->set_max_width_chars(1);
    m_note->set_hexpand(true);
    m_note->set_justify(Gtk::Justification::CENTER);
    applyFont(*m_note, uiFontName(FontWeight::regular), 11);
    append(*m_note);

    m_connections += m_settings.aiEnabled.changed().connect([this] { refresh(); });
    m_connections += m_settings.aiBackend.changed().connect([this] { refresh(); });
    refresh();
    installChoiceGroup(*this);
}

void AgentsStep::refresh()
{
    using AgentsStepRules::Option;
    auto selected = AgentsStepRules::selected(m_settings);
    // A built-in model stored where there is none shows as no choice.
    m_onDevice->setSelected(selected == Option::onDevice && AgentsStepRules::onDeviceChoosable());
    m_ollama->setSelected(selected == Option::ollama);
    m_later->setSelected(selected == Option::later);
    m_note->set_visible(AgentsStepRules::showsOllamaNote(m_settings.aiEnabled.get(), m_settings.aiBackend.get()));
}

}
