// The cost of importing a Chromium history: reading a private copy of a
// 100,000-row "History" database (the newest 4,000 pages) and merging them
// into a history of 10,000 entries, written at once. Aim: under 0.5 s for
// both together.
#include "library/HistoryStore.h"
#include "library/ImportReaders.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"

#include <benchmark/benchmark.h>

#include <glib.h>
#include <sqlite3.h>

#include <string>

using namespace vantrel;

namespace {

// Builds both inputs once: a database file in a temporary folder and a list of existing entries in
// memory. The stores of the benchmarks are given that same folder, and the destructor removes it
// with all it holds.
struct Fixture {
    Fixture()
    {
        gchar* made = g_dir_make_tmp("vantrel-bench-import-XXXXXX", nullptr);
        folder = made;
        g_free(made);
        database = joinPath(folder, "History");
        sqlite3* db = nullptr;
        sqlite3_open(database.c_str(), &db);
        // The BEGIN at the end stays open until the COMMIT after the loop, so the 100,000 inserts
        // form one transaction instead of one each.
        sqlite3_exec(db,
            "PRAGMA journal_mode=WAL;"
            "CREATE TABLE urls(id INTEGER PRIMARY KEY AUTOINCREMENT,url LONGVARCHAR,title LONGVARCHAR,visit_count INTEGER DEFAULT 0 NOT NULL,"
            "typed_count INTEGER DEFAULT 0 NOT NULL,last_visit_time INTEGER NOT NULL,hidden INTEGER DEFAULT 0 NOT NULL);"
            "CREATE INDEX urls_url_index ON urls (url);"
            "BEGIN;",
            nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO urls (url, title, visit_count, last_visit_time, hidden) VALUES (?, ?, 1, ?, ?)", -1, &insert, nullptr);
        // Each URL is unique, with 20 pages for each of 5,000 sites. 7919 shares no factor with
        // 100,000, so the times are all different yet out of insertion order: index 12 gives step
        // 95,028, index 13 wraps round to 2,947.
        for (int index = 0; index < 100000; ++index) {
            std::string url = "https://site" + std::to_string(index % 5000) + ".example/page/" + std::to_string(index) + "?ref=bench";
            std::string title = "Une page de test numéro " + std::to_string(index) + " — Exemple";
            sqlite3_bind_text(insert, 1, url.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, title.c_str(), -1, SQLITE_TRANSIENT);
            // Scattered times, as visits over years are.
            sqlite3_bind_int64(insert, 3, 13300000000000000LL + static_cast<int64_t>((index * 7919LL) % 100000) * 60000000LL);
            // One row in 50 is marked hidden, 2,000 in all.
            sqlite3_bind_int(insert, 4, index % 50 == 0 ? 1 : 0);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        // The statement goes first: sqlite3_close refuses to close a database that still has an
        // unfinalised one.
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(db);

        // These hosts differ from those in the database, so the merge meets no imported URL that
        // is already known.
        for (int index = 0; index < 10000; ++index)
            existing.push_back({ Uuid::random(), *Url::parse("https://known" + std::to_string(index) + ".example/"), "Déjà là " + std::to_string(index),
                dateFromSecondsSince1970(1600000000.0 + index * 97.0) });
    }
    ~Fixture() { removeRecursively(folder); }

    std::string folder;
    std::string database;
    std::vector<HistoryEntry> existing;
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

void BM_ReadHistoryCopy(benchmark::State& state)
{
    // Builds the fixture before the timing starts; otherwise the first round would pay for it.
    fixture();
    for (auto _ : state) {
        auto entries = BrowserImporter::readChromiumHistory(fixture().database);
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(BM_ReadHistoryCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MergeIntoTenThousand(benchmark::State& state)
{
    // Read once, outside the timing, so that only the merge is measured.
    auto imported = *BrowserImporter::readChromiumHistory(fixture().database);
    HistoryStore store({ fixture().folder });
    for (auto _ : state) {
        state.PauseTiming();
        // A merge changes the store, so each round starts again from the same 10,000 entries; the
        // reset is not timed.
        store.entries.set(fixture().existing);
        state.ResumeTiming();
        benchmark::DoNotOptimize(store.mergeImported(imported));
    }
    SerialQueue::disk().drain();
}
BENCHMARK(BM_MergeIntoTenThousand)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadAndMerge(benchmark::State& state)
{
    HistoryStore store({ fixture().folder });
    for (auto _ : state) {
        state.PauseTiming();
        store.entries.set(fixture().existing);
        state.ResumeTiming();
        auto entries = BrowserImporter::readChromiumHistory(fixture().database);
        benchmark::DoNotOptimize(store.mergeImported(*entries));
        // The file written too.
        SerialQueue::disk().drain();
    }
}
// Real time rather than the main thread's processor time, so that waiting for the disk queue
// counts in the result.
BENCHMARK(BM_ReadAndMerge)->Unit(benchmark::kMillisecond)->UseRealTime();

}

BENCHMARK_MAIN();
