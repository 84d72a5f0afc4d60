// Saved passwords in the tab's page: filling a credential into the login
// form after the owner confirmed, and the keyring operations the page
// channel uses to offer, save and fill. A password is filled only on a page
// of the credential's own site, served over https, after the owner's
// confirmation; the fill runs in the program's script world, where the
// page's scripts cannot see or intercept it. Main thread only.
#pragma once

#include "library/SavedCredential.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class WebTabController;

// The keyring as the web layer reaches it: PasswordStore::shared() and
// generatePassword unless a test put something else in place.
struct PasswordAccess {
    std::function<std::vector<SavedCredential>(const std::optional<std::string>& host)> credentialsForHost;
    // Saves for the host on the port the page showed (none: the default).
    std::function<bool(const std::string& host, std::optional<int> port, const std::string& username, const std::string& password)> save;
    std::function<bool(const SavedCredential& credential)> remove;
    std::function<std::optional<std::string>(const SavedCredential& credential)> password;
    std::function<std::string()> generate;

    static PasswordAccess& current();
    // Puts the real keyring back.
    static void useKeyring();
};

// Fills `credential` into the tab's page: refuses with a toast when the page
// is not the credential's site over https, otherwise asks the owner and,
// once confirmed, checks the page again and fills.
void fillCredential(WebTabController& controller, const SavedCredential& credential);

// The script that fills [user name, password] into the page's login form;
// none when the values cannot be written as JSON.
std::optional<std::string> credentialFillScript(const std::string& username, const std::string& password);

// The script that fills a generated password into the page's new-password
// fields; none when it cannot be written as JSON.
std::optional<std::string> newPasswordFillScript(const std::string& password);

}
