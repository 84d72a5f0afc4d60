// The grid of the program's four icons in the appearance pane. A click
// stores the choice and applies it at once to the windows and to the
// user's desktop entry.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <functional>
#include <map>
#include <string>

namespace vantrel {

class SettingsStore;

class AppIconPicker : public Gtk::Box {
public:
    // `apply` is called with the chosen id after it is stored
    // (applyAppIcon when empty).
    explicit AppIconPicker(SettingsStore& settings, std::function<void(const std::string&)> apply = {});
    ~AppIconPicker() override;

    Gtk::Button& cell(const std::string& id) { return *m_cells.at(id); }
    // The id of the selected cell (none when the stored id is unknown).
    std::string selectedID() const;

private:
    void updateSelection();

    SettingsStore& m_settings;
    std::function<void(const std::string&)> m_apply;
    std::map<std::string, Gtk::Button*> m_cells;
    sigc::connection m_connection;
};

// Makes `id` (checked against the table) the icon of the program's windows,
// and writes it onto the user's desktop entry in the background.
void applyAppIcon(const std::string& id);

}
