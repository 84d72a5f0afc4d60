// The wizard's default-browser step (two choice rows and, when Vantrel
// already is the default, a green note) and its search-engine step (one cell
// per engine; a tap stores the engine at once).
#pragma once

#include "platform/Connections.h"
#include "storage/SettingsEnums.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <vector>

namespace Gtk {
class Label;
}

namespace vantrel {

class ChoiceRow;
class SettingsStore;
class SymbolImage;
class WelcomeSetupModel;

class DefaultBrowserStep : public Gtk::Box {
public:
    explicit DefaultBrowserStep(WelcomeSetupModel& model);

    ChoiceRow& makeDefaultRow() { return *m_yes; }
    ChoiceRow& notNowRow() { return *m_no; }
    // The "déjà votre navigateur" note; null when Vantrel is not the default.
    Gtk::Widget* alreadyDefaultNote() const { return m_note; }

private:
    WelcomeSetupModel& m_model;
    ChoiceRow* m_yes { nullptr };
    ChoiceRow* m_no { nullptr };
    Gtk::Widget* m_note { nullptr };
    Connections m_connections;
};

class SearchEngineCell : public Gtk::Button {
public:
    static constexpr int height = 38;

    SearchEngineCell(SettingsStore& settings, SearchEngine engine);

    SearchEngine engine() const { return m_engine; }
    bool selected() const { return m_selected; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void applySelection();

    SettingsStore& m_settings;
    SearchEngine m_engine;
    bool m_selected { false };
    SymbolImage* m_icon { nullptr };
    Gtk::Label* m_title { nullptr };
    Gtk::Box* m_row { nullptr };
    Connections m_connections;
};

class SearchEngineStep : public Gtk::Box {
public:
    explicit SearchEngineStep(SettingsStore& settings);

    const std::vector<SearchEngineCell*>& cells() const { return m_cells; }
    // The shown name of an engine (brand names, never translated).
    static const char* displayName(SearchEngine engine);

private:
    std::vector<SearchEngineCell*> m_cells;
};

}
