// The "Profils" card of the general pane: one row per profile (its avatar,
// name and badge, "Ouvrir", the pencil and the trash as the profile allows),
// "Nouveau profil" and a note. Editing and creating show the profile sheet;
// deleting asks first, then removes the profile with its folders, website
// data and saved passwords. The list is read when the card is made and
// again when a sheet closes or a deletion has finished.
#pragma once

#include "settings/SettingsCard.h"
#include "storage/ZelthProfile.h"

#include <memory>
#include <optional>
#include <vector>

namespace Gtk {
class Button;
class Label;
class MessageDialog;
class Window;
}

namespace vantrel {

class ProfileDirectory;

class ProfilesCard : public SettingsCard {
public:
    explicit ProfilesCard(ProfileDirectory& directory);
    ~ProfilesCard() override;

    // What one row holds, for tests and screen readers.
    struct RowWidgets {
        ZelthProfile profile;
        Gtk::Widget* row { nullptr };
        Gtk::Label* name { nullptr };
        Gtk::Label* badge { nullptr };
        Gtk::Button* open { nullptr };
        Gtk::Button* edit { nullptr };
        Gtk::Button* remove { nullptr };
    };
    const std::vector<RowWidgets>& rows() const { return m_rows; }
    const std::vector<ZelthProfile>& list() const { return m_list; }
    Gtk::Button& newButton() { return *m_new; }
    // The sheet shown now, or null.
    Gtk::Window* sheet() const { return m_sheet; }
    // The delete confirmation shown now, or null.
    Gtk::MessageDialog* deleteAlert() const { return m_alert; }

    // Reads the list again and rebuilds the rows.
    void reload();

private:
    void rebuildRows();
    void showSheet(std::optional<ZelthProfile> editing);
    void confirmDelete(const ZelthProfile& profile);

    ProfileDirectory& m_directory;
    std::vector<ZelthProfile> m_list;
    Gtk::Box* m_rowsBox { nullptr };
    std::vector<RowWidgets> m_rows;
    Gtk::Button* m_new { nullptr };
    Gtk::Window* m_sheet { nullptr };
    Gtk::MessageDialog* m_alert { nullptr };
    // Lets a sheet, an alert or a deletion that outlives the card know.
    std::shared_ptr<ProfilesCard*> m_self;
};

}
