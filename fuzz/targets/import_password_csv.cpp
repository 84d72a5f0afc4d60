// A password export file's text through the CSV reader and the column
// search: any text gives rows without a crash; no row is all empty but a
// last one, and the fields hold no more than the text did.
#include "FuzzSupport.h"
#include "library/PasswordFileImport.h"

#include <algorithm>

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto text = fuzz::text(data, size);
    auto rows = BrowserImporter::parseCSV(text);
    size_t bytes = 0;
    for (size_t index = 0; index < rows.size(); ++index) {
        const auto& row = rows[index];
        fuzz::check(!row.empty(), "an empty row");
        bool blank = std::all_of(row.begin(), row.end(), [](const std::string& field) { return field.empty(); });
        fuzz::check(!blank || index + 1 == rows.size(), "a blank row kept before the end");
        for (const auto& field : row)
            bytes += field.size();
    }
    fuzz::check(bytes <= size, "fields longer than the text");
    if (!rows.empty()) {
        auto address = BrowserImporter::columnIndex(rows.front(), BrowserImporter::addressAliases);
        fuzz::check(!address || *address < rows.front().size(), "a column outside the header");
    }
    return 0;
}
