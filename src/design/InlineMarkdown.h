// Inline Markdown (strong, emphasis, code, strike-through, links) as Pango
// markup. Everything else of the text is escaped, so a "<b>" or an "&"
// written by a model or a page shows as those characters. Block syntax
// (headings, lists) is left as written; line breaks and spaces are kept.
// A marker without its closing partner stays as written.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

std::string inlineMarkdownToPango(std::string_view text);

// The text with Pango's markup characters escaped.
std::string escapePangoMarkup(std::string_view text);

}
