// The profile switcher of the sidebar's footer: the current profile's
// avatar opens a menu of every profile (the current one marked " ✓";
// choosing another relaunches into it), "Nouveau profil…" (the profile
// sheet) and "Gérer les profils…" (the settings, on "Général"). The menu
// is its own popover, so its items keep their icons, and it reads the list
// afresh each time it opens.
#pragma once

#include <gtkmm/menubutton.h>

#include <functional>
#include <vector>

namespace Gtk {
class Button;
class Popover;
class Window;
}

namespace vantrel {

class ProfileDirectory;

class ProfileMenu : public Gtk::MenuButton {
public:
    // `manage` opens the profile settings; without it, the settings window
    // is asked to show "Général".
    explicit ProfileMenu(ProfileDirectory& directory, std::function<void()> manage = {});
    ProfileMenu();
    ~ProfileMenu() override;

    Gtk::Popover& menu() { return *m_popover; }
    // The items of the open menu, top to bottom: the profiles, then
    // "Nouveau profil…" and "Gérer les profils…".
    const std::vector<Gtk::Button*>& items() const { return m_items; }
    // The new-profile sheet while it is shown.
    Gtk::Window* sheet() const { return m_sheet; }

    // Shows the new-profile sheet.
    void showNew();

private:
    void rebuildItems();

    ProfileDirectory& m_directory;
    std::function<void()> m_manage;
    Gtk::Popover* m_popover { nullptr };
    std::vector<Gtk::Button*> m_items;
    Gtk::Window* m_sheet { nullptr };
};

}
