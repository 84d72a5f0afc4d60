// What the web process module costs each request of a page with a real
// blocker's carried rules: the four rulesets a filter-list project
// publishes (./test.sh fetches them into the build folder), translated as
// an install translates them; the rules WebKit's lists cannot carry
// (redirects, header changes, method- and tab-bound rules, and the allow
// rules that outrank them) loaded as a web process loads them, then
// requests aimed at the hosts and paths the rules name, and ordinary ones,
// decided through the index of hosts and by a look at every rule (the
// matcher's former way). Also the time the state text takes to load.
#include "extensions/NetRuleMatcher.h"

#include "PublishedCarriedRules.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace vantrel {
namespace {

using Clock = std::chrono::steady_clock;

struct Loaded {
    test::PublishedCarriedRules published;
    NetRuleMatcher matcher;
    std::vector<CarriedRequest> requests;
    double loadMilliseconds { 0 };
};

const Loaded* loaded()
{
    static std::unique_ptr<Loaded> held = [] {
        auto published = test::readPublishedCarriedRules(VANTREL_REAL_RULESETS);
        if (!published)
            return std::unique_ptr<Loaded>();
        auto made = std::make_unique<Loaded>();
        made->published = std::move(*published);
        auto started = Clock::now();
        made->matcher.load(made->published.state);
        made->loadMilliseconds = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        made->requests = test::requestsAimedAtPublishedRules(made->published, 2000);
        return made;
    }();
    return held.get();
}

void decideCarriedRules(benchmark::State& state, NetRuleMatcher::RuleLookup lookup)
{
    const Loaded* data = loaded();
    if (!data) {
        state.SkipWithError("the published rulesets are missing (./test.sh fetches them)");
        return;
    }
    size_t index = 0;
    size_t acted = 0;
    for (auto _ : state) {
        auto outcome = data->matcher.decide(data->requests[index++ % data->requests.size()], lookup);
        acted += outcome.block || outcome.redirect || !outcome.headers.empty() ? 1 : 0;
        benchmark::DoNotOptimize(outcome);
    }
    state.counters["rules"] = static_cast<double>(data->published.rules);
    state.counters["carried"] = static_cast<double>(data->matcher.ruleCount());
    state.counters["load_ms"] = data->loadMilliseconds;
    state.counters["acted_share"] = static_cast<double>(acted) / static_cast<double>(std::max<size_t>(index, 1));
}

void carriedRulesThroughTheIndex(benchmark::State& state)
{
    decideCarriedRules(state, NetRuleMatcher::RuleLookup::indexed);
}
BENCHMARK(carriedRulesThroughTheIndex)->Unit(benchmark::kMicrosecond);

void carriedRulesLookingAtEveryRule(benchmark::State& state)
{
    decideCarriedRules(state, NetRuleMatcher::RuleLookup::everyRule);
}
BENCHMARK(carriedRulesLookingAtEveryRule)->Unit(benchmark::kMicrosecond);

}
}

BENCHMARK_MAIN();
