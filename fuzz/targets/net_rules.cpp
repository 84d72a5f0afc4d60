// An extension's declarativeNetRequest ruleset file, read as the rule
// compiler reads it, then translated for WebKit and for the web process
// module. Every rule kept passes the rule checks, the translation gives
// one WebKit list that cuts into JSON lists, and the compact form made of
// the rules is read back whole.
#include "FuzzSupport.h"
#include "extensions/DeclarativeNetRules.h"
#include "extensions/NetRuleCompiler.h"
#include "extensions/NetRuleMatcher.h"
#include "extensions/PendingNetRules.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t limit = 200;
    auto read = readNetRuleset(fuzz::text(data, size), limit);
    fuzz::check(read.rules.size() <= limit, "more rules kept than the limit");
    for (const auto& rule : read.rules)
        fuzz::check(!checkNetRule(rule).has_value(), "a kept rule fails the rule checks");

    auto translation = translateNetRules(read.rules, "vantrel-extension://abcdefghijklmnopabcdefghijklmnop");
    fuzz::check(translation.webKitRules.is_array(), "the WebKit rules are no list");
    for (const auto& lists : splitWebKitRules(translation.webKitRules, 50))
        fuzz::check(nlohmann::json::parse(lists, nullptr, false).is_array(), "a cut WebKit list is no JSON array");

    auto built = buildPendingNetRules(read.rules);
    auto form = PendingNetRules::fromBytes(built.bytes);
    fuzz::check(form != nullptr, "the compact form made of the rules is refused");
    fuzz::check(form->ruleCount() == built.rules, "the compact form lost rules");
    CarriedRequest request;
    request.url = "https://ads.example.com/banner.js?x=1";
    request.pageURL = "https://www.example.org/";
    request.types = { "script" };
    form->decide(request, "ads.example.com", "www.example.org");
    return 0;
}
