// Another browser's "Bookmarks" JSON through the importer's reader: any text
// gives lists without a crash, and every bookmark it gives is a web address
// with texts the stored "bookmarks.json" holds and reads back unchanged.
#include "FuzzSupport.h"
#include "library/ImportReaders.h"
#include "storage/Records.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto list = BrowserImporter::parseChromiumBookmarks(fuzz::text(data, size), "Google Chrome");
    for (const auto& bookmark : list.bookmarks) {
        fuzz::check(bookmark.url.scheme() == "http" || bookmark.url.scheme() == "https", "a bookmark that is no web address");
        fuzz::check(fuzz::isValidUtf8(bookmark.title) && fuzz::isValidUtf8(bookmark.folder), "a bookmark text that is not UTF-8");
    }
    fuzz::check(list.essentials.size() <= list.bookmarks.size(), "more bar sites than bookmarks");
    fuzz::checkRoundTrip(list.bookmarks, [](const auto& value) { return encodeJSON(value); }, [](std::string_view text) { return decodeBookmarks(text); });
    return 0;
}
