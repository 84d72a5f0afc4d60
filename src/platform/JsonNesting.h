// How deep the arrays and objects of a JSON text go, read before the text is
// handed to a parser whose recursion a hostile file could exhaust.
#pragma once

#include <cstddef>
#include <string_view>

namespace vantrel {

// The greatest nesting of arrays and objects in a JSON text (strings
// skipped); stops counting once past `limit`.
size_t jsonNesting(std::string_view json, size_t limit);

}
