// Length limits of the texts read back from the stored files, far above
// anything a person or a page gives the program, so a damaged or crafted
// file cannot stall the start or fill the memory (a space name of tens of
// megabytes would be laid out in the sidebar on every frame).
//
// Texts that stay meaningful when shortened (names, titles, notes) are cut
// on a character boundary; texts that would point elsewhere once cut
// (addresses, paths, hosts, ids, selectors) refuse the record that holds
// them. Either way the loader keeps a copy of the file as it was.
#pragma once

#include <cstddef>
#include <string_view>

namespace vantrel::StoredLimits {

// Names of spaces, profiles, folders, channels and files; icon texts,
// colours and sources. Cut.
inline constexpr size_t name = 4 * 1024;
// Page titles. Cut.
inline constexpr size_t title = 16 * 1024;
// Kept passages, note bodies, the user's notes and style text. Cut.
inline constexpr size_t text = 1024 * 1024;
// Addresses: the longest URL the web engines load. Refused.
inline constexpr size_t address = 2 * 1024 * 1024;
// Paths on disk (the file system's own limit). Refused.
inline constexpr size_t path = 4096;
// Site hosts (a DNS name has at most 253 characters). Refused.
inline constexpr size_t host = 1024;
// Ids and CSS selectors. Refused.
inline constexpr size_t identifier = 64 * 1024;

}

namespace vantrel {

// The text cut to at most `limit` bytes on a UTF-8 character boundary.
inline std::string_view cutToLimit(std::string_view text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    size_t cut = limit;
    // Back to the first byte of the character that does not fit whole.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

}
