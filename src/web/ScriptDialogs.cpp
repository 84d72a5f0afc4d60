/*
 * Puts a page's script dialogs and file requests on screen as GTK windows without blocking the
 * caller. Each function takes a reference on the WebKit object, shows the window and returns; the
 * response handler later writes the answer into that object, drops the reference and lets the
 * window go. Windows are released through the main queue, because the response signal is still
 * running on them when the answer is written.
 */
#include "web/ScriptDialogs.h"

#include "platform/Localize.h"
#include "platform/MainQueue.h"
#include "platform/Url.h"

#include <gtkmm/entry.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/messagedialog.h>

#include <memory>
#include <vector>

namespace vantrel {

namespace {

// Null when the view is not inside a window, for example while it is detached; callers then show
// their dialog without a parent.
Gtk::Window* windowOf(WebKitWebView* view)
{
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
    return root && GTK_IS_WINDOW(root) ? Glib::wrap(GTK_WINDOW(root)) : nullptr;
}

// WebKitGTK does not say which frame raised the dialog: the page's own host
// stands for it.
std::string pageTitleLine(WebKitWebView* view)
{
    const char* address = webkit_web_view_get_uri(view);
    auto url = address ? Url::parse(address) : std::nullopt;
    // An address that is missing, does not parse or has no host falls through to the generic
    // title.
    if (url && url->host())
        return *url->host();
    return L("Page web");
}

// Not from inside the window's own signal; and not hidden first, which in
// GTK 4.8 leaves its frame clock calling the freed window.
void dispose(Gtk::Window* window)
{
    MainQueue::post([window] { delete window; });
}

}

bool showScriptDialog(WebKitWebView* view, WebKitScriptDialog* scriptDialog)
{
    WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(scriptDialog);
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
        return false;
    // The answer comes after this function has returned, so the dialog object must outlive the
    // call. The response handler gives this reference back.
    webkit_script_dialog_ref(scriptDialog);
    std::string message = webkit_script_dialog_get_message(scriptDialog);

    // A prompt shows its message as the heading, above the entry; the other kinds show the page's
    // host there and the message as secondary text.
    std::string heading = type == WEBKIT_SCRIPT_DIALOG_PROMPT ? message : pageTitleLine(view);
    // The first false keeps the heading plain text, so markup characters in a page's message are
    // shown as typed.
    auto* dialog = new Gtk::MessageDialog(heading, false, Gtk::MessageType::OTHER, Gtk::ButtonsType::NONE, true);
    if (auto* parent = windowOf(view))
        dialog->set_transient_for(*parent);
    if (type != WEBKIT_SCRIPT_DIALOG_PROMPT)
        dialog->set_secondary_text(message);
    dialog->add_button(L("OK"), Gtk::ResponseType::OK);
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT)
        dialog->add_button(L("Annuler"), Gtk::ResponseType::CANCEL);
    dialog->set_default_response(Gtk::ResponseType::OK);

    // Stays null except for a prompt, so the response handler may read it only after checking the
    // type. The dialog owns the entry.
    Gtk::Entry* field = nullptr;
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        field = Gtk::make_managed<Gtk::Entry>();
        field->set_size_request(260, 24);
        const char* defaultText = webkit_script_dialog_prompt_get_default_text(scriptDialog);
        field->set_text(defaultText ? defaultText : "");
        field->set_activates_default(true);
        dialog->get_message_area()->append(*field);
    }

    dialog->signal_response().connect([dialog, scriptDialog, type, field](int response) {
        // Only the OK button counts as agreement; closing the window by other means sends another
        // response and is answered like a cancel.
        bool chosen = response == Gtk::ResponseType::OK;
        if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(scriptDialog, chosen);
        // A dismissed prompt answers null, whatever the field holds.
        if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && chosen)
            webkit_script_dialog_prompt_set_text(scriptDialog, field->get_text().c_str());
        // Closing lets the waiting page go on, so the answer has to be set before this, and the
        // reference dropped after it.
        webkit_script_dialog_close(scriptDialog);
        webkit_script_dialog_unref(scriptDialog);
        dispose(dialog);
    });
    dialog->show();
    return true;
}

void showOpenPanel(WebKitWebView* view, WebKitFileChooserRequest* request)
{
    // Held until the response handler has selected files or cancelled, since the user answers
    // after this function returns.
    g_object_ref(request);
    Glib::RefPtr<Gtk::FileChooserNative> panel;
    if (auto* parent = windowOf(view))
        panel = Gtk::FileChooserNative::create(L("Ouvrir"), *parent, Gtk::FileChooser::Action::OPEN, L("Ouvrir"), L("Annuler"));
    else
        panel = Gtk::FileChooserNative::create(L("Ouvrir"), Gtk::FileChooser::Action::OPEN, L("Ouvrir"), L("Annuler"));
    panel->set_select_multiple(webkit_file_chooser_request_get_select_multiple(request));
    // The panel keeps itself alive until it is answered.
    auto keeper = std::make_shared<Glib::RefPtr<Gtk::FileChooserNative>>(panel);
    panel->signal_response().connect([request, keeper](int response) {
        if (response == Gtk::ResponseType::ACCEPT) {
            std::vector<std::string> paths;
            auto files = (*keeper)->get_files();
            for (guint index = 0; index < files->get_n_items(); ++index) {
                auto file = std::dynamic_pointer_cast<Gio::File>(files->get_object(index));
                if (file && !file->get_path().empty())
                    paths.push_back(file->get_path());
            }
            // The list holds pointers into the strings of `paths`, so it is filled once that
            // vector has stopped growing, and it ends with the null WebKit expects.
            std::vector<const char*> list;
            for (const auto& path : paths)
                list.push_back(path.c_str());
            list.push_back(nullptr);
            // Files without a local path were skipped above; if none is left, the request is
            // cancelled rather than answered with an empty list.
            if (paths.empty())
                webkit_file_chooser_request_cancel(request);
            else
                webkit_file_chooser_request_select_files(request, list.data());
        } else {
            webkit_file_chooser_request_cancel(request);
        }
        g_object_unref(request);
        // The panel's handler holds the keeper and the keeper holds the panel. Resetting it breaks
        // that cycle, on a later turn because the panel is still emitting its signal here.
        MainQueue::post([keeper] { keeper->reset(); });
    });
    panel->show();
}

}
