// Counted French nouns: "1 signet", "2 signets". French takes the singular
// for 0 and 1 and the plural from 2 on; every count shown to the person goes
// through here so that the noun and its adjectives agree with the number.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

// Whether French writes the plural for `count` (|count| of 2 or more).
bool takesFrenchPlural(int64_t count);

// The count and its noun: `singular` or `plural` is a French text holding
// "%d" where the number goes ("%d signet", "%d signets"), looked up before
// the number is put in. The number is written in full, without separators.
std::string countedL(int64_t count, const char* singular, const char* plural);

}
