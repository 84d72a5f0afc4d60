// Strong passwords for sign-up forms, drawn from the system's secure random
// source.
#pragma once

#include <string>

namespace vantrel {

// Three groups of six characters joined by "-" (20 characters), from letters
// and digits without look-alikes ("l", "I", "O", "0", "1"); the sixth
// character is an upper-case letter and the fifteenth a digit. Empty only
// when the system offers no secure random source.
std::string generatePassword();

}
