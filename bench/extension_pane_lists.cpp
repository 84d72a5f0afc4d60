// The longest turn of the main loop while a store blocker's lists take
// effect with the extensions pane open: the whole program as it starts
// (every part installed, one browser window), the settings window on its
// extensions pane, and a blocker of 250,000 declarativeNetRequest rules in
// four rulesets installed from its folder, as the pane's "Charger un
// dossier (développeur)…" installs it (the question answered yes). The
// rules are read, translated and compiled; the row counts the lists, then
// says the rules in effect.
//
// A turn is what the main thread works between two waits for events (the
// time the loop spent waiting is taken out). Reported: the longest turn
// from the install until every list is in effect ("install_turn_ms"), the
// longest from then until 3 s later ("in_effect_turn_ms"), and the time the
// install took ("install_s").
//
// Run under a display, for instance:
//     scripts/with-display.sh build/bench/extension_pane_lists
// VANTREL_BENCH_RULES sets the number of rules (250000).
#include "BenchProgram.h"
#include "extensions/ExtensionRow.h"
#include "extensions/ExtensionStore.h"
#include "extensions/ExtensionsSettings.h"
#include "settings/SettingsInstallation.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindow.h"

#include <benchmark/benchmark.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

#include <unistd.h>

using namespace vantrel;
using namespace vantrel::bench;

namespace {

using Clock = std::chrono::steady_clock;

// The loop's waits, timed through its poll function: a turn is an
// iteration less the time it polled.
class TurnProbe {
public:
    TurnProbe()
    {
        s_original = g_main_context_get_poll_func(nullptr);
        g_main_context_set_poll_func(nullptr, &TurnProbe::poll);
    }
    ~TurnProbe() { g_main_context_set_poll_func(nullptr, s_original); }
    TurnProbe(const TurnProbe&) = delete;
    TurnProbe& operator=(const TurnProbe&) = delete;

    // Turns the loop until `done`, or `seconds` passed; the longest turn in
    // milliseconds goes in `longest`.
    bool iterate(const std::function<bool()>& done, double seconds, double& longest)
    {
        auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        guint wake = g_timeout_add(20, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
        bool met = true;
        while (!done()) {
            if (Clock::now() >= deadline) {
                met = false;
                break;
            }
            s_polled = 0;
            auto start = Clock::now();
            g_main_context_iteration(nullptr, TRUE);
            double turn = std::chrono::duration<double, std::milli>(Clock::now() - start).count() - s_polled;
            longest = std::max(longest, turn);
        }
        g_source_remove(wake);
        return met;
    }

private:
    static gint poll(GPollFD* descriptors, guint count, gint timeout)
    {
        auto start = Clock::now();
        gint result = s_original(descriptors, count, timeout);
        s_polled += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        return result;
    }

    static inline GPollFunc s_original { nullptr };
    static inline double s_polled { 0 };
};

std::string blockRule(int id, const std::string& filter, const char* type)
{
    return "{\"id\":" + std::to_string(id) + ",\"priority\":1,\"action\":{\"type\":\"block\"},\"condition\":{\"urlFilter\":\"" + filter
        + "\",\"resourceTypes\":[\"" + type + "\"]}}";
}

// Four rulesets of hosts and pieces of addresses, and a few rules WebKit
// cannot say (the row's line of what is left out). `tag` makes the rules
// of each install new: none of their lists is in WebKit's store yet.
void writeBlocker(const std::string& folder, int rules, const std::string& tag)
{
    ensureDirectory(folder + "/regles");
    std::ofstream(folder + "/manifest.json") << R"({"manifest_version":3,"name":"Bloqueur de mesure","version":"1.0",)"
                                             << R"("permissions":["declarativeNetRequest"],"declarative_net_request":{"rule_resources":[)"
                                             << R"({"id":"a","enabled":true,"path":"regles/a.json"},{"id":"b","enabled":true,"path":"regles/b.json"},)"
                                             << R"({"id":"c","enabled":true,"path":"regles/c.json"},{"id":"d","enabled":true,"path":"regles/d.json"}]}})";
    int perSet = rules / 4;
    for (char set : { 'a', 'b', 'c', 'd' }) {
        std::ofstream file(folder + "/regles/" + set + ".json");
        file << "[";
        int id = 0;
        for (int index = 0; index < perSet; ++index) {
            file << (index ? ",\n" : "");
            if (index % 2)
                file << blockRule(++id, "||" + std::string(1, set) + std::to_string(index) + "." + tag + ".example^", "script");
            else
                file << blockRule(++id, "&" + tag + std::string(1, set) + "=" + std::to_string(index) + "&", "xmlhttprequest");
        }
        for (int index = 0; index < 300; ++index)
            file << ",\n{\"id\":" << ++id << R"(,"action":{"type":"block"},"condition":{"urlFilter":"/entete)" << index
                 << R"(/","responseHeaders":[{"header":"content-type"}]}})";
        file << "]";
    }
}

WholeProgram& program()
{
    static WholeProgram built = [] {
        WholeProgram made = startWholeProgram(1200, 800);
        iterate([&] { return made.window->get_mapped() && made.window->get_width() > 0; });
        return made;
    }();
    return built;
}

void ListsTakeEffectWithThePaneOpen(benchmark::State& state)
{
    program();
    const char* given = std::getenv("VANTREL_BENCH_RULES");
    int rules = given ? std::max(1000, std::atoi(given)) : 250000;
    static int installs = 0;
    for (auto _ : state) {
        char* root = g_dir_make_tmp("vantrel-pane-XXXXXX", nullptr);
        std::string folder = std::string(root) + "/bloqueur";
        g_free(root);
        writeBlocker(folder, rules, "mesure" + std::to_string(getpid()) + "x" + std::to_string(++installs));

        openSettingsWindow();
        SettingsWindow* settings = SettingsWindow::current();
        if (!settings) {
            state.SkipWithError("no settings window");
            return;
        }
        settings->view().select(SettingsPane::extensions);
        ExtensionsSettings* pane = nullptr;
        iterate([&] { return settings->get_mapped() && (pane = dynamic_cast<ExtensionsSettings*>(settings->view().paneBody())) != nullptr; });
        if (!pane) {
            state.SkipWithError("no extensions pane");
            return;
        }
        auto& store = ExtensionStore::shared();
        store.setPermissionPrompt([](const PermissionRequest&, std::function<void(bool)> answer) { answer(true); });
        auto inEffect = [&] {
            for (const auto& [id, rulesState] : store.rulesStates.get()) {
                if (rulesState.progress.find("en vigueur") != std::string::npos)
                    return true;
            }
            return false;
        };
        TurnProbe probe;
        double installTurn = 0;
        double inEffectTurn = 0;
        auto start = Clock::now();
        store.installFromFolder(folder);
        if (!probe.iterate(inEffect, 900, installTurn)) {
            state.SkipWithError("the lists never took effect");
            return;
        }
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        probe.iterate([] { return false; }, 3, inEffectTurn);
        state.SetIterationTime(seconds);
        state.counters["install_s"] = seconds;
        state.counters["install_turn_ms"] = installTurn;
        state.counters["in_effect_turn_ms"] = inEffectTurn;
        for (const auto& extension : store.items.get())
            store.remove(extension);
        iterate([&] { return store.items.get().empty(); });
        settings->close();
        iterate([] { return SettingsWindow::current() == nullptr || !SettingsWindow::current()->get_mapped(); });
        removeRecursively(folder.substr(0, folder.rfind('/')));
    }
}

}

BENCHMARK(ListsTakeEffectWithThePaneOpen)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);

int main(int argc, char** argv)
{
    return runWholeProgramBenchmarks(argc, argv);
}
