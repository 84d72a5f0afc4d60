// The TV home's costs per key press and per opening: rebuilding the shelves
// of a section (every move in the dispatcher rebuilds them) with a full
// store (sixteen channels, twenty recents, forty favorites), a focus move
// through the dispatcher, and reading the two channel files at the store's
// creation. Then the frames of the home itself at 1920 × 1080 with five
// shelves of ten tiles: a frame at rest, a frame while the focus moves (the
// tiles' springs, the glow and the hero under way), a frame in which only
// the clock's text changes, and how many frames the home asks for while
// nothing moves (none is the aim).
//
// The frames need a display, for instance:
//     VANTREL_SCREEN_SIZE=1920x1080 scripts/with-display.sh build/bench/tv_home
#include "browser/BrowserStore.h"
#include "design/Fonts.h"
#include "design/Stylesheets.h"
#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "platform/RendererChoice.h"
#include "platform/SerialQueue.h"
#include "platform/SystemAppearance.h"
#include "storage/SaveJSON.h"
#include "storage/SettingsStore.h"
#include "tv/TVHome.h"
#include "tv/TVModel.h"
#include "tv/TVNotifications.h"
#include "tv/TVStore.h"
#include "tv/TVStylesheet.h"

#include <benchmark/benchmark.h>

#include <glib.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <chrono>

using namespace vantrel;

namespace {

struct Fixture {
    Fixture()
        : folder(makeFolder())
        , store({ folder })
    {
        auto channels = store.channels.get();
        for (auto& channel : channels)
            channel.enabled = true;
        store.channels.set(channels);
        store.saveChannels();
        for (int index = 0; index < 20; ++index)
            store.addRecent("Épisode " + std::to_string(index), *Url::parse("https://www.arte.tv/fr/videos/" + std::to_string(index)),
                std::string(index % 2 ? "arte" : "youtube"), "tv-" + std::to_string(index) + ".jpg");
        for (int index = 0; index < 40; ++index)
            favorites.push_back({ Uuid::random(), "Site " + std::to_string(index), *Url::parse("https://www.site" + std::to_string(index) + ".example/") });
        SerialQueue::disk().drain();
    }

    ~Fixture() { removeRecursively(folder); }

    static std::string makeFolder()
    {
        char* path = g_dir_make_tmp("vantrel-bench-tv-XXXXXX", nullptr);
        std::string folder = path ? path : "/tmp";
        g_free(path);
        return folder;
    }

    std::string folder;
    TVStore store;
    std::vector<Favorite> favorites;
};

Fixture& fixture()
{
    static Fixture shared;
    return shared;
}

void homeShelvesOfASection(benchmark::State& state)
{
    auto& world = fixture();
    int section = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(homeShelves(section, world.favorites, world.store));
}
BENCHMARK(homeShelvesOfASection)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

void focusMoveThroughTheDispatcher(benchmark::State& state)
{
    auto& world = fixture();
    TVModel::Hooks hooks;
    hooks.shelves = [&world](int section) { return homeShelves(section, world.favorites, world.store); };
    TVModel model(std::move(hooks));
    model.screen.set(TVModel::Screen::home());
    bool down = true;
    for (auto _ : state) {
        model.handle(down ? TVCommand::down : TVCommand::up);
        if (model.row.get() == 4)
            down = false;
        else if (model.row.get() <= 0)
            down = true;
    }
}
BENCHMARK(focusMoveThroughTheDispatcher)->Unit(benchmark::kMicrosecond);

void storeCreationReadsBothFiles(benchmark::State& state)
{
    auto& world = fixture();
    for (auto _ : state) {
        TVStore store({ world.folder });
        benchmark::DoNotOptimize(store.channels.get().size());
    }
}
BENCHMARK(storeCreationReadsBothFiles)->Unit(benchmark::kMicrosecond);

// ---- frames of the home

void iterate(const std::function<bool()>& done, double seconds = 10)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Wakes the loop at the deadline even when nothing else happens.
    guint wake = g_timeout_add(static_cast<guint>(seconds * 1000), [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    g_source_remove(wake);
}

struct HomeScene {
    HomeScene()
        : folder(Fixture::makeFolder())
        , defaults(joinPath(folder, "preferences.json"))
        , settings(defaults, appearance)
        , browser({ folder, settings })
        , tv({ folder })
    {
        settings.userName.set("Camille");
        // Five shelves of ten tiles, the first one big.
        auto channels = tv.channels.get();
        TVModel::Hooks hooks;
        hooks.shelves = [channels](int) {
            std::vector<TVShelf> shelves;
            for (int row = 0; row < 5; ++row) {
                TVShelf shelf { "row" + std::to_string(row), "Rangée " + std::to_string(row + 1), {}, row == 0 };
                for (size_t col = 0; col < 10; ++col)
                    shelf.items.push_back(TVItem::channelItem(channels[col % channels.size()]));
                shelves.push_back(std::move(shelf));
            }
            return shelves;
        };
        model = std::make_unique<TVModel>(std::move(hooks), notifications);
        model->screen.set(TVModel::Screen::home());

        window = new Gtk::Window();
        window->set_decorated(false);
        window->set_default_size(1920, 1080);
        window->add_css_class("tv-window");
        home = Gtk::make_managed<TVHome>(*model, browser, tv, settings, [](const TVItem&) { });
        window->set_child(*home);
        window->present();
        iterate([&] { return home->get_mapped() && home->currentTileWidth() == TVHome::tileWidth(home->get_width()); });
        GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window->gobj()));
        g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* count) { ++*count; }), &frames);
        settle();
    }

    // Lets every animation end.
    void settle() { iterate([] { return false; }, 1.5); }

    void frame()
    {
        int before = frames;
        home->queue_draw();
        iterate([&] { return frames > before; });
    }

    std::string folder;
    Defaults defaults;
    FixedAppearance appearance { true };
    SettingsStore settings;
    BrowserStore browser;
    TVStore tv;
    TVNotifications notifications;
    std::unique_ptr<TVModel> model;
    Gtk::Window* window { nullptr };
    TVHome* home { nullptr };
    int frames { 0 };
};

HomeScene& homeScene()
{
    static HomeScene* built = [] {
        RendererChoice::applyBeforeToolkit();
        registerAppFonts();
        gtk_init();
        Gtk::init_gtkmm_internals();
        installStylesheets();
        installTVStylesheet();
        return new HomeScene();
    }();
    return *built;
}

void homeFrameAtRest(benchmark::State& state)
{
    if (!gdk_display_get_default() && !g_getenv("DISPLAY")) {
        state.SkipWithError("needs a display");
        return;
    }
    auto& scene = homeScene();
    scene.settle();
    for (auto _ : state)
        scene.frame();
}
BENCHMARK(homeFrameAtRest)->Unit(benchmark::kMillisecond)->MinTime(2);

void homeFrameWhileTheFocusMoves(benchmark::State& state)
{
    if (!gdk_display_get_default() && !g_getenv("DISPLAY")) {
        state.SkipWithError("needs a display");
        return;
    }
    auto& scene = homeScene();
    scene.settle();
    int step = 0;
    for (auto _ : state) {
        // A key press every fifth frame: right along the row, then back.
        if (step++ % 5 == 0) {
            int col = scene.model->col.get();
            scene.model->handle(col < 8 ? TVCommand::right : TVCommand::left);
            if (col >= 8)
                scene.model->col.set(0);
        }
        scene.frame();
    }
}
BENCHMARK(homeFrameWhileTheFocusMoves)->Unit(benchmark::kMillisecond)->MinTime(2);

// A frame in which one small thing changes (the clock's text): what the
// toolkit's drawing costs before anything of the home is drawn again.
void homeFrameWithOneSmallChange(benchmark::State& state)
{
    if (!gdk_display_get_default() && !g_getenv("DISPLAY")) {
        state.SkipWithError("needs a display");
        return;
    }
    auto& scene = homeScene();
    scene.settle();
    bool odd = false;
    for (auto _ : state) {
        scene.home->clockLabel().set_text((odd = !odd) ? "12:01" : "12:02");
        scene.frame();
    }
}
BENCHMARK(homeFrameWithOneSmallChange)->Unit(benchmark::kMillisecond)->MinTime(2);

void homeFramesWhileNothingMoves(benchmark::State& state)
{
    if (!gdk_display_get_default() && !g_getenv("DISPLAY")) {
        state.SkipWithError("needs a display");
        return;
    }
    auto& scene = homeScene();
    scene.settle();
    int before = scene.frames;
    for (auto _ : state)
        iterate([] { return false; }, 0.5);
    // Frames drawn per half second at rest: 0 is the aim.
    state.counters["framesAtRest"] = benchmark::Counter(scene.frames - before, benchmark::Counter::kAvgIterations);
}
BENCHMARK(homeFramesWhileNothingMoves)->Unit(benchmark::kMillisecond)->Iterations(4);

}

BENCHMARK_MAIN();
