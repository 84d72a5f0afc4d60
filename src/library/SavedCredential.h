// A saved site password as the program lists it: the site and the account,
// never the password itself, which stays in the Secret Service until a
// caller asks for it (PasswordStore::password).
#pragma once

#include <optional>
#include <string>

namespace vantrel {

struct SavedCredential {
    std::string host;     // The site host as saved (savers give it without "www.").
    std::string username; // Empty when the item has no account.
    // True for an item this program did not save for the current profile
    // (another program's, or another profile's): offered only when the
    // useSystemKeyring setting allows items of other origin.
    bool fromSystemKeyring { false };
    // The port of the page the password was saved on; none for https's
    // default, 443 (what a page that shows no port uses). A password is
    // filled only on its own port.
    std::optional<int> port {};

    // The port the password belongs to.
    int effectivePort() const { return port.value_or(defaultPort); }
    static constexpr int defaultPort = 443;
    // The port as a credential keeps it: none for the default one.
    static std::optional<int> storedPort(std::optional<int> port) { return port == defaultPort ? std::nullopt : port; }

    // "host|username", or "host:port|username" for a port of its own.
    std::string id() const
    {
        std::string text = host;
        if (port)
            text.append(":").append(std::to_string(*port));
        return text.append("|").append(username);
    }

    friend bool operator==(const SavedCredential&, const SavedCredential&) = default;
};

}
