// The import pane: brings the person's bookmarks, history and bar favourites
// over from the other browsers found on this computer, Arc's spaces, and
// saved passwords from a CSV export; lets them look at the bookmarks or the
// history, or clear what was imported. Its state (the three switches, the
// running import, the reports) lives as long as the pane is shown; the
// importer itself keeps nothing. Main thread.
#pragma once

#include "browser/InternalPage.h"
#include "library/ArcSidebarImport.h"
#include "library/BrowserImporter.h"
#include "library/PasswordFileImport.h"
#include "library/SourceBrowser.h"
#include "platform/Observable.h"
#include "settings/SettingsPanes.h"

#include <gtkmm/box.h>
#include <gtkmm/filechoosernative.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace Gtk {
class Button;
class Label;
}

namespace vantrel {

class ArcImportBanner;
class BookmarkStore;
class HistoryStore;
class ImportBrowserRow;
class Row;
class SettingsCard;

// What the pane reads and changes besides the browser store: where the
// other browsers keep their data, the stores an import merges into, and how
// a password file is saved.
struct ImportServices {
    SourcePlaces places;
    BookmarkStore& bookmarks;
    HistoryStore& history;
    std::function<BrowserImporter::PasswordFileImport(const std::string& path)> importPasswords;

    // This user's folders, the shared stores and the profile's keyring.
    static ImportServices shared();
};

class ImportSettings : public Gtk::Box {
public:
    ImportSettings(SettingsPanes::Context& context, ImportServices services);
    ~ImportSettings() override;

    // The switches of "Quoi importer", all on when the pane is shown.
    Observable<bool> importBookmarks { true };
    Observable<bool> importHistory { true };
    Observable<bool> importEssentials { true };
    BrowserImporter::Options options() const;

    // The browsers listed, in the importer's order: those whose data folder
    // is here.
    const std::vector<SourceBrowser>& browsers() const { return m_browsers; }
    std::optional<SourceBrowser> busy() const { return m_busy; }
    const std::map<SourceBrowser, BrowserImporter::Report>& reports() const { return m_reports; }

    // What the buttons do.
    void importBrowser(SourceBrowser source);
    void importAll();
    void importPasswordFile(const std::string& path);
    void choosePasswordFile();

    // The parts the tests read and press.
    ArcImportBanner* arcBanner() { return m_arcBanner; }
    Gtk::Button& importAllButton() { return *m_importAll; }
    Gtk::Button& showBookmarksButton() { return *m_showBookmarks; }
    Gtk::Button& showHistoryButton() { return *m_showHistory; }
    ImportBrowserRow* browserRow(SourceBrowser source);
    Gtk::Label* noBrowserLabel() { return m_noBrowser; }
    Gtk::Button& choosePasswordFileButton() { return *m_chooseFile; }
    Gtk::Label& passwordResultLabel() { return *m_passwordResult; }
    SettingsCard* importedBookmarksCard() { return m_importedCard; }
    Gtk::Button* clearImportedButton() { return m_clearImported; }
    // The file chooser while it is open.
    Glib::RefPtr<Gtk::FileChooserNative> passwordChooser() const { return m_chooser; }

private:
    SettingsCard* makeOptionsCard();
    SettingsCard* makeBrowsersCard();
    SettingsCard* makePasswordsCard();
    void rebuildImportedCard();
    void retestLock();
    void refresh();
    void importNext(size_t index, int bookmarks, int history);
    void postSummary(int bookmarks, int history);
    // Shows the page in the browser and closes the settings window.
    void openPageAndCloseWindow(InternalPage page);

    BrowserStore& m_browser;
    ImportServices m_services;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };

    std::vector<SourceBrowser> m_browsers;
    std::optional<SourceBrowser> m_busy;
    std::map<SourceBrowser, BrowserImporter::Report> m_reports;
    std::set<SourceBrowser> m_locked;
    std::optional<BrowserImporter::ArcImportCounts> m_arcResult;

    ArcImportBanner* m_arcBanner { nullptr };
    Gtk::Button* m_importAll { nullptr };
    Gtk::Button* m_showBookmarks { nullptr };
    Gtk::Button* m_showHistory { nullptr };
    std::map<SourceBrowser, ImportBrowserRow*> m_rows;
    Gtk::Label* m_noBrowser { nullptr };
    Gtk::Button* m_chooseFile { nullptr };
    Gtk::Box* m_passwordResultBox { nullptr };
    Gtk::Label* m_passwordResult { nullptr };
    Gtk::Box* m_importedSlot { nullptr };
    SettingsCard* m_importedCard { nullptr };
    Gtk::Button* m_clearImported { nullptr };
    Glib::RefPtr<Gtk::FileChooserNative> m_chooser;
};

// Installs the pane into the settings window's table.
void installImportSettings();

}
