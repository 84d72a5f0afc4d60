// The offer laid over a tab that shows an extension's page on the store:
// "Cette extension marche dans Vantrel" with "Ajouter à Vantrel", or
// "Déjà dans Vantrel" once it is installed. It decides from the tab's
// address alone whether it shows, and follows the address and the
// extension store's list and download. A capsule at the bottom centre of
// the pane; nothing at all (no space, no input) when it has nothing to say.
#pragma once

#include "platform/Connections.h"

#include <gtkmm/revealer.h>

#include <memory>
#include <optional>
#include <string>

namespace Gtk {
class Button;
class Label;
}

namespace vantrel {

class BrowserTab;
class ExtensionStore;

class ChromeStoreBanner : public Gtk::Revealer {
public:
    ChromeStoreBanner(const std::shared_ptr<BrowserTab>& tab, ExtensionStore& store);
    ~ChromeStoreBanner() override;

    // The extension id of the tab's page, when the banner has one.
    const std::optional<std::string>& extensionID() const { return m_id; }
    bool isInstalled() const { return m_installed; }
    Gtk::Label& textLabel() { return *m_text; }
    Gtk::Button& addButton() { return *m_add; }

private:
    void update();

    std::weak_ptr<BrowserTab> m_tab;
    ExtensionStore& m_store;
    Gtk::Label* m_text { nullptr };
    Gtk::Button* m_add { nullptr };
    std::optional<std::string> m_id;
    bool m_installed { false };
    Connections m_connections;
};

}
