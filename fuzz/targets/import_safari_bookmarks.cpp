// Safari's "Bookmarks.plist" (binary or XML property list) through the
// importer's reader: any bytes give bookmarks or a clear error, never a
// crash, a stack overflow or a tree unfolded past its limit, and every
// bookmark given is a web address the stored "bookmarks.json" holds and
// reads back unchanged.
#include "FuzzSupport.h"
#include "library/ImportReaders.h"
#include "storage/Records.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto list = BrowserImporter::parseSafariBookmarks(fuzz::text(data, size), "Safari");
    if (!list) {
        fuzz::check(list.error().code == BrowserImporter::fileUnreadableCode, "a failure with another code");
        return 0;
    }
    for (const auto& bookmark : list->bookmarks)
        fuzz::check(bookmark.url.scheme() == "http" || bookmark.url.scheme() == "https", "a bookmark that is no web address");
    fuzz::checkRoundTrip(list->bookmarks, [](const auto& value) { return encodeJSON(value); }, [](std::string_view text) { return decodeBookmarks(text); });
    return 0;
}
