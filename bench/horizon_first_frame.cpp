// The first frame of a new-tab page's horizon under GTK's cairo renderer
// (no graphics card), as a start draws it: the view is built with the rest
// of the window, which takes a while, then the window shows. The frame
// scales the picture to the view and keeps it. Its time is the main
// thread's processor time from showing the window to its first frame on
// screen, the time a quit asked meanwhile waits for on a machine whose
// every core is busy; "wall_ms" is the same span on the clock.
//
// Run under a display, for instance:
//     scripts/with-display.sh build/bench/horizon_first_frame
#include "design/MountainView.h"

#include <benchmark/benchmark.h>

#include <gdkmm/frameclock.h>
#include <gdkmm/surface.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

using namespace vantrel;

namespace {

double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void iterate(const std::function<bool()>& done, double seconds = 10)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(1000);
    }
}

void BM_HorizonFirstFrame(benchmark::State& state)
{
    static bool started = [] {
        // The renderer the program chooses without a graphics card.
        setenv("GSK_RENDERER", "cairo", 1);
        gtk_init();
        Gtk::init_gtkmm_internals();
        return true;
    }();
    (void)started;
    double wall = 0;
    for (auto _ : state) {
        auto* window = new Gtk::Window;
        window->set_decorated(false);
        // The page area of a window at its first size on a 1440 × 900 screen.
        window->set_default_size(870, 700);
        auto* view = Gtk::make_managed<MountainView>("jour");
        window->set_child(*view);
        // What the rest of the window's building takes before it shows.
        auto built = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        iterate([&] { return std::chrono::steady_clock::now() >= built; });
        bool drawn = false;
        double cpuBefore = threadSeconds();
        auto wallBefore = std::chrono::steady_clock::now();
        window->signal_realize().connect([&] {
            g_signal_connect(window->get_surface()->get_frame_clock()->gobj(), "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer flag) { *static_cast<bool*>(flag) = true; }), &drawn);
        });
        window->present();
        iterate([&] { return drawn; });
        state.SetIterationTime(threadSeconds() - cpuBefore);
        wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallBefore).count();
        if (!drawn || !view->drewKept())
            state.SkipWithError("the window drew no kept horizon");
        // The kept picture goes with its last view: the next frame makes it again.
        delete window;
        iterate([] { return false; }, 0.05);
    }
    state.counters["wall_ms"] = benchmark::Counter(wall / static_cast<double>(state.iterations()));
}

}

BENCHMARK(BM_HorizonFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
