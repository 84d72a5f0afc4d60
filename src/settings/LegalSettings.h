// The legal pane: the problem-report card, three tiles that sum up the
// privacy promise, and the program's legal text in the interface's language,
// one card per section. The text is read each time the pane is built; a
// missing or unreadable file leaves the card and the tiles alone.
#pragma once

#include "shell/LegalSections.h"

#include <gtkmm/box.h>

#include <vector>

namespace vantrel {

class ProblemReportCard;
class SettingsCard;

class LegalSettings : public Gtk::Box {
public:
    // Over the sections of the preferred localisation.
    LegalSettings();
    LegalSettings(std::vector<LegalSection> sections, ProblemReportCard* problemReportCard = nullptr);

    ProblemReportCard& problemReportCard() { return *m_problemReport; }
    const std::vector<SettingsCard*>& sectionCards() const { return m_sectionCards; }

    // One line of a section: a bullet and the text after "- ", or the whole
    // line without a bullet.
    struct Line {
        bool bullet { false };
        std::string text;
        friend bool operator==(const Line&, const Line&) = default;
    };
    static Line lineOf(const std::string& line);

private:
    ProblemReportCard* m_problemReport { nullptr };
    std::vector<SettingsCard*> m_sectionCards;
};

}
