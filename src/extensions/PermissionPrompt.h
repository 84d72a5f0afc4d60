// The question put before an extension is added: what it will be able to
// do (the sites it may read and change, the functions it uses), with
// "Annuler" and "Ajouter l'extension". A modal window over the window the
// person is using; closing it, Escape or "Annuler" adds nothing. It answers
// exactly once.
#pragma once

#include "extensions/ExtensionStore.h"
#include "extensions/QuestionWindow.h"

#include <functional>
#include <string>
#include <vector>

namespace vantrel {

class PermissionPrompt : public QuestionWindow {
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

    // The lines the prompt lists for a request, in order.
    static std::vector<std::string> accessLines(const RequestedAccess& access);

private:
    void answered() override;
};

}
