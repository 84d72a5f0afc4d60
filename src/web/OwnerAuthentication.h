// The owner check before a saved password is filled or shown: a dialog asks
// for the session user's own password, checked through PAM the way screen
// lockers check it. Where PAM cannot check at all (no service, no helper),
// the dialog for filling turns into an explicit confirmation; the one for
// showing a password then refuses, since a confirmation proves nothing about
// who sits at the screen. A password is never handed out without the user's
// answer. Main thread only, except checkOwnerPassword.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vantrel {

enum class OwnerCheck {
    granted,
    refused,
    // PAM could not check the password (no service, a system error).
    unavailable,
};

// Checks `password` against the session user's account through PAM's
// "vantrel" service (the system's "other" policy when it has no file of its
// own). Blocks (PAM may delay a refusal on purpose): run it off the main
// thread. `configurationFolder` makes PAM read its service files from that
// folder instead of the system's (tests only).
OwnerCheck checkOwnerPassword(const std::string& password, const std::optional<std::string>& configurationFolder = std::nullopt);

// What the owner is asked for.
enum class OwnerCheckPurpose {
    // Filling a password into a page: the user's explicit confirmation
    // stands in where PAM cannot check.
    fill,
    // Showing a password on screen: only a password PAM accepted opens it.
    reveal,
};

// Shows the dialog with `reason` ("afficher le mot de passe de example.org")
// and calls `reply` on the main thread with whether the owner proved it.
void askOwner(const std::string& reason, OwnerCheckPurpose purpose, std::function<void(bool granted)> reply);

// The PAM configuration folder the dialog's checks read; none for the
// system's (tests only).
void setOwnerCheckConfigurationFolder(std::optional<std::string> folder);

// Installs the dialog as PasswordStore's owner authenticator (for filling).
void installOwnerAuthenticator();

}
