#include "browser/Favorite.h"

#include "storage/Json.h"
#include "storage/JsonCursor.h"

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
    try {
        JsonCursor in(text);
        std::vector<Favorite> favorites;
        in.forEachElement([&] {
            // One with an address past any length a page can have goes alone.
            auto favorite = in.readRecord([&] {
                Favorite favorite;
                unsigned seen = 0;
                in.forEachMember([&](std::string_view key) {
                    if (key == "id") {
                        favorite.id = in.readUuid();
                        seen |= 1;
                    } else if (key == "title") {
                        favorite.title = in.readText(StoredLimits::title);
                        seen |= 2;
                    } else if (key == "url") {
                        favorite.url = in.readUrl();
                        seen |= 4;
                    } else {
                        in.skipValue();
                    }
                });
                if (seen != 7)
                    JsonCursor::fail("a required key is missing");
                return favorite;
            });
            if (favorite)
                favorites.push_back(std::move(*favorite));
        });
        in.finish();
        return favorites;
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

}
