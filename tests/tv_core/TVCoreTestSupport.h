// Helpers of the TV model and store tests: dates, addresses, the files of a
// folder, waiting for the disk queue, and small shelves made by hand.
#pragma once

#include "TestSupport.h"

#include "platform/Date.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "platform/Url.h"
#include "tv/TVShelf.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::test {

inline Date dateAt(int64_t secondsSince1970)
{
    return Date(std::chrono::seconds(secondsSince1970));
}

inline Url makeURL(const std::string& text)
{
    return *Url::parse(text);
}

// The names in `folder` that start with `prefix`, sorted.
inline std::vector<std::string> namesStartingWith(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        std::string name = item.path().filename().string();
        if (name.starts_with(prefix))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The file once every queued write has landed.
inline std::optional<std::string> readAfterWrites(const std::string& path)
{
    SerialQueue::disk().drain();
    return readFile(path);
}

// A shelf of `count` idea tiles named id0, id1 …
inline TVShelf shelfOf(const std::string& id, int count)
{
    TVShelf shelf { id, id, {}, false };
    for (int index = 0; index < count; ++index)
        shelf.items.push_back(TVItem::ideaItem({ id + std::to_string(index), "star.fill" }));
    return shelf;
}

}
