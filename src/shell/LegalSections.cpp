/*
 * Finds the legal text for a language, splits it into titled sections and turns single lines into
 * Pango markup. legalSections passes the preferred localisation to loadLegalSections, which reads
 * and validates the file before parseLegalSections cuts it up. Bold marks stay in the stored lines
 * until legalLineMarkup is called on them.
 */
#include "shell/LegalSections.h"

#include "platform/FileSystem.h"
#include "platform/Resources.h"
#include "storage/AppHelpers.h"

#include <glib.h>
#include <glibmm/markup.h>

namespace vantrel {

namespace {

bool isBlank(std::string_view line)
{
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

}

std::string legalResourceName(const std::string& localization)
{
    return localization.rfind("en", 0) == 0 ? "Legal-en" : "Legal";
}

std::vector<LegalSection> parseLegalSections(std::string_view text)
{
    std::vector<LegalSection> sections;
    size_t start = 0;
    // The comparison includes the end itself: after a final newline, start equals the size, and
    // the last pass sees an empty line that is dropped as blank.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // A file saved on Windows shows no stray carriage return.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!isBlank(line)) {
            // The space belongs to the test, so "### x" is no heading and joins the current
            // section.
            if (line.rfind("## ", 0) == 0)
                sections.push_back(LegalSection { std::string(line.substr(3)), {} });
            else if (!sections.empty())
                sections.back().lines.emplace_back(line);
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return sections;
}

std::vector<LegalSection> loadLegalSections(const std::string& localization, const std::string& folder)
{
    std::string base = folder.empty() ? joinPath(Resources::directory(), "legal") : folder;
    // The legal texts are tens of kilobytes; the limit keeps a damaged
    // install from being read whole.
    constexpr uint64_t largestLegalText = 4 * 1024 * 1024;
    std::optional<std::string> text = readRegularFile(joinPath(base, legalResourceName(localization) + ".md"), largestLegalText);
    // Only a failed read falls back to this file; a text that was read but is not valid UTF-8
    // gives an empty list.
    if (!text)
        text = readRegularFile(joinPath(base, "Legal.md"), largestLegalText);
    if (!text || !g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr))
        return {};
    return parseLegalSections(*text);
}

std::vector<LegalSection> legalSections()
{
    return loadLegalSections(preferredLocalization());
}

std::string legalLineMarkup(const std::string& text)
{
    // Bold only for balanced pairs: a lone "**" stays as written.
    std::vector<size_t> marks;
    // In "a **b** c" the marks are at 2 and 5, giving "a <b>b</b> c". Stepping by two keeps "***"
    // from counting as two marks.
    for (size_t at = text.find("**"); at != std::string::npos; at = text.find("**", at + 2))
        marks.push_back(at);
    if (marks.size() % 2 == 1)
        marks.pop_back();
    std::string markup;
    size_t from = 0;
    for (size_t index = 0; index < marks.size(); ++index) {
        // Each piece is escaped on its own, so the tags added between the pieces survive.
        markup += Glib::Markup::escape_text(text.substr(from, marks[index] - from));
        markup += index % 2 == 0 ? "<b>" : "</b>";
        from = marks[index] + 2;
    }
    markup += Glib::Markup::escape_text(text.substr(from));
    return markup;
}

}
