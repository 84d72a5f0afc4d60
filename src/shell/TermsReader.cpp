/*
 * Shows the legal text as a list of cards whose bodies unfold one at a time. The sections are
 * loaded and parsed by shared helpers, then build creates every header and body up front. Clicking
 * a header calls toggle, which changes the open index, and showOpen brings visibility, chevrons
 * and accessible states in line with it.
 */
#include "shell/TermsReader.h"

#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "platform/FileSystem.h"
#include "platform/Localize.h"
#include "platform/Resources.h"
#include "storage/AppHelpers.h"

#include <glib.h>
#include <glibmm/markup.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace vantrel {

namespace {

// Takes Pango markup, not plain text, so callers pass lines through lineMarkup first.
Gtk::Label* bodyLabel(const std::string& markup)
{
    auto* label = Gtk::make_managed<Gtk::Label>();
    setMarkupInFont(*label, markup, uiFontName(FontWeight::regular), 12.5);
    label->set_wrap(true);
    // Breaks inside a word when it is too long for a line, so it can't force the label wider.
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_xalign(0);
    label->set_hexpand(true);
    // Keeps the natural width tiny so that long lines don't widen the reader; the label expands to
    // the width it is given and wraps there.
    label->set_max_width_chars(1);
    label->set_selectable(true);
    return label;
}

}

TermsReader::TermsReader()
    : TermsReader(sections())
{
}

TermsReader::TermsReader(std::optional<size_t> initialOpen)
    : TermsReader(sections(), initialOpen)
{
}

TermsReader::TermsReader(std::vector<Section> sections, std::optional<size_t> initialOpen)
    : m_sections(std::move(sections))
    , m_open(initialOpen)
{
    add_css_class("vn-terms-reader");
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    set_overlay_scrolling(true);
    // Keeps m_open either empty or a valid index: with three sections, 2 stays and 3 is dropped,
    // leaving everything closed.
    if (m_open && *m_open >= m_sections.size())
        m_open.reset();
    build();
}

std::string TermsReader::resourceName(const std::string& localization)
{
    return legalResourceName(localization);
}

std::vector<TermsReader::Section> TermsReader::parseSections(std::string_view text)
{
    return parseLegalSections(text);
}

std::vector<TermsReader::Section> TermsReader::loadSections(const std::string& localization, const std::string& folder)
{
    return loadLegalSections(localization, folder);
}

const std::vector<TermsReader::Section>& TermsReader::sections()
{
    // Loaded on first use and kept for the life of the process, so a later change of the preferred
    // language doesn't reload it. Each reader built from it gets its own copy.
    static const std::vector<Section> sections = loadSections(preferredLocalization());
    return sections;
}

std::string TermsReader::lineMarkup(const std::string& text)
{
    return legalLineMarkup(text);
}

void TermsReader::build()
{
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    for (size_t index = 0; index < m_sections.size(); ++index) {
        const auto& section = m_sections[index];
        auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
        card->add_css_class("vn-terms-card");

        auto* header = Gtk::make_managed<Gtk::Button>();
        header->add_css_class("flat");
        header->add_css_class("vn-terms-header");
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        auto* doc = Gtk::make_managed<SymbolImage>("doc.text", 12, FontWeight::semibold);
        doc->setColorOpacity(0.7);
        doc->set_valign(Gtk::Align::CENTER);
        row->append(*doc);
        std::string title = L(section.title);
        auto* titleLabel = Gtk::make_managed<Gtk::Label>(title);
        applyFont(*titleLabel, uiFontName(FontWeight::semibold), 13.5);
        titleLabel->set_xalign(0);
        titleLabel->set_hexpand(true);
        titleLabel->set_wrap(true);
        titleLabel->set_max_width_chars(1);
        row->append(*titleLabel);
        auto* chevron = Gtk::make_managed<SymbolImage>("chevron.down", 11, FontWeight::bold);
        chevron->setColorOpacity(0.5);
        chevron->set_valign(Gtk::Align::CENTER);
        row->append(*chevron);
        header->set_child(*row);
        setAccessibleName(*header, title);
        // The index is captured by value, as the loop variable is gone by the time of a click.
        header->signal_clicked().connect([this, index] { toggle(index); });
        card->append(*header);

        auto* body = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
        body->add_css_class("vn-terms-body");
        for (const auto& line : section.lines) {
            auto* lineRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
            // Tests only the start of the line: "- Texte" becomes a bullet followed by "Texte",
            // while a dash further on is left in the text.
            if (line.rfind("- ", 0) == 0) {
                auto* bullet = Gtk::make_managed<Gtk::Label>("•");
                applyFont(*bullet, uiFontName(FontWeight::regular), 12.5);
                bullet->add_css_class("vn-terms-bullet");
                // Holds the bullet beside the first line when the text wraps.
                bullet->set_valign(Gtk::Align::START);
                lineRow->append(*bullet);
                lineRow->append(*bodyLabel(lineMarkup(line.substr(2))));
            } else {
                lineRow->append(*bodyLabel(lineMarkup(line)));
            }
            body->append(*lineRow);
        }
        card->append(*body);
        // The three lists grow together, so one index names the same section in each of them and
        // in m_sections; showOpen relies on this.
        m_headers.push_back(header);
        m_bodies.push_back(body);
        m_chevrons.push_back(chevron);
        list->append(*card);
    }
    set_child(*list);
    // Comes last because it works on the lists filled above.
    showOpen();
}

void TermsReader::toggle(size_t index)
{
    if (index >= m_sections.size())
        return;
    // An empty m_open equals no index, so the first click opens. With section 1 open, toggling 1
    // closes it and toggling 2 moves the opening there.
    if (m_open == index)
        m_open.reset();
    else
        m_open = index;
    showOpen();
}

void TermsReader::showOpen()
{
    for (size_t index = 0; index < m_bodies.size(); ++index) {
        bool open = m_open == index;
        m_bodies[index]->set_visible(open);
        // The cast holds because build puts only SymbolImage objects in this list; any other
        // widget added there would make it undefined.
        static_cast<SymbolImage*>(m_chevrons[index])->setSymbolName(open ? "chevron.up" : "chevron.down");
        // Lets a screen reader announce whether the header's section is unfolded; -1 ends the
        // argument list.
        gtk_accessible_update_state(GTK_ACCESSIBLE(m_headers[index]->gobj()), GTK_ACCESSIBLE_STATE_EXPANDED, open ? TRUE : FALSE, -1);
    }
}

}
