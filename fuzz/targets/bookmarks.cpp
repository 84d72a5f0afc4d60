// "bookmarks.json" through its strict decoder: any text is accepted whole or refused
// whole, without a crash, and what is accepted writes back to the same value.
#include "FuzzSupport.h"
#include "storage/Records.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto decoded = decodeBookmarks(fuzz::text(data, size));
    if (decoded)
        fuzz::checkRoundTrip(*decoded, [](const auto& value) { return encodeJSON(value); }, [](std::string_view text) { return decodeBookmarks(text); });
    return 0;
}
