// The owner check before a saved password is filled or shown: a dialog asks
// for the session user's own password, checked through PAM the way screen
// lockers check it. Where PAM cannot check at all (no service, no helper), the
// dialog turns into an explicit confirmation; a password is never handed out
// without the user's answer. Main thread only, except checkOwnerPassword.
#pragma once

#include <string>

namespace vantrel {

enum class OwnerCheck {
    granted,
    refused,
    // PAM could not check the password (no service, a system error).
    unavailable,
};

// Checks `password` against the session user's account through PAM. Blocks
// (PAM may delay a refusal on purpose): run it off the main thread.
OwnerCheck checkOwnerPassword(const std::string& password);

// Installs the dialog as PasswordStore's owner authenticator.
void installOwnerAuthenticator();

}
