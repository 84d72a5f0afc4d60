// The saved site passwords of the current profile. They live only in the
// system's Secret Service (the user's keyring), never in a file of ours;
// each item carries the profile's marker (ZelthProfile::passwordsService())
// in its "description" attribute, with "server" (the site host), "user" (the
// account) and "protocol" ("https"). This store is the observable list of the
// profile's own items, without their passwords, and the operations on the
// keyring that the rest of the program uses: saving, listing what to offer on
// a site, reading one password when it is about to be filled or shown.
// Settings views follow credentials.changed(). Main thread only; the keyring
// calls are synchronous.
#pragma once

#include "library/SavedCredential.h"
#include "platform/Observable.h"
#include "platform/Url.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

typedef struct _SecretItem SecretItem;

namespace vantrel {

class PasswordStore {
public:
    struct Dependencies {
        // The marker of the profile's own items.
        std::string passwordsService;
        // Whether items of other origin may be offered (the setting
        // useSystemKeyring, read on every use); none never offers them.
        std::function<bool()> offersOtherItems {};
    };

    // The attribute names of the items.
    static constexpr const char* serverAttribute = "server";
    static constexpr const char* userAttribute = "user";
    static constexpr const char* protocolAttribute = "protocol";
    static constexpr const char* markerAttribute = "description";
    // The port the page showed, when it showed one other than 443.
    static constexpr const char* portAttribute = "port";
    // The schema name of the program's own items.
    static constexpr const char* schemaName = "studio.quilm.Vantrel.SitePassword";

    // The store of the current profile, created on first use; it loads the
    // list at once and makes a deleted profile's passwords go with it.
    static PasswordStore& shared();

    // Loads the list from the keyring at once.
    explicit PasswordStore(Dependencies dependencies);

    PasswordStore(const PasswordStore&) = delete;
    PasswordStore& operator=(const PasswordStore&) = delete;

    // The profile's own items, sorted by host and then user name. Assigning
    // an equal list does not notify.
    Observable<std::vector<SavedCredential>> credentials;

    const std::string& passwordsService() const { return m_marker; }

    // Replaces the list from the keyring; empty when the keyring cannot be
    // reached.
    void reload();

    // Saves the password of (host, user name) on the port the page showed
    // (none: the default one) for this profile, then reloads. An item that
    // exists already gets the new password in place; when the keyring
    // refuses the change the old password stays as it was. Returns whether
    // the new password is stored.
    bool save(const std::string& host, const std::string& username, const std::string& password, std::optional<int> port = std::nullopt);

    // What to offer on a page of `host`: the own items whose host is exactly
    // the page's site (siteHost: lower-cased, one leading "www." removed), or,
    // only when there are none and the setting allows it, the items of other
    // origin for that site. Never a substring or look-alike match. None
    // without a host, without touching the keyring.
    std::vector<SavedCredential> credentialsForHost(const std::optional<std::string>& host) const;

    // The items of other origin whose server is exactly the site of `host`
    // or "www." and that site, in that order.
    std::vector<SavedCredential> systemKeyringCredentials(const std::string& host) const;

    // The password of a listed credential, read from the keyring (which may
    // ask the user to unlock it); none when it is gone, refused or not UTF-8.
    std::optional<std::string> password(const SavedCredential& credential) const;

    // Whether the credential may be filled into the page at `page`: the page
    // is served over https, its site (siteHost) is exactly the credential's
    // site and its port the credential's (443 when neither shows one).
    // Never a substring, a look-alike, a neighbour or another port.
    static bool mayFill(const SavedCredential& credential, const std::optional<Url>& page);
    // Whether the credential belongs to a page on `pagePort` (none: the
    // default port).
    static bool isForPort(const SavedCredential& credential, std::optional<int> pagePort);

    // Asks the session's user to confirm they own the account before a
    // password is filled or shown. The web layer installs the check (the
    // user's password through PAM, or an explicit confirmation where PAM
    // cannot check); the reply may come from any thread.
    using OwnerAuthenticator = std::function<void(const std::string& reason, std::function<void(bool granted)> reply)>;
    static void setOwnerAuthenticator(OwnerAuthenticator authenticator);
    // Runs `continuation` on the main queue with whether the owner
    // confirmed. Without an authenticator the answer is no: a password is
    // never handed out silently.
    static void authenticateOwner(const std::string& reason, std::function<void(bool granted)> continuation);

    // The attributes that name this profile's item for (host, user name,
    // port). A search with them also finds the items of other ports when
    // the port is the default one; ownItems keeps the right ones.
    std::map<std::string, std::string> baseQuery(const std::string& host, const std::string& username, std::optional<int> port = std::nullopt) const;

    // Deletes this profile's item for the credential, then reloads. Returns
    // whether an item was deleted.
    bool remove(const SavedCredential& credential);

    // What removing every item of a marker did.
    struct Removal {
        // Whether the keyring answered at all.
        bool reached { false };
        size_t deleted { 0 };
        // The items of the marker still in the keyring afterwards (a locked
        // collection the user did not unlock, a refused deletion).
        size_t left { 0 };
        bool allGone() const { return reached && left == 0; }
    };
    // Deletes every item carrying `passwordsService` (a deleted profile's
    // passwords, or the current profile's at a factory reset). Locked
    // collections are unlocked first, which may ask the user. Only items
    // really gone count as gone.
    static Removal removeAllItems(const std::string& passwordsService);

    // Makes ZelthProfile::deleteProfile delete the profile's saved passwords.
    static void installProfileDeletionHook();

private:
    static std::vector<SecretItem*> ownItems(const std::vector<SecretItem*>& found, std::optional<int> port);

    std::string m_marker;
    std::function<bool()> m_offersOtherItems;
};

}
