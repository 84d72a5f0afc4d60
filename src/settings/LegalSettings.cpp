/*
 * Builds the pane once, from top to bottom, in the constructor: the report card, the tiles, then a
 * card for each section with a row for each of its lines. The default constructor fetches the
 * sections and delegates to the other one, which takes them from its caller. Each raw line goes
 * through lineOf, which splits off the bullet, and then through legalLineMarkup, whose markup the
 * label shows. The widgets are managed, so the widget tree owns them and the members are plain
 * pointers into it.
 */
#include "settings/LegalSettings.h"

#include "design/Fonts.h"
#include "design/Typography.h"
#include "settings/BigStat.h"
#include "settings/ProblemReportCard.h"
#include "settings/SettingsCard.h"

#include <gtkmm/label.h>

namespace vantrel {

LegalSettings::LegalSettings()
    : LegalSettings(legalSections())
{
}

LegalSettings::LegalSettings(std::vector<LegalSection> sections, ProblemReportCard* problemReportCard)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 14)
{
    add_css_class("vn-legal-settings");
    set_hexpand(true);

    // A card passed in is appended as it is, so it must not have a parent yet; without one, a
    // default card is made. Either way the pointer is set before problemReportCard() can
    // dereference it.
    m_problemReport = problemReportCard ? problemReportCard : Gtk::make_managed<ProblemReportCard>();
    append(*m_problemReport);

    auto* promise = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    promise->set_homogeneous(true);
    promise->append(*Gtk::make_managed<BigStat>("0", "donnée collectée", "eye.slash.fill", "green"));
    promise->append(*Gtk::make_managed<BigStat>("0", "outil de mesure", "chart.bar.xaxis", "blue"));
    promise->append(*Gtk::make_managed<BigStat>("100 %", "sur votre ordinateur", "laptopcomputer", "purple"));
    append(*promise);

    for (const auto& section : sections) {
        auto* card = Gtk::make_managed<SettingsCard>(section.title, "doc.text");
        card->add_css_class("vn-legal-section");
        for (const auto& text : section.lines) {
            // "- Texte" gives a row of two labels, the bullet and "Texte"; "Texte" gives a row
            // with the text label alone, starting at the left edge.
            Line line = lineOf(text);
            auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
            row->set_valign(Gtk::Align::START);
            if (line.bullet) {
                auto* bullet = Gtk::make_managed<Gtk::Label>("•");
                bullet->add_css_class("vn-secondary");
                // Keeps the bullet level with the first line when the text beside it wraps.
                bullet->set_valign(Gtk::Align::START);
                applyFont(*bullet, uiFontName(FontWeight::regular), 12.5);
                row->append(*bullet);
            }
            // Shown as written, not translated; only the bold runs the
            // terms gate draws bold are drawn bold here too.
            auto* label = Gtk::make_managed<Gtk::Label>();
            setMarkupInFont(*label, legalLineMarkup(line.text), uiFontName(FontWeight::regular), 12.5);
            label->add_css_class("vn-legal-line");
            label->set_xalign(0);
            label->set_wrap(true);
            label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
            // A natural width of one character stops a long paragraph from asking for its whole
            // length on one line. The label then expands into the width the row has left and wraps
            // there.
            label->set_max_width_chars(1);
            label->set_hexpand(true);
            label->set_selectable(true);
            row->append(*label);
            card->add(*row);
        }
        // Filled in the order of the sections, so the card at index i shows the section at index
        // i.
        m_sectionCards.push_back(card);
        append(*card);
    }
}

LegalSettings::Line LegalSettings::lineOf(const std::string& line)
{
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // "- a" gives a bullet and "a", "- " gives a bullet and an empty text, while "-a" and " - a"
    // come back whole without a bullet.
    if (line.rfind("- ", 0) == 0)
        return { true, line.substr(2) };
    return { false, line };
}

}
