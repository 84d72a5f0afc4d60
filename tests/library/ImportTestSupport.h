// What the importer's tests share: the checked-in fixtures, SQLite files
// built from their SQL in WAL mode (with rows left in the write-ahead log,
// as a running browser leaves them), other browsers' folders laid out in a
// private home, and a world of fresh stores to import into.
#pragma once

#include "LibraryTestSupport.h"

#include "browser/BrowserStore.h"
#include "library/BookmarkStore.h"
#include "library/BrowserImporter.h"
#include "library/HistoryStore.h"
#include "platform/Defaults.h"
#include "platform/SystemAppearance.h"
#include "storage/SettingsStore.h"

#include <string>
#include <vector>

namespace vantrel::test {

// A checked-in file of tests/fixtures/import.
std::string importFixture(const std::string& name);
std::string importFixtureText(const std::string& name);

// Builds the SQLite database at `path` from a fixture's SQL in WAL mode and
// folds it into the main file; the statements of `walFixture` are then left
// in the "-wal" file only, with its "-shm" beside it.
void buildDatabase(const std::string& path, const std::string& sqlFixture, const std::string& walFixture = {});

// The rows of a query run straight on a database, each row's columns
// joined by "|".
std::vector<std::string> queryRows(const std::string& path, const std::string& statement);

// Other browsers' folders in a private home.
void makeChromiumProfile(const std::string& profileFolder, bool withBookmarks = true);
void makeFirefoxProfile(const std::string& profileFolder);

// The number of "quilm-import-" folders in the temporary directory.
size_t leftoverQueryFolders();

// Fresh stores over a private data folder, and a private home for the
// other browsers.
class ImportWorld {
public:
    ImportWorld();
    ~ImportWorld();

    TemporaryFolder data;
    TemporaryFolder home;
    Defaults defaults { data.file("preferences.json") };
    FixedAppearance appearance { false };
    SettingsStore settings { defaults, appearance };
    BrowserStore browser { { .dataFolder = data.path(), .settings = settings } };
    BookmarkStore bookmarks { { data.path() } };
    HistoryStore history { { data.path() } };
    SourcePlaces places;

    BrowserImporter::Targets targets() { return { bookmarks, history, browser }; }
    // Runs the import of `source` and waits for its report.
    BrowserImporter::Report runImport(SourceBrowser source, BrowserImporter::Options options = {});

    std::string configFolder(const std::string& relative) const;
    std::string homeFolder(const std::string& relative) const;
};

}
