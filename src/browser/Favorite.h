// A pinned site of the essentials grid, and the codec of "favorites-v2.json"
// (an array of {"id","title","url"}, all three required).
#pragma once

#include "platform/Url.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

inline constexpr const char* favoritesFileName = "favorites-v2.json";
// The largest "favorites-v2.json" read: favorites are tiles a person picks
// by hand (an import adds at most a dozen), each an id, a title and an
// address; a thousand at 4 KiB each is far more than anyone keeps. A larger
// file is moved aside unread.
inline constexpr uint64_t maximumFavoritesFileBytes = uint64_t(1000) * 4096;

struct Favorite {
    Uuid id { Uuid::random() };
    std::string title;
    Url url;

    friend bool operator==(const Favorite& a, const Favorite& b)
    {
        return a.id == b.id && a.title == b.title && a.url == b.url;
    }
};

std::optional<std::string> encodeJSON(const std::vector<Favorite>& favorites);
// None when the text is not an array of valid favorites (one bad record
// rejects the whole file).
std::optional<std::vector<Favorite>> decodeFavorites(std::string_view text);

}

template<>
struct std::hash<vantrel::Favorite> {
    size_t operator()(const vantrel::Favorite& favorite) const noexcept
    {
        size_t hash = std::hash<vantrel::Uuid>()(favorite.id);
        hash = hash * 31 + std::hash<std::string>()(favorite.title);
        return hash * 31 + std::hash<std::string>()(favorite.url.absoluteString());
    }
};
