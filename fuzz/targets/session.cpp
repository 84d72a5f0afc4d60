// The session files, "workspaces.json" and the older "session.json", through
// their strict decoders: any text is accepted whole or refused whole, and
// what is accepted writes back to the same value.
#include "FuzzSupport.h"
#include "browser/SessionTab.h"
#include "browser/SessionWorkspace.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto text = fuzz::text(data, size);
    if (auto workspaces = decodeSessionWorkspaces(text))
        fuzz::checkRoundTrip(*workspaces, [](const auto& value) { return encodeJSON(value); }, [](std::string_view text) { return decodeSessionWorkspaces(text); });
    if (auto tabs = decodeSessionTabs(text))
        fuzz::checkRoundTrip(*tabs, [](const auto& value) { return encodeJSON(value); }, [](std::string_view text) { return decodeSessionTabs(text); });
    return 0;
}
