// The owner check before a saved password is filled or shown: a dialog asks
// for the session user's own password, checked through PAM the way screen
// lockers check it. Where PAM cannot check at all (no service, no helper), the
// dialog turns into an explicit confirmation; a password is never handed out
// without the user's answer. Main thread only, except checkOwnerPassword.
#pragma once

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

// Installs the dialog as PasswordStore's owner authenticator.
void installOwnerAuthenticator();

}
