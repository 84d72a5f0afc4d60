/*
 * Picks the noun's form by the count, looks it up, then fills in the number.
 */
#include "platform/CountedText.h"

#include "platform/Localize.h"

namespace vantrel {

bool takesFrenchPlural(int64_t count)
{
    return count >= 2 || count <= -2;
}

std::string countedL(int64_t count, const char* singular, const char* plural)
{
    std::string text = L(takesFrenchPlural(count) ? plural : singular);
    std::string number = std::to_string(count);
    // The search resumes after the inserted digits, so each "%d" is replaced once.
    for (size_t at = text.find("%d"); at != std::string::npos; at = text.find("%d", at + number.size()))
        text.replace(at, 2, number);
    return text;
}

}
