// The version rules of the updater: dotted numbers compared piece by piece,
// build numbers, and the major version of a release.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vantrel {

// The numbers of a version text split at ".", empty pieces dropped; a piece
// that is not a decimal number counts as 0 ("3-beta" is 0).
std::vector<int64_t> versionNumbers(std::string_view version);

// Whether `candidate` is a newer version than `current`: the first position
// where the numbers differ decides, a missing position counting as 0; equal
// versions ("1.2" and "1.2.0") are not newer.
bool isNewerVersion(std::string_view candidate, std::string_view current);

// The first number of a version ("0" when there is none); a piece that is
// not a decimal integer with an optional sign counts as 0.
int64_t majorVersion(std::string_view version);

// A build number written as text: a decimal integer with an optional "+" or
// "-"; 1 when it is not one.
int64_t parseBuildNumber(std::string_view text);

}
