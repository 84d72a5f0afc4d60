// "downloads.json" through its strict decoder: any text is accepted whole or
// refused whole, no record comes back "active" (a download cut off by the
// end of its run is failed), and what is accepted writes back to the same
// value.
#include "FuzzSupport.h"
#include "storage/Records.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto decoded = decodeDownloads(fuzz::text(data, size));
    if (!decoded)
        return 0;
    for (const auto& item : *decoded)
        fuzz::check(item.state != DownloadItem::State::Active, "a download came back active");
    fuzz::checkRoundTrip(*decoded, [](const auto& value) { return encodeJSON(value); }, [](std::string_view text) { return decodeDownloads(text); });
    return 0;
}
