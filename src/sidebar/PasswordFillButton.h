// The key in the address pill: a menu of the saved logins of the page's
// site; choosing one hands it to the tab's web view, which checks the site,
// asks the owner and fills the login form.
#pragma once

#include "library/SavedCredential.h"
#include "platform/Url.h"

#include <giomm/menu.h>
#include <gtkmm/menubutton.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class BrowserTab;

class PasswordFillButton : public Gtk::MenuButton {
public:
    explicit PasswordFillButton(std::shared_ptr<BrowserTab> tab);

    // The saved logins offered for a page at `url`, looked up by its site.
    static std::vector<SavedCredential> credentials(const std::optional<Url>& url);
    // "Remplir : alice", or "(sans identifiant)" for a login without a name.
    static std::string entryTitle(const SavedCredential& credential);
    // Fills `credential` into the tab's page; a tab without a web view
    // ignores it.
    static void fill(BrowserTab& tab, const SavedCredential& credential);

    // The entries as last listed.
    const std::vector<SavedCredential>& listed() const { return m_listed; }
    void relist();

    const std::shared_ptr<BrowserTab>& tab() const { return m_tab; }
    // Closes the menu when it is open (before the button goes away).
    void closeMenu();

private:
    std::shared_ptr<BrowserTab> m_tab;
    std::vector<SavedCredential> m_listed;
    Glib::RefPtr<Gio::Menu> m_menu;
};

}
