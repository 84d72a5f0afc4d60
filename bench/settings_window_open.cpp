// The settings window's opening while the browser window's agents panel
// shows a long model reply: the whole program as it starts (every part
// installed, one browser window with the panel open), the conversation
// holding a question and a reply at the length a reply is kept to. Each
// iteration opens the settings window from its command, as Ctrl+, does,
// and times it until the window has drawn its first frame and the browser
// window has drawn the frame that follows; then closes it again.
//
// "reply:0" has no conversation, "reply:1" a reply of ordinary words in one
// paragraph, "reply:2" the same words in lines of 600 characters, "reply:3"
// words thousands of letters long (what a server repeating one letter
// sends). The time the panel took to show the conversation first is
// reported beside ("conversation_s").
//
// Run under a display, for instance:
//     scripts/with-display.sh build/bench/settings_window_open
#include "BenchProgram.h"
#include "agents/AgentEngine.h"
#include "browser/BrowserStore.h"
#include "settings/SettingsInstallation.h"
#include "settings/SettingsWindow.h"
#include "storage/SettingsStore.h"

#include <benchmark/benchmark.h>


#include <chrono>
#include <string>

using namespace vantrel;
using namespace vantrel::bench;

namespace {

std::string replyText(int kind)
{
    std::string text;
    const std::string sentence = "Le modele repond longuement, phrase apres phrase, sans aller a la ligne. ";
    size_t line = 0;
    if (kind == 3) {
        for (int word = 0; text.size() + 4000 <= AgentEngine::keptReplyCharacters; ++word)
            text += std::string(2500 + word * 37 % 900, static_cast<char>('a' + word % 26)) + ' ';
        return text;
    }
    while (kind != 0 && text.size() + sentence.size() <= AgentEngine::keptReplyCharacters) {
        text += sentence;
        line += sentence.size();
        if (kind == 2 && line >= 600) {
            text.back() = '\n';
            line = 0;
        }
    }
    return text;
}

WholeProgram& program()
{
    static WholeProgram built = [] {
        WholeProgram made = startWholeProgram(1200, 800, [] { SettingsStore::shared().aiEnabled.set(true); });
        BrowserStore::shared().showAgents.set(true);
        iterate([&] { return made.window->get_mapped() && made.window->get_width() > 0; });
        // A first opening loads what every later one finds ready (the panes'
        // styles and pictures): it is not timed.
        openSettingsWindow();
        if (auto* settings = SettingsWindow::current()) {
            iterate([&] { return settings->get_mapped(); });
            settings->close();
            iterate([] { return !SettingsWindow::current() || !SettingsWindow::current()->get_mapped(); });
        }
        return made;
    }();
    return built;
}

// Returns the seconds the panel took to lay the conversation out and draw it.
double showConversation(int kind)
{
    WholeProgram& shown = program();
    auto start = std::chrono::steady_clock::now();
    auto& engine = AgentEngine::shared();
    if (kind == 0) {
        engine.messages.set({});
    } else {
        engine.messages.set({
            AgentMessage { .role = AgentMessage::Role::user, .text = "Écris-moi tout ce que tu sais." },
            AgentMessage { .role = AgentMessage::Role::agent, .agent = AgentKind::zidore, .text = replyText(kind) },
        });
    }
    // The panel lays the conversation out before the openings are timed.
    PaintedFrames frames(*shown.window);
    iterate([&] { return frames.count() >= 3; });
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void SettingsWindowOpens(benchmark::State& state)
{
    WholeProgram& shown = program();
    state.counters["conversation_s"] = showConversation(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        PaintedFrames browserFrames(*shown.window);
        auto start = std::chrono::steady_clock::now();
        openSettingsWindow();
        SettingsWindow* settings = SettingsWindow::current();
        if (!settings) {
            state.SkipWithError("no settings window");
            return;
        }
        iterate([&] { return settings->get_mapped(); });
        int before = browserFrames.count();
        PaintedFrames settingsFrames(*settings);
        bool drawn = iterate([&] { return settingsFrames.count() >= 1 && browserFrames.count() > before; });
        auto end = std::chrono::steady_clock::now();
        if (!drawn) {
            state.SkipWithError("the windows did not draw");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        settings->close();
        iterate([] { return SettingsWindow::current() == nullptr || !SettingsWindow::current()->get_mapped(); });
        PaintedFrames after(*shown.window);
        iterate([&] { return after.count() >= 2; });
    }
}

}

BENCHMARK(SettingsWindowOpens)->ArgName("reply")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return runWholeProgramBenchmarks(argc, argv);
}
