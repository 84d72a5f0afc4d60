// What a model answers, as the agents read it: the inline Markdown of an
// answer becomes Pango markup that always parses, never carries a tag the
// text wrote itself and links only web addresses, and the tab organiser's
// groups only name candidates in range, each in one group, at least two to a
// group.
#include "FuzzSupport.h"
#include "agents/TabOrganizer.h"
#include "design/InlineMarkdown.h"

#include <pango/pango.h>

#include <set>

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text = fuzz::text(data, size);
    if (fuzz::isValidUtf8(text) && text.find('\0') == std::string_view::npos) {
        std::string markup = inlineMarkdownToPango(text);
        fuzz::check(pango_parse_markup(markup.c_str(), -1, 0, nullptr, nullptr, nullptr, nullptr), "the markup of an answer does not parse");
        // The thread page's form: every link it makes leads to a web address.
        std::string linked = inlineMarkdownToPango(text, MarkdownLinks::web);
        for (size_t at = linked.find("<a href=\""); at != std::string::npos; at = linked.find("<a href=\"", at + 1)) {
            std::string_view rest = std::string_view(linked).substr(at + 9);
            fuzz::check(isWebLinkAddress(rest.substr(0, rest.find('"'))), "a link of an answer leads elsewhere than the web");
        }
        std::string escaped = escapePangoMarkup(text);
        char* plain = nullptr;
        fuzz::check(pango_parse_markup(escaped.c_str(), -1, 0, nullptr, &plain, nullptr, nullptr), "an escaped text does not parse");
        fuzz::check(plain && text == plain, "an escaped text does not read back as itself");
        g_free(plain);
    }

    for (size_t count : { 0, 3, 12 }) {
        std::set<size_t> used;
        for (const auto& group : modelGroups(text, count)) {
            fuzz::check(group.indices.size() >= 2, "a group of fewer than two tabs");
            std::set<size_t> own;
            for (size_t index : group.indices) {
                fuzz::check(index < count, "an index out of range");
                fuzz::check(!used.count(index), "an index in two groups");
                own.insert(index);
            }
            used.insert(own.begin(), own.end());
        }
    }
    return 0;
}
