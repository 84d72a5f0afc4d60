// The Notebook's two files, "notebook-keeps.json" and "notebook-notes.json",
// through their strict decoders: any text is accepted whole or refused
// whole, and what is accepted writes back to the same value.
#include "FuzzSupport.h"
#include "storage/Records.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto text = fuzz::text(data, size);
    if (auto keeps = decodeKeeps(text))
        fuzz::checkRoundTrip(*keeps, [](const auto& value) { return encodeJSON(value); }, [](std::string_view text) { return decodeKeeps(text); });
    if (auto notes = decodeNotes(text))
        fuzz::checkRoundTrip(*notes, [](const auto& value) { return encodeJSON(value); }, [](std::string_view text) { return decodeNotes(text); });
    return 0;
}
