// The six sites the simple home suggests while there is no favourite, in
// their order: a label, the public home page's address and a symbol.
#pragma once

#include <vector>

namespace vantrel {

struct SimpleSuggestion {
    const char* label;
    const char* address;
    const char* symbol;
};

const std::vector<SimpleSuggestion>& simpleSuggestions();

}
