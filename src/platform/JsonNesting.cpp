/*
 * Scans the text once, counting open brackets outside strings and remembering the highest count.
 */
#include "platform/JsonNesting.h"

namespace vantrel {

size_t jsonNesting(std::string_view json, size_t limit)
{
    size_t depth = 0;
    size_t deepest = 0;
    bool inString = false;
    for (size_t index = 0; index < json.size(); ++index) {
        char c = json[index];
        if (inString) {
            // Skips the escaped character, so an escaped quote does not end the string.
            if (c == '\\')
                ++index;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > deepest) {
                deepest = depth;
                // With a limit of 2, "[[[" returns 3 here.
                if (deepest > limit)
                    return deepest;
            }
            break;
        case ']':
        case '}':
            // A stray closer is ignored; the unsigned depth would wrap.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return deepest;
}

}
