// The legal text as a list of sections that open one at a time, read from the
// Markdown resources "Legal.md" (French) and "Legal-en.md" (English) by the
// shared parser (shell/LegalSections.h); bold runs ("**…**") are drawn bold;
// every other line shows as written. The sections are read once per process and shared
// by every reader (the terms gate, the onboarding's privacy step).
#pragma once

#include "shell/LegalSections.h"

#include <gtkmm/scrolledwindow.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Gtk {
class Box;
class Button;
}

namespace vantrel {

class TermsReader : public Gtk::ScrolledWindow {
public:
    using Section = LegalSection;

    // The second section starts open (when there is one), unless the
    // creator names another one or none.
    TermsReader();
    explicit TermsReader(std::optional<size_t> initialOpen);
    // A reader over given sections (tests, previews).
    explicit TermsReader(std::vector<Section> sections, std::optional<size_t> initialOpen = 1);

    // "Legal-en" for a localisation beginning with "en", else "Legal".
    static std::string resourceName(const std::string& localization);
    // Splits the text into sections; text before the first heading, blank
    // lines and everything of Markdown but the two forms are left as is.
    static std::vector<Section> parseSections(std::string_view text);
    // The sections of the legal text for `localization` from the resources
    // folder `folder` ("legal" of the program's resources when empty); the
    // French text when the language has none; empty when no text can be read
    // as UTF-8.
    static std::vector<Section> loadSections(const std::string& localization, const std::string& folder = {});
    // The sections for the preferred localisation, read on first use.
    static const std::vector<Section>& sections();
    // A body line as Pango markup: the text escaped, "**" pairs made bold.
    static std::string lineMarkup(const std::string& text);

    std::optional<size_t> openSection() const { return m_open; }
    // A click on a section's header: closes it when open, else opens it and
    // closes the other.
    void toggle(size_t index);
    size_t sectionCount() const { return m_sections.size(); }
    Gtk::Button& header(size_t index) { return *m_headers.at(index); }

private:
    void build();
    void showOpen();

    std::vector<Section> m_sections;
    std::optional<size_t> m_open;
    std::vector<Gtk::Button*> m_headers;
    std::vector<Gtk::Widget*> m_bodies;
    std::vector<Gtk::Widget*> m_chevrons;
};

}
