/*
 * Counts the nesting of a JSON text before parsing it, so that text nested too deeply never
 * reaches the parser; that and bad syntax both give none.
 */
#include "updates/BoundedJson.h"

#include "platform/JsonNesting.h"

namespace vantrel {

namespace {

bool nestingWithin(std::string_view text, int maximumDepth)
{
    // A negative depth becomes 0; cast directly, -1 would turn into a huge limit.
    size_t limit = maximumDepth > 0 ? static_cast<size_t>(maximumDepth) : 0;
    return jsonNesting(text, limit) <= limit;
}

}

std::optional<nlohmann::json> parseBoundedJSON(std::string_view text, int maximumDepth)
{
    if (!nestingWithin(text, maximumDepth))
        return std::nullopt;
    // The last argument turns exceptions off, so bad syntax comes back as a discarded value.
    auto parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

}
