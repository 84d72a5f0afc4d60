// Inline Markdown (strong, emphasis, code, strike-through, links) as Pango
// markup. Everything else of the text is escaped, so a "<b>" or an "&"
// written by a model or a page shows as those characters. Block syntax
// (headings, lists) is left as written; line breaks and spaces are kept.
// A marker without its closing partner stays as written.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// What a link "[text](address)" becomes: its text underlined, or, for the
// web form, a Pango link ("<a href>") when the address is http or https
// (any other scheme, "javascript:" or "file:" among them, stays underlined
// text that nothing can open).
enum class MarkdownLinks { underlined, web };

std::string inlineMarkdownToPango(std::string_view text, MarkdownLinks links = MarkdownLinks::underlined);

// Whether `address` is an absolute http or https address (scheme in any
// case), the only links the program lets a reader follow from model text.
bool isWebLinkAddress(std::string_view address);

// The text with Pango's markup characters escaped.
std::string escapePangoMarkup(std::string_view text);

}
