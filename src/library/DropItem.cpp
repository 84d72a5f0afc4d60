/*
 * Finds an item's local path by testing which alternative its variant holds; texts and links give
 * none.
 */
#include "library/DropItem.h"

namespace vantrel {

std::optional<std::string> DropItem::filePath() const
{
    if (const auto* image = std::get_if<Image>(&kind))
        return image->url.filePath();
    if (const auto* file = std::get_if<File>(&kind))
        return file->url.filePath();
    return std::nullopt;
}

}
