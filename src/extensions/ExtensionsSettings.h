// The settings window's extensions pane: a card to add an extension (by a
// pasted store link, by opening the store, or from a developer's folder)
// with the store's last failure under it, and a card listing the installed
// extensions. It keeps only the pasted link; everything else is read from
// the extension store, which it follows.
#pragma once

#include "platform/Connections.h"
#include "settings/SettingsPanes.h"

#include <gtkmm/box.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class Button;
class Entry;
class Label;
class Window;
}

namespace vantrel {

class ExtensionRow;
class ExtensionStore;
class SettingsCard;

class ExtensionsSettings : public Gtk::Box {
public:
    // Asks for a developer's folder; answers once with its path, or none
    // when the person cancelled.
    using FolderChooser = std::function<void(Gtk::Window* parent, std::function<void(std::optional<std::string>)> chosen)>;

    ExtensionsSettings(SettingsPanes::Context& context, ExtensionStore& store);
    ~ExtensionsSettings() override;

    SettingsCard& addCard() { return *m_addCard; }
    SettingsCard& installedCard() { return *m_installedCard; }
    Gtk::Entry& linkField() { return *m_link; }
    Gtk::Button& installButton() { return *m_install; }
    Gtk::Button& openStoreButton() { return *m_openStore; }
    Gtk::Button& folderButton() { return *m_folder; }
    // Shown only without extension support.
    Gtk::Widget& requirementLine() { return *m_requirement; }
    // Shown only while the store has a last error.
    Gtk::Widget& errorLine() { return *m_errorLine; }
    Gtk::Label& errorLabel() { return *m_error; }
    Gtk::Label& emptyLabel() { return *m_empty; }
    const std::vector<ExtensionRow*>& rows() const { return m_rows; }

    // The folder panel of the program (a native folder chooser whose
    // accept button reads "Charger"); replaced in tests.
    static void setFolderChooser(FolderChooser chooser);
    static void chooseFolderWithNativePanel(Gtk::Window* parent, std::function<void(std::optional<std::string>)> chosen);

private:
    void install();
    void openStore();
    void chooseFolder();
    void updateControls();
    void scheduleRows();
    void updateRows();

    ExtensionStore& m_store;
    SettingsPanes::Context& m_context;
    SettingsCard* m_addCard { nullptr };
    SettingsCard* m_installedCard { nullptr };
    Gtk::Widget* m_requirement { nullptr };
    Gtk::Entry* m_link { nullptr };
    Gtk::Button* m_install { nullptr };
    Gtk::Button* m_openStore { nullptr };
    Gtk::Button* m_folder { nullptr };
    Gtk::Widget* m_errorLine { nullptr };
    Gtk::Label* m_error { nullptr };
    Gtk::Box* m_list { nullptr };
    Gtk::Label* m_empty { nullptr };
    std::vector<ExtensionRow*> m_rows;
    bool m_rowsPending { false };
    Connections m_connections;
    // Expires with the pane: replies that come later find it gone.
    std::shared_ptr<ExtensionsSettings*> m_alive;
};

}
