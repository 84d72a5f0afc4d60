// The compact rule file every web process maps read-only: a file in the
// profile that anything able to write there could change. The input picks
// a form made of checked rules and then damages it byte by byte, or hands
// the reader raw bytes; whatever it reads, deciding requests never reads
// outside the form nor names a rule it does not hold.
#include "FuzzSupport.h"
#include "extensions/NetRuleCompiler.h"
#include "extensions/NetRuleMatcher.h"
#include "extensions/PendingNetRules.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    std::string bytes;
    if (in.ConsumeBool()) {
        auto read = readNetRuleset(in.ConsumeRandomLengthString(4096), 100);
        bytes = buildPendingNetRules(read.rules).bytes;
        int damages = in.ConsumeIntegralInRange(0, 16);
        for (int i = 0; i < damages && !bytes.empty(); ++i)
            bytes[in.ConsumeIntegralInRange<size_t>(0, bytes.size() - 1)] = static_cast<char>(in.ConsumeIntegral<uint8_t>());
        if (in.ConsumeBool())
            bytes.resize(in.ConsumeIntegralInRange<size_t>(0, bytes.size()));
    } else {
        bytes = in.ConsumeRandomLengthString(16384);
    }
    auto form = PendingNetRules::fromBytes(bytes);
    if (!form)
        return 0;
    size_t rules = form->ruleCount();
    for (int i = 0; i < 4 && in.remaining_bytes() > 0; ++i) {
        CarriedRequest request;
        request.url = in.ConsumeRandomLengthString(200);
        request.pageURL = in.ConsumeRandomLengthString(100);
        request.method = in.ConsumeBool() ? "get" : "post";
        request.types = { in.ConsumeBool() ? "script" : "main_frame" };
        std::string host = in.ConsumeRandomLengthString(60);
        std::string pageHost = in.ConsumeRandomLengthString(60);
        auto verdict = form->decide(request, host, pageHost);
        if (verdict)
            fuzz::check(rules > 0, "a verdict from a form without rules");
    }
    return 0;
}
