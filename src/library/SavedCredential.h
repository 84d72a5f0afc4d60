// A saved site password as the program lists it: the site and the account,
// never the password itself, which stays in the Secret Service until a
// caller asks for it (PasswordStore::password).
#pragma once

#include <string>

namespace vantrel {

struct SavedCredential {
    std::string host;     // The site host as saved (savers give it without "www.").
    std::string username; // Empty when the item has no account.
    // True for an item this program did not save for the current profile
    // (another program's, or another profile's): offered only when the
    // "useMacKeychain" setting allows items of other origin.
    bool fromMacKeychain { false };

    // "host|username".
    std::string id() const { return host + "|" + username; }

    friend bool operator==(const SavedCredential&, const SavedCredential&) = default;
};

}
