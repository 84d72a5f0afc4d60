/*
 * Builds two wizard pages whose options write straight to their source and redraw from it. In the
 * default-browser page a tap sets a flag on the WelcomeSetupModel, and the model's signal updates
 * both rows. In the search-engine page a tap stores the engine, and each cell listens to that
 * setting by itself, so the old choice clears without the page coordinating anything. A change
 * made elsewhere therefore shows up here by the same route.
 */
#include "onboarding/BrowserChoiceSteps.h"

#include "design/Accessibility.h"
#include "design/ChoiceGroup.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/PressableStyle.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "onboarding/ChoiceRow.h"
#include "onboarding/WelcomeSetupModel.h"
#include "platform/Localize.h"
#include "storage/SettingsStore.h"

#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>

namespace vantrel {

DefaultBrowserStep::DefaultBrowserStep(WelcomeSetupModel& model)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12)
    , m_model(model)
{
    property_accessible_role() = Gtk::Accessible::Role::RADIO_GROUP;
    setAccessibleName(*this, "");
    add_css_class("vn-default-browser-step");
    m_yes = Gtk::make_managed<ChoiceRow>("checkmark.seal.fill", "Faire de Vantrel mon navigateur par défaut", m_model.makeDefault(),
        [this] { m_model.setMakeDefault(true); });
    m_no = Gtk::make_managed<ChoiceRow>("clock", "Pas maintenant", !m_model.makeDefault(), [this] { m_model.setMakeDefault(false); });
    append(*m_yes);
    append(*m_no);
    // Both rows are set from the same flag, one of them negated, so they cannot end up both chosen
    // or both clear.
    m_connections += m_model.makeDefaultChanged().connect([this] {
        m_yes->setSelected(m_model.makeDefault());
        m_no->setSelected(!m_model.makeDefault());
    });
    installChoiceGroup(*this);

    // The desktop asks nothing when the default changes, so there is no
    // grey "you will be asked" note; only the green one when it is done.
    if (m_model.isDefaultBrowser()) {
        // Checked once, while the page is built: the note neither appears nor goes away if the
        // default browser changes later.
        auto* note = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        note->add_css_class("vn-already-default");
        note->set_margin_top(6);
        note->set_halign(Gtk::Align::CENTER);
        auto* mark = Gtk::make_managed<SymbolImage>("checkmark.circle.fill", 12, FontWeight::regular);
        mark->set_valign(Gtk::Align::CENTER);
        note->append(*mark);
        auto* text = Gtk::make_managed<Gtk::Label>(L("Vantrel est déjà votre navigateur."));
        applyFont(*text, uiFontName(FontWeight::regular), 12);
        note->append(*text);
        // Reuses the label's text, so the spoken name follows the translation that is shown.
        setAccessibleName(*note, text->get_text());
        m_note = note;
        append(*note);
    }
}

SearchEngineCell::SearchEngineCell(SettingsStore& settings, SearchEngine engine)
    : m_settings(settings)
    , m_engine(engine)
{
    // One of a group of options: heard as a radio button, checked or not.
    property_accessible_role() = Gtk::Accessible::Role::RADIO;
    add_css_class("vn-engine-cell");
    set_has_frame(false);
    set_size_request(-1, height);
    m_row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    m_row->set_margin_start(12);
    m_row->set_margin_end(12);
    m_row->set_valign(Gtk::Align::CENTER);
    m_icon = Gtk::make_managed<SymbolImage>("magnifyingglass", 12, FontWeight::semibold);
    m_icon->set_valign(Gtk::Align::CENTER);
    m_row->append(*m_icon);
    m_title = Gtk::make_managed<Gtk::Label>(SearchEngineStep::displayName(engine));
    m_title->set_xalign(0);
    m_title->set_hexpand(true);
    m_row->append(*m_title);
    set_child(*m_row);
    PressableStyle::apply(*this);
    setAccessibleName(*this, SearchEngineStep::displayName(engine));
    // Only writes the setting; the look changes through the handler below, as it does for the
    // cells that were not tapped.
    signal_clicked().connect([this] { m_settings.searchEngine.set(m_engine); });
    m_connections += m_settings.searchEngine.changed().connect([this] { applySelection(); });
    m_selected = m_settings.searchEngine.get() == m_engine;
    applySelection();
}

// Reads the choice from the store again and carries it to everything that shows it: symbol, font
// weight, opacity, accessible state, style class and the painted plate. The opacity is set on the
// inner row, not on the cell, so the plate and its border keep their own strength.
void SearchEngineCell::applySelection()
{
    m_selected = m_settings.searchEngine.get() == m_engine;
    m_icon->setSymbolName(m_selected ? "checkmark.circle.fill" : "magnifyingglass");
    applyFont(*m_title, uiFontName(m_selected ? FontWeight::semibold : FontWeight::regular), 13);
    // An unchosen engine stays quieter than the chosen one and still reads
    // where the aurora lightens the card (at 0.7 Ecosia fell to 4.0:1).
    m_row->set_opacity(m_selected ? 1 : 0.84);
    // The final -1 ends the variable argument list and must stay last.
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_CHECKED,
        m_selected ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
    if (m_selected)
        add_css_class("vn-engine-selected");
    else
        remove_css_class("vn-engine-selected");
    // The plate and border are painted from m_selected in snapshot_vfunc, so the cell itself has
    // to be asked to draw again.
    queue_draw();
}

void SearchEngineCell::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    auto* s = snapshot->gobj();
    auto bounds = drawing::rect(0, 0, get_width(), get_height());
    drawing::fillRounded(s, bounds, 11, Color { 1, 1, 1, m_selected ? 0.12 : 0.04 });
    if (m_selected)
        drawing::strokeInside(s, bounds, 11, 1.3, Color::fromHex(ChoiceRow::selectedRose).withOpacity(0.7));
    else
        drawing::strokeInside(s, bounds, 11, 1, Color { 1, 1, 1, 0.08 });
    // Called last so that the symbol and title land on top of the plate.
    Gtk::Button::snapshot_vfunc(snapshot);
}

SearchEngineStep::SearchEngineStep(SettingsStore& settings)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8)
{
    property_accessible_role() = Gtk::Accessible::Role::RADIO_GROUP;
    setAccessibleName(*this, "");
    add_css_class("vn-search-engine-step");
    // The order of the enum's case list is the order on screen, and an engine added to that list
    // gets a cell without a change here.
    for (SearchEngine engine : SettingsEnumCases<SearchEngine>::cases) {
        auto* cell = Gtk::make_managed<SearchEngineCell>(settings, engine);
        // Plain pointers for access only: the cells are managed widgets, owned by the box they are
        // appended to.
        m_cells.push_back(cell);
        append(*cell);
    }
    installChoiceGroup(*this);
}

const char* SearchEngineStep::displayName(SearchEngine engine)
{
    switch (engine) {
    case SearchEngine::duckduckgo:
        return "DuckDuckGo";
    case SearchEngine::startpage:
        return "Startpage";
    case SearchEngine::qwant:
        return "Qwant";
    case SearchEngine::ecosia:
        return "Ecosia";
    case SearchEngine::google:
        return "Google";
    }
    // Reached only by a value with no case above, so an engine added to the enum also needs its
    // name here, or its cell gets a blank title and accessible name.
    return "";
}

}
