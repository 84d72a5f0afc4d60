/*
 * Turns SQL and JSON fixtures into the folders another browser would leave, and runs an import
 * over them to its end. buildDatabase does the SQLite work for both profile makers, and queryRows
 * reads a database back as plain text for comparison. ImportWorld ties the stores to a private
 * home: a profile has to be laid out under homeFolder or configFolder before runImport is called,
 * which then blocks until the report arrives or the wait runs out. Failures in the fixtures
 * themselves are thrown as exceptions.
 */
#include "ImportTestSupport.h"

#include "library/ImportReaders.h"
#include "platform/MainQueue.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace vantrel::test {

std::string importFixture(const std::string& name)
{
    return std::string(VANTREL_TEST_FIXTURES) + "/import/" + name;
}

std::string importFixtureText(const std::string& name)
{
    auto text = readFile(importFixture(name));
    if (!text)
        throw std::runtime_error("missing fixture " + name);
    return *text;
}

namespace {

// This program's own temporary directory, so the count of leftover query
// folders sees only this program's: set before GLib first reads TMPDIR.
struct PrivateTemporaryDirectory {
    PrivateTemporaryDirectory()
    {
        // mkdtemp fills in the X's in place, so this must be a writable array and not a pointer to
        // a literal. If it fails, path stays empty, TMPDIR is left alone and the destructor
        // removes nothing.
        char pattern[] = "/tmp/vantrel-import-tmp-XXXXXX";
        if (const char* made = mkdtemp(pattern)) {
            path = made;
            setenv("TMPDIR", made, 1);
        }
    }
    ~PrivateTemporaryDirectory()
    {
        if (!path.empty())
            removeRecursively(path);
    }
    std::string path;
};
// Being at namespace scope, it is built during static initialisation and removes the folder when
// the program exits.
const PrivateTemporaryDirectory privateTemporaryDirectory;

void execute(sqlite3* database, const std::string& sql)
{
    char* message = nullptr;
    if (sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // The message belongs to SQLite, so it is copied before being freed; it can be null.
        std::string text = message ? message : "?";
        sqlite3_free(message);
        throw std::runtime_error("fixture SQL failed: " + text);
    }
}

}

void buildDatabase(const std::string& path, const std::string& sqlFixture, const std::string& walFixture)
{
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot create " + path);
    execute(database, "PRAGMA journal_mode=WAL;");
    execute(database, importFixtureText(sqlFixture));
    // Moves the base rows into the main file and cuts the log to zero bytes, so that what the log
    // holds afterwards comes from walFixture alone.
    execute(database, "PRAGMA wal_checkpoint(TRUNCATE);");
    if (!walFixture.empty()) {
        // Without this, a commit that brings the log to SQLite's page threshold would checkpoint
        // it and move the rows into the main file.
        execute(database, "PRAGMA wal_autocheckpoint=0;");
        execute(database, importFixtureText(walFixture));
        // The browser is still running: closing folds nothing into the
        // main file.
        sqlite3_db_config(database, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    sqlite3_close(database);
}

std::vector<std::string> queryRows(const std::string& path, const std::string& statement)
{
    sqlite3* database = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it still has to be
        // closed; closing null does nothing.
        sqlite3_close(database);
        return rows;
    }
    sqlite3_stmt* query = nullptr;
    // A statement that does not compile yields no rows, just like one that matches nothing.
    if (sqlite3_prepare_v2(database, statement.c_str(), -1, &query, nullptr) == SQLITE_OK) {
        while (sqlite3_step(query) == SQLITE_ROW) {
            std::string row;
            for (int column = 0; column < sqlite3_column_count(query); ++column) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query, column));
                if (column)
                    row += '|';
                // NULL reads as empty text, so the columns 1, NULL, x give "1||x".
                row += text ? text : "";
            }
            rows.push_back(std::move(row));
        }
    }
    // Must come before the close, which refuses while a statement is still open.
    sqlite3_finalize(query);
    sqlite3_close(database);
    return rows;
}

void makeChromiumProfile(const std::string& profileFolder, bool withBookmarks)
{
    std::filesystem::create_directories(profileFolder);
    buildDatabase(joinPath(profileFolder, "History"), "chromium-history.sql", "chromium-history-wal.sql");
    if (withBookmarks)
        writeAtomically(importFixtureText("chromium-Bookmarks.json"), joinPath(profileFolder, "Bookmarks"));
}

void makeFirefoxProfile(const std::string& profileFolder)
{
    std::filesystem::create_directories(profileFolder);
    buildDatabase(joinPath(profileFolder, "places.sqlite"), "firefox-places.sql", "firefox-places-wal.sql");
}

size_t leftoverQueryFolders()
{
    return namesStartingWith(g_get_tmp_dir(), BrowserImporter::queryFolderPrefix).size();
}

// home is declared before places in the class, so its path can already be read here.
ImportWorld::ImportWorld()
    : places { home.path(), home.file("config") }
{
}

ImportWorld::~ImportWorld()
{
    // This body runs before the members are destroyed, so queued disk work ends while the stores
    // and their folders still exist.
    SerialQueue::disk().drain();
}

BrowserImporter::Report ImportWorld::runImport(SourceBrowser source, BrowserImporter::Options options)
{
    std::optional<BrowserImporter::Report> report;
    BrowserImporter::run(source, options, places, targets(), [&](BrowserImporter::Report result) { report = result; });
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void; after a timeout
    // the caller gets an empty report.
    EXPECT_TRUE(runUntil([&] { return report.has_value(); }, 30));
    return report.value_or(BrowserImporter::Report {});
}

std::string ImportWorld::configFolder(const std::string& relative) const
{
    return joinPath(places.configHome, relative);
}

std::string ImportWorld::homeFolder(const std::string& relative) const
{
    return joinPath(places.home, relative);
}

}
