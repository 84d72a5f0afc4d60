// The program's legal text, read from the Markdown resources "Legal.md"
// (French) and "Legal-en.md" (English) as a list of sections. Only two forms
// mean something: "## " at the very start of a line opens a section, and a
// line starting with "- " is a bullet item (the views draw it); every other
// line belongs to the current section as written, bold runs ("**…**")
// aside. One parser for every
// reader of the text (the terms gate, the legal pane of the settings).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct LegalSection {
    std::string title;
    std::vector<std::string> lines;
    friend bool operator==(const LegalSection&, const LegalSection&) = default;
};

// "Legal-en" for a localisation beginning with "en", else "Legal".
std::string legalResourceName(const std::string& localization);

// Splits the text into sections, in file order. Blank lines (spaces and tabs
// only) and lines before the first heading are dropped; a line's leading
// spaces are kept; the carriage return of a Windows line end is dropped.
std::vector<LegalSection> parseLegalSections(std::string_view text);

// The sections of the text for `localization` from the resources folder
// `folder` ("legal" of the program's resources when empty); the French text
// when that language has none; empty when no text can be read as UTF-8.
std::vector<LegalSection> loadLegalSections(const std::string& localization, const std::string& folder = {});

// The sections for the program's preferred localisation, read now.
std::vector<LegalSection> legalSections();

// A line as Pango markup: the text escaped, each balanced "**" pair drawn
// bold (the one inline form the texts use); everything else as written.
std::string legalLineMarkup(const std::string& text);

}
