// A two-button question put to the person over the window they are using:
// a title ("Ajouter « X » ?", "Supprimer « X » ?", "Ouvrir « X » ?"), what
// the caller adds below it, then "Annuler" and the button that goes ahead.
// Modal; closing it, Escape or "Annuler" is a no, and "Annuler" has the
// focus so that Return alone never says yes. It answers exactly once, from
// the main loop after the window went; destroyed unanswered, it answers no.
#pragma once

#include <gtkmm/window.h>

#include <functional>
#include <string>

namespace Gtk {
class Box;
class Button;
class Label;
}

namespace vantrel {

class QuestionWindow : public Gtk::Window {
public:
    // How the button that goes ahead looks: adding or allowing, or removing.
    enum class Tone { suggested, destructive };

    struct Wording {
        std::string windowTitle;
        std::string question;
        std::string goAhead;
        Tone tone { Tone::suggested };
        // A symbol name before the question, or none.
        std::string symbol {};
        int width { 420 };
    };

    QuestionWindow(const Wording& wording, std::function<void(bool accepted)> answer);
    ~QuestionWindow() override;

    // Puts a managed question over the application's active window (else the
    // newest visible window, else on its own) and shows it.
    static void placeAndShow(QuestionWindow& question, Gtk::Window* parent = nullptr);

    // Adds a line of text between the question and the buttons.
    Gtk::Label& addLine(const std::string& text);
    Gtk::Box& body();

    Gtk::Label& titleLabel() { return *m_title; }
    Gtk::Button& acceptButton() { return *m_accept; }
    Gtk::Button& cancelButton() { return *m_cancel; }

protected:
    // Called once, when the person answered (not when destroyed unanswered).
    virtual void answered() { }

private:
    void respond(bool accepted);

    std::function<void(bool)> m_answer;
    Gtk::Box* m_body { nullptr };
    Gtk::Label* m_title { nullptr };
    Gtk::Button* m_accept { nullptr };
    Gtk::Button* m_cancel { nullptr };
};

}
