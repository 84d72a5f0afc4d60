// The window's answer while a 2 GB file dropped on the Dropzone is copied:
// the drop is taken on a turn of the main loop, as the drawer takes it, and
// a 10 ms timer measures how late the loop comes back to it until the file
// is on the shelf. The longest wait ("longest_turn_ms") must stay under
// 100 ms. The dropped file is sparse: it takes no room until it is copied.
#include "library/DropzoneStore.h"
#include "platform/FileSystem.h"

#include <benchmark/benchmark.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

using namespace vantrel;

namespace {

constexpr uint64_t droppedBytes = 2000000000;

// How late the main loop comes back to a 10 ms timer, at its worst, from
// now until stop().
struct Ticks {
    std::chrono::steady_clock::time_point last;
    double longestMilliseconds { 0 };
    guint timer { 0 };

    void start()
    {
        last = std::chrono::steady_clock::now();
        timer = g_timeout_add(
            10,
            +[](gpointer data) -> gboolean {
                auto* ticks = static_cast<Ticks*>(data);
                auto moment = std::chrono::steady_clock::now();
                double late = std::chrono::duration<double, std::milli>(moment - ticks->last).count() - 10;
                ticks->longestMilliseconds = std::max(ticks->longestMilliseconds, late);
                ticks->last = moment;
                return G_SOURCE_CONTINUE;
            },
            this);
    }
    void stop() { g_source_remove(timer); }
};

void dropTwoGigabytes(benchmark::State& state)
{
    for (auto _ : state) {
        char* made = g_dir_make_tmp("vantrel-dropzone-bench-XXXXXX", nullptr);
        if (!made) {
            state.SkipWithError("no temporary folder");
            return;
        }
        std::string root = made;
        g_free(made);
        std::string source = joinPath(root, "film.mkv");
        int descriptor = ::open(source.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        bool sparse = descriptor >= 0 && ::ftruncate(descriptor, static_cast<off_t>(droppedBytes)) == 0;
        if (descriptor >= 0)
            ::close(descriptor);
        if (!sparse) {
            removeRecursively(root);
            state.SkipWithError("no sparse file");
            return;
        }

        bool copied = false;
        double copySeconds = 0;
        Ticks ticks;
        {
            DropzoneStore store({ joinPath(root, "Dropzone"), now, "UTC" });
            bool taken = false;
            auto start = std::chrono::steady_clock::now();
            ticks.start();
            // The drop itself runs on a turn of the loop, as a drop does.
            auto drop = [&] { taken = store.addFile(*Url::fromFilePath(source)); };
            g_idle_add_once(
                +[](gpointer data) { (*static_cast<decltype(drop)*>(data))(); }, &drop);
            auto deadline = start + std::chrono::minutes(5);
            while (std::chrono::steady_clock::now() < deadline) {
                g_main_context_iteration(nullptr, TRUE);
                if (taken && store.pendingCopyCount() == 0)
                    break;
            }
            copySeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ticks.stop();
            copied = store.items.get().size() == 1;
            store.removeSessionFolder();
        }
        removeRecursively(root);
        if (!copied) {
            state.SkipWithError("the file did not reach the shelf (room on the disk?)");
            return;
        }
        state.SetIterationTime(copySeconds);
        state.counters["longest_turn_ms"] = ticks.longestMilliseconds;
        state.counters["copy_s"] = copySeconds;
        state.counters["answers_within_100ms"] = ticks.longestMilliseconds < 100 ? 1 : 0;
    }
}

// The same measure over a quiet loop for as long, the machine's own
// lateness: what the copy adds is the difference.
void quietLoop(benchmark::State& state)
{
    for (auto _ : state) {
        Ticks ticks;
        auto start = std::chrono::steady_clock::now();
        ticks.start();
        auto end = start + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end)
            g_main_context_iteration(nullptr, TRUE);
        ticks.stop();
        state.SetIterationTime(10);
        state.counters["longest_turn_ms"] = ticks.longestMilliseconds;
    }
}

}

BENCHMARK(quietLoop)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(dropTwoGigabytes)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
