// The quit the person asks for ("Quitter Vantrel", Ctrl+Q): every change is
// written first; when the disk refuses some of them, the person is told in
// their own words what would be lost (their bookmarks, their history, their
// open tabs) and chooses to free some room and try again, or to quit all
// the same. Closing the question, or Escape, keeps the program running.
#pragma once

#include <functional>
#include <memory>

namespace Gtk {
class Application;
class MessageDialog;
}

namespace vantrel {

class QuitQuestion {
public:
    // `saveEverything` writes every change and waits for the disk;
    // `quit` ends the program.
    QuitQuestion(Gtk::Application& application, std::function<void()> saveEverything, std::function<void()> quit);
    ~QuitQuestion();

    QuitQuestion(const QuitQuestion&) = delete;
    QuitQuestion& operator=(const QuitQuestion&) = delete;

    // Saves, then quits or asks. Asked again while the question shows, it
    // brings the question forward.
    void ask();

private:
    // Saves and quits when nothing waits; answers whether it quit.
    bool saveAndQuit();
    void showQuestion();
    void answered(int response);
    void closeQuestion();

    Gtk::Application& m_application;
    std::function<void()> m_saveEverything;
    std::function<void()> m_quit;
    Gtk::MessageDialog* m_dialog { nullptr };
};

}
