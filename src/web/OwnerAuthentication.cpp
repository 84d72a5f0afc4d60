/*
 * Asks the session's user for their password in a dialog and has PAM check it. Both askOwner and
 * the authenticator given to PasswordStore post to the main queue, where an OwnerDialog opens. Its
 * confirm step runs checkOwnerPassword on a separate thread, as PAM can block for seconds, and
 * posts the result back to the dialog. There the result closes the dialog, allows another try, or,
 * when no check is possible, refuses a reveal and asks for a plain confirmation of a fill.
 * Whichever way it ends, finish gives the one reply and arranges the deletion.
 */
#include "web/OwnerAuthentication.h"

#include "library/PasswordStore.h"
#include "platform/Localize.h"
#include "platform/MainQueue.h"

#include <gtkmm.h>
#include <security/pam_appl.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <pwd.h>
#include <thread>
#include <unistd.h>

namespace vantrel {

namespace {

// PAM uses its "other" policy for a service without a file of its own,
// which on Debian is the system's common authentication.
constexpr const char* pamService = "vantrel";

// Handed to PAM as its opaque data pointer. The password is borrowed, so it must outlive the PAM
// handle.
struct Conversation {
    const std::string* password;
};

// PAM calls this back during authentication with a batch of messages and expects one response for
// each. PAM's side releases the array and its strings with free, hence calloc and strdup. The
// zeroed entries leave a null response for messages that get no answer.
int converse(int count, const struct pam_message** messages, struct pam_response** responses, void* data)
{
    if (count <= 0 || count > PAM_MAX_NUM_MSG)
        return PAM_CONV_ERR;
    auto* replies = static_cast<pam_response*>(std::calloc(static_cast<size_t>(count), sizeof(pam_response)));
    if (!replies)
        return PAM_BUF_ERR;
    const auto* conversation = static_cast<Conversation*>(data);
    for (int index = 0; index < count; ++index) {
        // Only the hidden prompt gets the password; information and
        // visible prompts get nothing.
        if (messages[index]->msg_style == PAM_PROMPT_ECHO_OFF) {
            replies[index].resp = strdup(conversation->password->c_str());
            if (!replies[index].resp) {
                // PAM receives no array on failure, so the copies made so far are released here.
                // Skipped entries are null, which free accepts.
                for (int done = 0; done < index; ++done)
                    std::free(replies[done].resp);
                std::free(replies);
                return PAM_BUF_ERR;
            }
        }
    }
    *responses = replies;
    return PAM_SUCCESS;
}

// The name comes from the real user id, not from environment variables. An empty result, also
// given when the entry does not fit the buffer, makes the check unavailable.
std::string sessionUserName()
{
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return {};
}

// No value means the system's own PAM configuration. The dialog copies it on the main thread
// before starting a check, so the worker thread never reads this variable.
std::optional<std::string>& configurationFolder()
{
    static std::optional<std::string> folder;
    return folder;
}

Gtk::Window* activeWindow()
{
    for (auto* window : Gtk::Window::list_toplevels()) {
        if (window->is_active())
            return window;
    }
    return nullptr;
}

// One owner question on screen. It owns itself and goes with its window.
class OwnerDialog {
public:
    using Reply = std::function<void(bool)>;

    static void ask(const std::string& reason, OwnerCheckPurpose purpose, Reply reply)
    {
        auto* dialog = new OwnerDialog(reason, purpose, std::move(reply));
        dialog->m_window.present();
    }

private:
    OwnerDialog(const std::string& reason, OwnerCheckPurpose purpose, Reply reply)
        : m_reply(std::move(reply))
        , m_purpose(purpose)
        , m_alive(std::make_shared<bool>(true))
    {
        m_window.set_title(L("Confirmer votre identité"));
        m_window.set_modal(true);
        m_window.set_resizable(false);
        m_window.set_default_size(380, -1);
        if (auto* parent = activeWindow())
            m_window.set_transient_for(*parent);

        m_box.set_margin(18);
        m_box.set_spacing(10);
        m_message.set_wrap(true);
        m_message.set_xalign(0);
        m_message.set_text(std::string(L("Vantrel veut ")) + reason + ".");
        m_box.append(m_message);
        m_hint.set_wrap(true);
        m_hint.set_xalign(0);
        m_hint.set_text(L("Saisissez le mot de passe de votre session pour continuer."));
        m_box.append(m_hint);
        m_entry.set_show_peek_icon(true);
        m_box.append(m_entry);
        m_error.set_xalign(0);
        m_error.add_css_class("error");
        m_box.append(m_error);

        m_buttons.set_spacing(8);
        m_buttons.set_halign(Gtk::Align::END);
        m_cancel.set_label(L("Annuler"));
        m_confirm.set_label(purpose == OwnerCheckPurpose::reveal ? L("Afficher") : L("Remplir"));
        m_confirm.add_css_class("suggested-action");
        m_buttons.append(m_cancel);
        m_buttons.append(m_confirm);
        m_box.append(m_buttons);
        m_window.set_child(m_box);

        m_cancel.signal_clicked().connect([this] { finish(false); });
        m_confirm.signal_clicked().connect([this] { confirm(); });
        // Enter in the password field activates the default widget, so it goes through confirm()
        // like a click.
        m_entry.property_activates_default() = true;
        m_window.set_default_widget(m_confirm);
        m_window.signal_close_request().connect([this] {
            finish(false);
            // True stops GTK from closing the window itself: the window is a member of the dialog
            // and goes when finish deletes it.
            return true;
        }, false);
        // Escape answers "Annuler", as in any dialog.
        auto escape = Gtk::ShortcutController::create();
        escape->set_scope(Gtk::ShortcutScope::LOCAL);
        escape->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape), Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
            finish(false);
            return true;
        })));
        m_window.add_controller(escape);
    }

    void confirm()
    {
        // Enter can still arrive while a check runs or after a final refusal, so a disabled or
        // hidden button is not relied on alone.
        if (m_checking || m_refusedForGood)
            return;
        if (m_confirmOnly) {
            finish(true);
            return;
        }
        std::string password = m_entry.get_text();
        if (password.empty())
            return;
        m_checking = true;
        m_confirm.set_sensitive(false);
        m_error.set_text({});
        // The thread works on its own copies of the password and folder and only carries `self`
        // along without using it. The weak token lets the user cancel without waiting for PAM.
        std::thread([password = std::move(password), folder = configurationFolder(), alive = std::weak_ptr<bool>(m_alive), self = this]() mutable {
            OwnerCheck result = checkOwnerPassword(password, folder);
            std::fill(password.begin(), password.end(), '\0');
            MainQueue::post([alive, self, result] {
                // A token that no longer locks means finish has run and `self` may be deleted.
                // Both this test and finish run on the main thread, so the dialog cannot go
                // between the test and the call.
                if (alive.lock())
                    self->checked(result);
            });
        }).detach();
    }

    void checked(OwnerCheck result)
    {
        m_checking = false;
        m_confirm.set_sensitive(true);
        switch (result) {
        case OwnerCheck::granted:
            finish(true);
            break;
        // A wrong password keeps the dialog open for another try; no reply is given yet.
        case OwnerCheck::refused:
            m_entry.set_text({});
            m_error.set_text(L("Mot de passe incorrect."));
            m_entry.grab_focus();
            break;
        case OwnerCheck::unavailable:
            if (m_purpose == OwnerCheckPurpose::reveal) {
                // Showing a password needs proof, and nothing here can give
                // it: the password stays hidden.
                m_refusedForGood = true;
                m_entry.set_visible(false);
                m_error.set_text({});
                m_hint.set_text(L("Le mot de passe de session ne peut pas être vérifié sur ce système : le mot de passe reste masqué."));
                m_confirm.set_visible(false);
                m_cancel.set_label(L("Fermer"));
                m_window.set_default_widget(m_cancel);
                m_cancel.grab_focus();
                break;
            }
            // Nothing can check the password here: the user decides, in so
            // many words.
            m_confirmOnly = true;
            // From here the button leads confirm() straight to finish(true), with no password
            // read.
            m_entry.set_visible(false);
            m_hint.set_text(L("Le mot de passe de session ne peut pas être vérifié sur ce système. Confirmez-vous vouloir remplir ce mot de passe ?"));
            m_confirm.set_label(L("Confirmer"));
            break;
        }
    }

    void finish(bool granted)
    {
        // Deletion comes a turn later, so Cancel, Escape or a close request may still call this
        // again; only the first call replies.
        if (m_finished)
            return;
        m_finished = true;
        *m_alive = false;
        // Dropping the only strong reference makes the token of a running check expire.
        m_alive.reset();
        auto reply = std::move(m_reply);
        m_window.hide();
        if (reply)
            reply(granted);
        // Deleted once the window's signal handlers have returned.
        MainQueue::post([self = this] { delete self; });
    }

    Reply m_reply;
    OwnerCheckPurpose m_purpose;
    // Held strongly here alone; worker threads get weak references to learn whether the dialog is
    // still there.
    std::shared_ptr<bool> m_alive;
    Gtk::Window m_window;
    Gtk::Box m_box { Gtk::Orientation::VERTICAL };
    Gtk::Label m_message;
    Gtk::Label m_hint;
    Gtk::PasswordEntry m_entry;
    Gtk::Label m_error;
    Gtk::Box m_buttons { Gtk::Orientation::HORIZONTAL };
    Gtk::Button m_cancel;
    Gtk::Button m_confirm;
    bool m_checking { false };
    bool m_confirmOnly { false };
    // Once set, only closing is left, so a reveal that cannot be checked ends with false.
    bool m_refusedForGood { false };
    bool m_finished { false };
};

}

// Blocks until PAM answers, so it belongs off the main thread. Refused means PAM turned the user
// down; unavailable means no verdict could be had.
OwnerCheck checkOwnerPassword(const std::string& password, const std::optional<std::string>& configurationFolder)
{
    std::string user = sessionUserName();
    if (user.empty())
        return OwnerCheck::unavailable;
    Conversation conversation { &password };
    // PAM keeps pointers to both structures' contents, which therefore stay in this frame until
    // pam_end.
    struct pam_conv pamConversation { converse, &conversation };
    pam_handle_t* handle = nullptr;
    int started = configurationFolder ? pam_start_confdir(pamService, user.c_str(), &pamConversation, configurationFolder->c_str(), &handle)
                                      : pam_start(pamService, user.c_str(), &pamConversation, &handle);
    if (started != PAM_SUCCESS) {
        if (handle)
            pam_end(handle, started);
        return OwnerCheck::unavailable;
    }
    // The second flag makes PAM fail an account that has no password instead of letting it
    // through.
    int status = pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    if (status == PAM_SUCCESS)
        status = pam_acct_mgmt(handle, PAM_SILENT);
    // The account check runs only after a correct password and replaces the status, so an expired
    // account is refused even then.
    pam_end(handle, status);
    switch (status) {
    case PAM_SUCCESS:
    // The password was right but is due for a change, which still proves who the user is.
    case PAM_NEW_AUTHTOK_REQD:
        return OwnerCheck::granted;
    case PAM_AUTH_ERR:
    case PAM_MAXTRIES:
    case PAM_PERM_DENIED:
    case PAM_ACCT_EXPIRED:
        return OwnerCheck::refused;
    // Other codes, such as an unknown user or an unreachable authentication service, say nothing
    // about the password itself.
    default:
        return OwnerCheck::unavailable;
    }
}

void askOwner(const std::string& reason, OwnerCheckPurpose purpose, std::function<void(bool)> reply)
{
    // The reply always arrives on a later turn of the main loop.
    auto forward = [reply = std::move(reply)](bool granted) {
        MainQueue::post([reply, granted] {
            if (reply)
                reply(granted);
        });
    };
    // Opening is posted too, so askOwner returns before the dialog exists.
    MainQueue::post([reason, purpose, forward = std::move(forward)]() mutable { OwnerDialog::ask(reason, purpose, std::move(forward)); });
}

void setOwnerCheckConfigurationFolder(std::optional<std::string> folder)
{
    // Applies to checks started afterwards; a running one keeps its copy.
    configurationFolder() = std::move(folder);
}

void installOwnerAuthenticator()
{
    // The purpose is a fill, so where PAM cannot check, a plain confirmation is enough. Unlike in
    // askOwner, the reply runs directly inside finish, on the main thread.
    PasswordStore::setOwnerAuthenticator([](const std::string& reason, std::function<void(bool)> reply) {
        // The store may ask from anywhere; the dialog lives on the main thread.
        MainQueue::post([reason, reply = std::move(reply)]() mutable { OwnerDialog::ask(reason, OwnerCheckPurpose::fill, std::move(reply)); });
    });
}

}
