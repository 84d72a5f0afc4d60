/*
 * Saves all changes before quitting and, when some still wait in KeptSaves, shows a dialog that
 * offers to retry or quit anyway. ask() starts this path and answered() ends it or leaves the
 * dialog open. A non-null m_dialog means the question is showing.
 */
#include "shell/QuitQuestion.h"

#include "browser/SaveFailureNotice.h"
#include "design/ActiveWindow.h"
#include "platform/KeptSaves.h"
#include "platform/Localize.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/messagedialog.h>

namespace vantrel {

namespace {

// Positive values keep the buttons apart from the toolkit's own responses, which are negative,
// such as the one sent when the dialog is closed.
constexpr int retryResponse = 1;
constexpr int quitResponse = 2;

}

QuitQuestion::QuitQuestion(Gtk::Application& application, std::function<void()> saveEverything, std::function<void()> quit)
    : m_application(application)
    , m_saveEverything(std::move(saveEverything))
    , m_quit(std::move(quit))
{
}

QuitQuestion::~QuitQuestion()
{
    delete m_dialog;
}

void QuitQuestion::ask()
{
    if (m_dialog) {
        m_dialog->present();
        return;
    }
    if (!saveAndQuit())
        showQuestion();
}

// The count is read after the save, so it tells what the disk still refused.
bool QuitQuestion::saveAndQuit()
{
    if (m_saveEverything)
        m_saveEverything();
    if (KeptSaves::waitingCount() > 0)
        return false;
    m_quit();
    return true;
}

void QuitQuestion::showQuestion()
{
    m_dialog = new Gtk::MessageDialog(L("Quitter sans enregistrer ?"), false, Gtk::MessageType::WARNING, Gtk::ButtonsType::NONE, true);
    m_dialog->set_title(L("Modifications non enregistrées"));
    m_dialog->set_secondary_text(unsavedChangesAtQuit(KeptSaves::waitingPaths(), KeptSaves::failureError(), false));
    if (auto* parent = activeWindowOf(m_application))
        m_dialog->set_transient_for(*parent);
    m_dialog->add_button(L("Quitter quand même"), quitResponse)->add_css_class("destructive-action");
    m_dialog->add_button(L("Réessayer"), retryResponse)->add_css_class("suggested-action");
    // Return alone tries again: it never throws the changes away.
    m_dialog->set_default_response(retryResponse);
    m_dialog->signal_response().connect(sigc::mem_fun(*this, &QuitQuestion::answered));
    m_dialog->present();
}

// Any response other than the two buttons, closing the dialog included, just closes the question
// and the program goes on.
void QuitQuestion::answered(int response)
{
    if (response == retryResponse) {
        // Room made meanwhile takes every change; otherwise the question
        // stays, saying the disk still refuses.
        if (m_saveEverything)
            m_saveEverything();
        if (KeptSaves::waitingCount() > 0) {
            if (m_dialog)
                m_dialog->set_secondary_text(unsavedChangesAtQuit(KeptSaves::waitingPaths(), KeptSaves::failureError(), true));
            return;
        }
        closeQuestion();
        m_quit();
        return;
    }
    closeQuestion();
    if (response == quitResponse)
        m_quit();
}

void QuitQuestion::closeQuestion()
{
    // The dialog goes once its signal has returned.
    if (!m_dialog)
        return;
    m_dialog->hide();
    // This runs inside the dialog's own response signal, so deletion waits for the idle loop. The
    // pointer is copied because m_dialog is cleared at once, which lets ask() open a new question.
    Glib::signal_idle().connect_once([dialog = m_dialog] { delete dialog; });
    m_dialog = nullptr;
}

}
