#include "browser/Favorite.h"

#include "storage/Json.h"

namespace vantrel {

std::optional<std::string> encodeJSON(const std::vector<Favorite>& favorites)
{
    JsonWriter writer(64 + favorites.size() * 128);
    writer.beginArray();
    for (const auto& favorite : favorites) {
        writer.beginObject();
        writer.field("id", favorite.id);
        writer.field("title", favorite.title);
        writer.field("url", favorite.url);
        writer.endObject();
    }
    writer.endArray();
    return std::move(writer).result();
}

std::optional<std::vector<Favorite>> decodeFavorites(std::string_view text)
{
    auto tree = parseJSON(text);
    if (!tree || !tree->is_array())
        return std::nullopt;
    try {
        std::vector<Favorite> favorites;
        favorites.reserve(tree->size());
        for (const auto& element : *tree) {
            favorites.push_back(Favorite {
                JsonRead::requireUuid(element, "id"),
                JsonRead::requireString(element, "title"),
                JsonRead::requireUrl(element, "url"),
            });
        }
        return favorites;
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

}
