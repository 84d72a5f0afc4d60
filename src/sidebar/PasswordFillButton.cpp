#include "sidebar/PasswordFillButton.h"

#include "browser/BrowserTab.h"
#include "design/Accessibility.h"
#include "design/SymbolImage.h"
#include "library/PasswordStore.h"
#include "platform/Localize.h"
#include "web/PagePasswords.h"
#include "web/WebTabController.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <glibmm/main.h>
#include <gtkmm/popover.h>

namespace vantrel {

PasswordFillButton::PasswordFillButton(std::shared_ptr<BrowserTab> tab)
    : m_tab(std::move(tab))
{
    add_css_class("vn-password-key");
    set_has_frame(false);
    set_always_show_arrow(false);
    auto* key = Gtk::make_managed<SymbolImage>("key.fill", 11, FontWeight::semibold);
    key->add_css_class("vn-yellow");
    set_child(*key);
    // The owner confirms through the system's authentication (the session
    // password) before the fill.
    setTooltip(*this, L("Remplir avec l'authentification du système"));
    setAccessibleName(*this, L("Remplir avec l'authentification du système"));

    auto group = Gio::SimpleActionGroup::create();
    group->add_action_with_parameter("fill", Glib::VARIANT_TYPE_INT32, [this](const Glib::VariantBase& value) {
        auto index = Glib::VariantBase::cast_dynamic<Glib::Variant<int>>(value).get();
        if (index < 0 || static_cast<size_t>(index) >= m_listed.size())
            return;
        // The menu is gone before the owner is asked: an open menu holds the
        // pointer and the keyboard, and the question's window would wait
        // behind it (however the entry was chosen: pointer, keys or a
        // screen reader).
        closeMenu();
        Glib::signal_idle().connect_once([tab = std::weak_ptr<BrowserTab>(m_tab), credential = m_listed[static_cast<size_t>(index)]] {
            if (auto held = tab.lock())
                fill(*held, credential);
        });
    });
    insert_action_group("password", group);
    // One menu for the button's life, its entries read again from the
    // keyring each time it opens.
    m_menu = Gio::Menu::create();
    set_menu_model(m_menu);
    set_create_popup_func([this] { relist(); });
    relist();
}

void PasswordFillButton::closeMenu()
{
    if (auto* menu = get_popover(); menu && menu->get_visible())
        popdown();
}

std::vector<SavedCredential> PasswordFillButton::credentials(const std::optional<Url>& url)
{
    std::optional<std::string> host;
    if (url)
        host = siteHost(*url);
    if (!host || host->empty())
        return {};
    // The page's own port only: another port may be another server.
    auto found = PasswordAccess::current().credentialsForHost(host);
    std::erase_if(found, [&](const SavedCredential& credential) { return !PasswordStore::isForPort(credential, url->port()); });
    return found;
}

std::string PasswordFillButton::entryTitle(const SavedCredential& credential)
{
    return L("Remplir : ") + (credential.username.empty() ? std::string(L("(sans identifiant)")) : credential.username);
}

void PasswordFillButton::fill(BrowserTab& tab, const SavedCredential& credential)
{
    if (auto* controller = dynamic_cast<WebTabController*>(tab.controller.get()))
        fillCredential(*controller, credential);
}

void PasswordFillButton::relist()
{
    auto listed = credentials(m_tab->url.get());
    if (listed == m_listed && m_menu->get_n_items() == static_cast<int>(listed.size()))
        return;
    m_listed = std::move(listed);
    m_menu->remove_all();
    for (size_t index = 0; index < m_listed.size(); ++index) {
        auto item = Gio::MenuItem::create(entryTitle(m_listed[index]), "");
        item->set_action_and_target("password.fill", Glib::Variant<int>::create(static_cast<int>(index)));
        m_menu->append_item(item);
    }
}

}
