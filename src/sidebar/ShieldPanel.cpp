/*
 * Works out whether the shield is off for a site from a plain list of host strings, and builds the
 * panel that shows this and lets the user change it. The free functions are pure: one turns a URL
 * into a host, one looks it up, one returns the edited list. The constructor reads the tab and
 * settings once to fill the widgets, and the switch sends its new value through switchShield,
 * which stores the list and then has the tab's controller apply the rules and reload.
 */
#include "sidebar/ShieldPanel.h"

#include "browser/BrowserStore.h"
#include "browser/BrowserTab.h"
#include "browser/TabController.h"
#include "design/Accessibility.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "sidebar/FooterItem.h"
#include "sidebar/SidebarWidgets.h"
#include "sidebar/StatTile.h"
#include "storage/SettingsStore.h"

#include <gtkmm/switch.h>

#include <algorithm>

namespace vantrel {

std::optional<std::string> shieldHost(const std::optional<Url>& url)
{
    if (!url)
        return std::nullopt;
    auto host = siteHost(*url);
    // An empty host counts as no site, so an empty string never enters the off list.
    if (!host || host->empty())
        return std::nullopt;
    return host;
}

bool shieldIsOff(const std::optional<std::string>& host, const std::vector<std::string>& offHosts)
{
    // Without a host the test stops before the dereference and the shield counts as on.
    return host && std::find(offHosts.begin(), offHosts.end(), *host) != offHosts.end();
}

// The list holds the sites where the shield is off, so switching on removes and switching off
// adds. With {a, b}, switching b on gives {a}; switching a off again leaves {a, b}, since a host
// already present is not added twice.
std::vector<std::string> shieldOffHostsAfterSwitch(std::vector<std::string> offHosts, const std::string& host, bool on)
{
    if (on)
        std::erase(offHosts, host);
    else if (std::find(offHosts.begin(), offHosts.end(), host) == offHosts.end())
        offHosts.push_back(host);
    return offHosts;
}

void ShieldPanel::switchShield(BrowserTab& tab, SettingsStore& settings, bool on)
{
    auto host = shieldHost(tab.url.get());
    if (!host)
        return;
    auto hosts = shieldOffHostsAfterSwitch(settings.shieldOffHosts.get(), *host, on);
    // An unchanged list is not stored again, but the rules are still applied and the page reloaded
    // below.
    if (hosts != settings.shieldOffHosts.get())
        settings.shieldOffHosts.set(hosts);
    if (tab.controller) {
        // The rules go in before the reload, so that the page loads again under the new choice.
        tab.controller->applyContentRules();
        tab.controller->reload();
    }
}

ShieldPanel::ShieldPanel(std::shared_ptr<BrowserTab> tab, SettingsStore& settings, BrowserStore& store)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 14)
    , m_tab(std::move(tab))
{
    add_css_class("vn-shield-panel");
    set_margin(18);
    // The 18 margin on each side brings the requested 284 to 320 in all.
    set_size_request(320 - 36, -1);
    auto host = shieldHost(m_tab->url.get());
    bool off = shieldIsOff(host, settings.shieldOffHosts.get());

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    auto* badge = Gtk::make_managed<SymbolImage>(off ? "shield.slash.fill" : "shield.lefthalf.filled", 18, FontWeight::semibold);
    badge->add_css_class("vn-shield-badge");
    badge->add_css_class(off ? "vn-shield-off" : "vn-shield-on");
    badge->set_size_request(42, 42);
    header->append(*badge);
    auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    titles->set_hexpand(true);
    titles->set_valign(Gtk::Align::CENTER);
    titles->append(*makeLabel(L("Bouclier Vantrel"), uiFontName(FontWeight::semibold), 15));
    titles->append(*makeLabel(host.value_or(""), uiFontName(FontWeight::regular), 12, "vn-secondary"));
    header->append(*titles);
    m_switch = Gtk::make_managed<Gtk::Switch>();
    // Set before the handler is connected, so that showing the stored state does not store it
    // again and reload the page.
    m_switch->set_active(!off);
    m_switch->set_valign(Gtk::Align::CENTER);
    setAccessibleName(*m_switch, L("Bouclier Vantrel"));
    auto weakTab = std::weak_ptr<BrowserTab>(m_tab);
    // The tab is held weakly, so the handler does not keep it alive, while settings is held by
    // reference and must outlive the switch.
    m_switch->property_active().signal_changed().connect([this, weakTab, &settings] {
        auto tab = weakTab.lock();
        if (!tab)
            return;
        // Without a site this stores nothing, and the lines below turn the switch back on. That
        // runs this handler a second time, now with the switch active, so it ends there.
        switchShield(*tab, settings, m_switch->get_active());
        // A page without a site keeps its shield on.
        if (!shieldHost(tab->url.get()) && !m_switch->get_active())
            m_switch->set_active(true);
    });
    header->append(*m_switch);
    append(*header);

    auto* counters = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    counters->set_homogeneous(true);
    counters->append(*Gtk::make_managed<StatTile>(std::to_string(m_tab->trackersBlocked.get()), "traqueurs", "eye.slash.fill", "green"));
    counters->append(*Gtk::make_managed<StatTile>(std::to_string(m_tab->adsBlocked.get()), "pubs masquées", "rectangle.slash.fill", "orange"));
    append(*counters);

    const auto& blocked = m_tab->blockedHosts.get();
    if (!blocked.empty()) {
        auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 5);
        list->append(*makeLabel(L("Bloqués sur cette page"), uiFontName(FontWeight::semibold), 11, "vn-secondary"));
        // With 11 blocked hosts the first 8 get a row; m_listedHosts receives the same 8 in the
        // same order.
        for (size_t index = 0; index < blocked.size() && index < shownHostLimit; ++index) {
            auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
            auto* dot = Gtk::make_managed<Gtk::Box>();
            dot->add_css_class("vn-shield-dot");
            dot->set_size_request(5, 5);
            dot->set_valign(Gtk::Align::CENTER);
            row->append(*dot);
            row->append(*makeLabel(blocked[index], "monospace", 12));
            list->append(*row);
            m_listedHosts.push_back(blocked[index]);
        }
        append(*list);
    }

    auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    // The lambda captures the constructor's locals by reference, so it may be called only in here;
    // the action itself is moved into the button's signal.
    auto addAction = [&](const char* title, const char* icon, std::function<void()> action) {
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
        content->append(*Gtk::make_managed<SymbolImage>(icon, 11, FontWeight::regular));
        content->append(*makeLabel(L(title), uiFontName(FontWeight::medium), 11.5));
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->set_child(*content);
        button->add_css_class("vn-bordered-small");
        setAccessibleName(*button, L(title));
        button->signal_clicked().connect(std::move(action));
        actions->append(*button);
    };
    addAction("Booster ce site", "wand.and.stars", [&store] { store.openBoost(); });
    addAction("Lecture", "book", [&store, weakTab] {
        store.showShield.set(false);
        // If the tab is gone by now, the hook is called with a null pointer.
        auto tab = weakTab.lock();
        // The page tools install the reader at start.
        if (FooterHooks::toggleReaderMode)
            FooterHooks::toggleReaderMode(tab.get());
        else
            g_warning("The reader is not installed.");
    });
    append(*actions);

    auto* note = makeLabel(L("Liste de blocage 100 % Vantrel, intégrée au navigateur. Rien n'est envoyé nulle part."),
        uiFontName(FontWeight::regular), 11, "vn-tertiary");
    // The note is longer than one line, so it wraps instead of being cut, at a natural width of up
    // to 40 characters.
    note->set_single_line_mode(false);
    note->set_wrap(true);
    note->set_ellipsize(Pango::EllipsizeMode::NONE);
    note->set_max_width_chars(40);
    append(*note);
}

}
