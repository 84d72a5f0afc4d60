/*
 * Shows a tab's shield state and its blocked count, and toggles the store's showShield flag on a
 * click. The tab's two counters, its address and the list of hosts with the shield off all lead to
 * update(), which derives the symbol, style class, count and accessible name afresh from current
 * values. A click changes only the store; this code does not open the panel itself.
 */
#include "sidebar/ShieldButton.h"

#include "browser/BrowserStore.h"
#include "browser/BrowserTab.h"
#include "design/Accessibility.h"
#include "design/PressableStyle.h"
#include "design/SymbolImage.h"
#include "platform/CountedText.h"
#include "platform/Localize.h"
#include "sidebar/ShieldPanel.h"
#include "sidebar/SidebarWidgets.h"
#include "storage/SettingsStore.h"

#include <gtkmm/box.h>

namespace vantrel {

ShieldButton::ShieldButton(std::shared_ptr<BrowserTab> tab, SettingsStore& settings, BrowserStore& store)
    : m_tab(std::move(tab))
    , m_settings(settings)
    , m_store(store)
{
    add_css_class("vn-sidebar-plain");
    add_css_class("vn-shield-button");
    PressableStyle::apply(*this);
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 3);
    m_symbol = Gtk::make_managed<SymbolImage>("shield.lefthalf.filled", 11, FontWeight::semibold);
    content->append(*m_symbol);
    m_count = makeLabel("", uiFontName(FontWeight::bold), 9.5, "vn-shield-count");
    content->append(*m_count);
    set_child(*content);

    signal_clicked().connect([this] {
        // The time is stored before the flag changes, so whatever reacts to showShield already
        // finds the time of this click.
        m_store.lastShieldTap = m_store.currentTime();
        m_store.showShield.set(!m_store.showShield.get());
    });
    m_connections += m_tab->trackersBlocked.changed().connect([this] { update(); });
    m_connections += m_tab->adsBlocked.changed().connect([this] { update(); });
    // The address matters because the shield is switched off per host: a new page can change the
    // state with the counters unchanged.
    m_connections += m_tab->url.changed().connect([this] { update(); });
    m_connections += settings.shieldOffHosts.changed().connect([this] { update(); });
    update();
}

ShieldButton::~ShieldButton()
{
    // The tab is shared and may outlive the button, so its signals must stop calling into this
    // object.
    m_connections.clear();
}

// The off state wins over the count: sentence(5, true) says the shield is off, sentence(5, false)
// reports five blocked items, and zero or less reports nothing blocked.
std::string ShieldButton::sentence(int64_t count, bool off)
{
    if (off)
        return L("Bouclier désactivé sur ce site");
    if (count <= 0)
        return L("Bouclier Vantrel : rien de bloqué");
    return formatL("Bouclier Vantrel : %@", { countedL(count, "%d élément bloqué", "%d éléments bloqués") });
}

std::string ShieldButton::countText() const
{
    // The label keeps its text while hidden, "0" for instance, so visibility decides whether there
    // is a count to report.
    return m_count->get_visible() ? std::string(m_count->get_text()) : std::string();
}

const std::string& ShieldButton::symbolName() const
{
    return m_symbol->symbolName();
}

void ShieldButton::update()
{
    bool off = shieldIsOff(shieldHost(m_tab->url.get()), m_settings.shieldOffHosts.get());
    // Trackers and ads form one figure: 3 trackers and 2 ads show "5".
    auto count = m_tab->trackersBlocked.get() + m_tab->adsBlocked.get();
    m_symbol->setSymbolName(off ? "shield.slash" : "shield.lefthalf.filled");
    // One class is removed as the other is added, so the two never stay on together.
    if (off) {
        remove_css_class("vn-shield-on");
        add_css_class("vn-shield-off");
    } else {
        remove_css_class("vn-shield-off");
        add_css_class("vn-shield-on");
    }
    m_count->set_text(std::to_string(count));
    // The number shows from 1 upwards and is hidden while the shield is off, even if the tab has
    // counted blocked items.
    m_count->set_visible(!off && count >= 1);
    setTooltip(*this, off ? L("Bouclier désactivé sur ce site") : L("Bouclier Vantrel"));
    setAccessibleName(*this, sentence(count, off));
}

}
