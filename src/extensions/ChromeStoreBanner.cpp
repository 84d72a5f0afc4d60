/*
 * Shows an install offer over a tab and keeps it in step with that tab and the store. The
 * constructor builds the widgets and connects the tab's address, the store's list and its running
 * download to update(), which works out the whole state again from their current values. A click
 * only starts the install; the banner changes when the store reports back through those same
 * signals.
 */
#include "extensions/ChromeStoreBanner.h"

#include "browser/BrowserTab.h"
#include "design/Accessibility.h"
#include "design/SymbolImage.h"
#include "extensions/ExtensionStore.h"
#include "platform/Localize.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <algorithm>

namespace vantrel {

ChromeStoreBanner::ChromeStoreBanner(const std::shared_ptr<BrowserTab>& tab, ExtensionStore& store)
    : m_tab(tab)
    , m_store(store)
{
    add_css_class("vn-store-banner");
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::END);
    set_transition_type(Gtk::RevealerTransitionType::SLIDE_UP);
    set_transition_duration(250);

    auto* capsule = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    capsule->add_css_class("vn-store-banner-capsule");
    capsule->set_margin_bottom(18);
    capsule->set_margin_start(12);
    capsule->set_margin_end(12);
    capsule->set_margin_top(12);
    auto* symbol = Gtk::make_managed<SymbolImage>("puzzlepiece.extension.fill", 14);
    symbol->add_css_class("vn-store-banner-symbol");
    symbol->set_valign(Gtk::Align::CENTER);
    m_text = Gtk::make_managed<Gtk::Label>();
    m_text->add_css_class("vn-store-banner-text");
    m_add = Gtk::make_managed<Gtk::Button>(L("Ajouter à Vantrel"));
    m_add->add_css_class("suggested-action");
    m_add->add_css_class("vn-store-banner-add");
    m_add->set_valign(Gtk::Align::CENTER);
    capsule->append(*symbol);
    capsule->append(*m_text);
    capsule->append(*m_add);
    set_child(*capsule);

    // The address as the tab has it, untrimmed: the store finds the id in
    // it again. Nothing follows the end of the install but the store's list.
    m_add->signal_clicked().connect([this] {
        // The banner holds the tab weakly, so a click after the tab is gone does nothing.
        auto tab = m_tab.lock();
        if (tab && tab->url.get())
            m_store.installFromLink(tab->url.get()->absoluteString());
    });

    // Runs when a slide ends. The test on m_id matters when an address with an id arrives while
    // the banner slides out: it is wanted again then and must stay visible.
    property_child_revealed().signal_changed().connect([this] {
        if (!get_child_revealed() && !m_id)
            set_visible(false);
    });
    m_connections += tab->url.changed().connect(sigc::mem_fun(*this, &ChromeStoreBanner::update));
    m_connections += store.items.changed().connect(sigc::mem_fun(*this, &ChromeStoreBanner::update));
    m_connections += store.busy.changed().connect(sigc::mem_fun(*this, &ChromeStoreBanner::update));
    // Must come after m_text and m_add are made, since update() uses both.
    update();
}

ChromeStoreBanner::~ChromeStoreBanner() = default;

void ChromeStoreBanner::update()
{
    auto tab = m_tab.lock();
    // A tab that is gone takes the same path as a page without an id.
    m_id = tab ? m_store.webStore().extensionIDOfPage(tab->url.get()) : std::nullopt;
    if (!m_id) {
        m_installed = false;
        remove_css_class("vn-store-banner-shown");
        set_reveal_child(false);
        // No space and no input once it has slid away.
        if (!get_child_revealed())
            set_visible(false);
        return;
    }
    const auto& items = m_store.items.get();
    m_installed = std::any_of(items.begin(), items.end(), [&](const InstalledExtension& record) { return record.id == *m_id; });
    const auto& busy = m_store.busy.get();
    m_text->set_text(m_installed ? L("Déjà dans Vantrel") : L("Cette extension marche dans Vantrel"));
    m_add->set_visible(!m_installed);
    // Only an install of this page's extension changes the label. While another one installs, the
    // label stays and the button just goes insensitive.
    std::string label = busy == m_id ? L("Installation…") : L("Ajouter à Vantrel");
    m_add->set_label(label);
    setAccessibleName(*m_add, label);
    m_add->set_sensitive(!busy && m_store.extensionsAvailable());
    // Visible before it is revealed, because GTK runs the slide only on a mapped widget.
    set_visible(true);
    add_css_class("vn-store-banner-shown");
    set_reveal_child(true);
}

}
