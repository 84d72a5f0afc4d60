// The card "Un souci ?": prepares a problem report by e-mail (the versions,
// the machine and the end of the session journal, read over by the person
// before they send it) and shows the journal file. The legal pane shows it.
#pragma once

#include <gtkmm/box.h>

#include <functional>

namespace Gtk {
class Button;
}

namespace vantrel {

class ProblemReportCard : public Gtk::Box {
public:
    // The two actions (the problem report and the journal of this program
    // unless a test gives others).
    ProblemReportCard(std::function<void()> report = {}, std::function<void()> showJournal = {});

    Gtk::Button& writeButton() { return *m_write; }
    Gtk::Button& showJournalButton() { return *m_show; }

private:
    Gtk::Button* m_write { nullptr };
    Gtk::Button* m_show { nullptr };
};

}
