// The question put before an extension is added: what it will be able to
// do (the sites it may read and change, the functions it uses), with
// "Annuler" and "Ajouter l'extension". A modal window over the window the
// person is using; closing it, Escape or "Annuler" adds nothing. It answers
// exactly once.
#pragma once

#include "extensions/ExtensionStore.h"

#include <gtkmm/window.h>

#include <functional>
#include <string>
#include <vector>

namespace Gtk {
class Button;
class Label;
}

namespace vantrel {

class PermissionPrompt : public Gtk::Window {
public:
    // Adding an extension, or more access asked by one already added.
    enum class Purpose { install, moreAccess };

    PermissionPrompt(const PermissionRequest& request, std::function<void(bool accepted)> answer, Purpose purpose = Purpose::install);
    ~PermissionPrompt() override;

    // Opens a prompt over the application's active window (managed: it
    // destroys itself once answered). Returns it.
    static PermissionPrompt& open(const PermissionRequest& request, std::function<void(bool accepted)> answer, Purpose purpose = Purpose::install);
    // The prompt on screen, or null.
    static PermissionPrompt* current();

    Gtk::Label& titleLabel() { return *m_title; }
    Gtk::Button& acceptButton() { return *m_accept; }
    Gtk::Button& cancelButton() { return *m_cancel; }

    // The lines the prompt lists for a request, in order.
    static std::vector<std::string> accessLines(const RequestedAccess& access);

private:
    void respond(bool accepted);

    std::function<void(bool)> m_answer;
    Gtk::Label* m_title { nullptr };
    Gtk::Button* m_accept { nullptr };
    Gtk::Button* m_cancel { nullptr };
};

}
