// The TV home's costs per key press and per opening: rebuilding the shelves
// of a section (every move in the dispatcher rebuilds them) with a full
// store (sixteen channels, twenty recents, forty favorites), a focus move
// through the dispatcher, and reading the two channel files at the store's
// creation.
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "storage/SaveJSON.h"
#include "tv/TVModel.h"
#include "tv/TVStore.h"

#include <benchmark/benchmark.h>

#include <glib.h>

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

}

BENCHMARK_MAIN();
