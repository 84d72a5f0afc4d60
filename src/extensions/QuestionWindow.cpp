/*
 * Builds a modal window with a question, an optional body and two buttons, and turns the ways it
 * can end into one call of the caller's function. The buttons and the close request go through
 * respond, which takes m_answer out, tells the subclass by answered() and posts the call to the
 * main queue. The destructor covers a window that goes without any of these. m_answer is thus also
 * the mark that no answer was given yet.
 */
#include "extensions/QuestionWindow.h"

#include "design/Accessibility.h"
#include "design/ActiveWindow.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "platform/MainQueue.h"

#include <giomm/application.h>
#include <gtkmm/application.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>

namespace vantrel {

QuestionWindow::QuestionWindow(const Wording& wording, std::function<void(bool accepted)> answer)
    : m_answer(std::move(answer))
{
    add_css_class("vn-permission-prompt");
    set_title(wording.windowTitle);
    set_modal(true);
    set_resizable(false);
    set_default_size(wording.width, -1);

    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    content->add_css_class("vn-permission-content");
    m_title = Gtk::make_managed<Gtk::Label>(wording.question);
    m_title->add_css_class("vn-permission-title");
    m_title->set_wrap(true);
    m_title->set_xalign(0);
    if (wording.symbol.empty()) {
        content->append(*m_title);
    } else {
        auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
        auto* symbol = Gtk::make_managed<SymbolImage>(wording.symbol, 20);
        symbol->add_css_class("vn-permission-symbol");
        heading->append(*symbol);
        heading->append(*m_title);
        content->append(*heading);
    }
    m_body = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    // Shown once something is put in it.
    m_body->set_visible(false);
    content->append(*m_body);

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    buttons->set_halign(Gtk::Align::END);
    buttons->set_margin_top(6);
    m_cancel = Gtk::make_managed<Gtk::Button>(L("Annuler"));
    m_accept = Gtk::make_managed<Gtk::Button>(wording.goAhead);
    m_accept->add_css_class(wording.tone == Tone::destructive ? "destructive-action" : "suggested-action");
    setAccessibleName(*m_cancel, L("Annuler"));
    setAccessibleName(*m_accept, wording.goAhead);
    buttons->append(*m_cancel);
    buttons->append(*m_accept);
    content->append(*buttons);
    set_child(*content);

    // The answer is given before close(), which raises the close request below: its respond(false)
    // then finds m_answer empty and does nothing. In the other order, accepting would count as a
    // no.
    m_cancel->signal_clicked().connect([this] {
        respond(false);
        close();
    });
    m_accept->signal_clicked().connect([this] {
        respond(true);
        close();
    });
    // Connected ahead of GTK's own handler; returning false lets that handler run and the window
    // close.
    signal_close_request().connect([this] {
        respond(false);
        return false;
    }, false);
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect([this](guint key, guint, Gdk::ModifierType) {
        if (key != GDK_KEY_Escape)
            return false;
        // No respond here: the close request that follows answers no.
        close();
        return true;
    }, false);
    add_controller(keys);
    // The careful answer has the focus: Return alone does nothing rash.
    m_cancel->grab_focus();
}

QuestionWindow::~QuestionWindow()
{
    // Posted rather than called, and holding the function itself, so nothing in it refers to the
    // window being destroyed.
    if (m_answer) {
        auto answer = std::move(m_answer);
        MainQueue::post([answer] { answer(false); });
    }
}

Gtk::Label& QuestionWindow::addLine(const std::string& text)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_wrap(true);
    // A long address without spaces may break inside a word instead of widening the window.
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_max_width_chars(52);
    label->set_xalign(0);
    body().append(*label);
    return *label;
}

// Asking for the box shows it, so call this when there is something to put in it.
Gtk::Box& QuestionWindow::body()
{
    m_body->set_visible(true);
    return *m_body;
}

void QuestionWindow::respond(bool accepted)
{
    if (!m_answer)
        return;
    auto answer = std::move(m_answer);
    // A moved-from std::function has no specified content; the explicit null is what makes a
    // second respond return early.
    m_answer = nullptr;
    answered();
    // The window goes first; what the answer starts goes on from the main
    // loop.
    MainQueue::post([answer, accepted] { answer(accepted); });
}

void QuestionWindow::placeAndShow(QuestionWindow& question, Gtk::Window* parent)
{
    if (auto application = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default())) {
        // Looked up before the question joins the application, so it cannot be picked as its own
        // parent. A parent given by the caller is kept.
        if (!parent)
            parent = activeWindowOf(*application);
        application->add_window(question);
    }
    // Also reached when the application gave no active window.
    if (!parent) {
        // Without an application (tests), the most recent window of the
        // program.
        for (auto* window : Gtk::Window::list_toplevels()) {
            if (window != &question && window->get_visible())
                parent = window;
        }
    }
    if (parent) {
        question.set_transient_for(*parent);
        // If the parent is destroyed first, the question goes with it and its destructor answers
        // no.
        question.set_destroy_with_parent(true);
        question.add_css_class(parent->has_css_class("vn-dark") ? "vn-dark" : "vn-light");
    } else {
        question.add_css_class("vn-light");
    }
    question.present();
}

}
