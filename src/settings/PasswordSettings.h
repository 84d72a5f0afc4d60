// The passwords pane: three counters, the switches of autofill, a way to the
// desktop's own keyring manager, a password generator, and the searchable
// list of the current profile's saved logins, where a password shows only
// after the owner proved who they are (the session password, checked by
// PAM) and a login is deleted at once. What it holds of its own (the search
// text, the passwords on screen, the generated password) lasts as long as
// the pane; the list follows the password store.
#pragma once

#include "library/SavedCredential.h"

#include <giomm/appinfo.h>
#include <gtkmm/box.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Gtk {
class Button;
class Entry;
class Label;
}

namespace vantrel {

class BigStat;
class PasswordStore;
class SettingsStore;

class PasswordSettings : public Gtk::Box {
public:
    using OwnerCheck = std::function<void(const std::string& reason, std::function<void(bool granted)> reply)>;

    struct Services {
        PasswordStore& store;
        std::function<std::string()> generate;
        // Asks the owner before a password shows; the reply comes on the main
        // thread. A refusal, a cancel or a check that cannot run all say no.
        OwnerCheck askOwner;
        // The desktop's keyring manager; none hides its button.
        Glib::RefPtr<Gio::AppInfo> keyringManager;
    };
    // The current profile's store, the generator, the PAM dialog and the
    // keyring manager found on this desktop.
    static Services sharedServices();

    PasswordSettings(SettingsStore& settings, Services services);
    ~PasswordSettings() override;

    // The desktop entries of keyring managers, in the order they are tried.
    static const std::vector<std::string>& keyringManagerIDs();
    // The first of them installed; none when there is none.
    static Glib::RefPtr<Gio::AppInfo> findKeyringManager();

    // The credentials whose site, or else user name, contains `query`,
    // ignoring letter case but not accents; all of them for an empty query.
    // The order is kept.
    static std::vector<SavedCredential> filtered(const std::vector<SavedCredential>& credentials, const std::string& query);
    // The words the owner check shows: "afficher le mot de passe de " + site.
    static std::string revealReason(const SavedCredential& credential);
    // The site as a row shows it (with its port when it has its own).
    static std::string siteText(const SavedCredential& credential);

    BigStat& countStat() { return *m_count; }
    Gtk::Label& generatedLabel() { return *m_generated; }
    Gtk::Button& regenerateButton() { return *m_regenerate; }
    Gtk::Button& copyButton() { return *m_copy; }
    // Null when no keyring manager is installed.
    Gtk::Button* keyringManagerButton() const { return m_keyringButton; }
    Gtk::Entry& searchField() { return *m_search; }
    // Null while the store holds some login.
    Gtk::Label* emptyNote() const { return m_emptyNote; }
    // The rows on screen, by credential id.
    Gtk::Box& list() { return *m_list; }
    const std::map<std::string, std::string>& revealed() const { return m_revealed; }
    const std::string& generated() const { return m_generatedText; }

    // Reveals or hides the password of `credential` ("Afficher" / "Masquer").
    void toggleReveal(const SavedCredential& credential);

private:
    void showCredentials();
    Gtk::Widget* makeCredentialRow(const SavedCredential& credential);
    void generate();
    void copyGenerated();
    void openKeyringManager();

    SettingsStore& m_settings;
    Services m_services;
    std::map<std::string, std::string> m_revealed;
    // The ids whose owner check is on screen: a second click asks nothing.
    std::set<std::string> m_asking;
    std::string m_generatedText;
    BigStat* m_count { nullptr };
    Gtk::Label* m_generated { nullptr };
    Gtk::Button* m_regenerate { nullptr };
    Gtk::Button* m_copy { nullptr };
    Gtk::Button* m_keyringButton { nullptr };
    Gtk::Entry* m_search { nullptr };
    Gtk::Label* m_emptyNote { nullptr };
    Gtk::Box* m_list { nullptr };
    // Lets an owner check's late answer know whether the pane still exists.
    std::shared_ptr<PasswordSettings*> m_self;
};

}
