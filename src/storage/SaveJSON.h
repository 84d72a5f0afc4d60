// Saving and reading the per-profile JSON files. Encoding happens at once on
// the calling (main) thread; the write happens on the disk queue, atomically,
// in call order. A write the disk refuses is kept in memory and written
// again later (KeptSaves); the storage layer itself stays silent.
#pragma once

#include "platform/FileSystem.h"
#include "storage/DataFolders.h"
#include "storage/JsonCursor.h"

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// Queues an atomic write of already encoded bytes; none writes nothing (the
// file keeps what it held).
void saveJSONBytesTo(std::optional<std::string> bytes, const std::string& path);
void saveJSONBytes(std::optional<std::string> bytes, const std::string& fileName);

// Encodes `value` with its encodeJSON overload and saves it in dataRoot.
template<typename T>
void saveJSON(const T& value, const std::string& fileName)
{
    saveJSONBytes(encodeJSON(value), fileName);
}

template<typename T>
void saveJSONTo(const T& value, const std::string& path)
{
    saveJSONBytesTo(encodeJSON(value), path);
}

// Reads a whole file and decodes it with `decode` (text → optional value).
// A missing file gives none. A file that exists but does not decode is moved
// aside as "<name>.corrupt-<stamp>" before the caller falls back, so the next
// save cannot silently destroy the user's data and the next start does not
// meet it again; so is one that loaded only in part (texts past their length
// limits cut or their records refused). A file larger than `maximumBytes`
// (the store's own bound: what its content needs, generously; every store
// states it where it keeps its file name) is moved aside unread, as is one
// that cannot be read at all. Each set-aside is reported once
// (DamagedFileReports) for the person to be told.
template<typename Decode>
auto loadJSONFrom(const std::string& path, Decode decode, uint64_t maximumBytes) -> decltype(decode(std::string_view()))
{
    auto contents = readStoreFile(path, maximumBytes);
    if (!contents)
        return std::nullopt;
    DecodeCutWatch watch;
    auto decoded = decode(std::string_view(*contents));
    if (!decoded || watch.cuts() > 0) {
        bool setAside = setAsideDamagedFile(path).has_value();
        // What did load goes back in the file's place at once, so the next
        // start reads it without meeting the damage (and its notice) again.
        if constexpr (requires { encodeJSON(*decoded); }) {
            if (decoded && setAside)
                saveJSONBytesTo(encodeJSON(*decoded), path);
        }
    }
    return decoded;
}

template<typename Decode>
auto loadJSON(const std::string& fileName, Decode decode, uint64_t maximumBytes) -> decltype(decode(std::string_view()))
{
    return loadJSONFrom(joinPath(dataRoot(), fileName), decode, maximumBytes);
}

}
