/*
 * Builds the whole pane once, then refreshes only the parts that depend on data. A change in the
 * privacy counters runs showCounters and showTopSites; a change in the zap rules or in the hosts
 * without shield runs showExceptions. The buttons of the exceptions card therefore only change a
 * store, and the store's signal brings the new lines back. Work that can outlast the pane is tied
 * to it with sigc::track_obj, except the clearing of website data, which depends on the browser
 * store's handle instead. SiteBar draws the bars of the busiest sites and shares its width rule
 * with the pane through barWidth.
 */
#include "settings/ShieldSettings.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/WrappingLabel.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "library/HistoryStore.h"
#include "library/PrivacyStats.h"
#include "library/ZapStore.h"
#include "pages/BrowsingDataClearing.h"
#include "platform/CountedText.h"
#include "platform/LocaleText.h"
#include "platform/Localize.h"
#include "settings/ActionLine.h"
#include "settings/BigStat.h"
#include "settings/Row.h"
#include "settings/SettingsCard.h"
#include "settings/SettingsSwitch.h"
#include "sidebar/FaviconView.h"
#include "storage/SettingsStore.h"
#include "web/BuiltinRules.h"
#include "web/ProfileWebsiteData.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cinttypes>

namespace vantrel {

namespace {

// Takes the untranslated text, since the lookup happens here; a text already passed through L
// would be looked up twice.
Gtk::Label* noteLabel(const std::string& text)
{
    return secondaryNote(L(text), 11);
}

// The button shows only an icon, so the accessible name gives a screen reader what the tooltip
// gives the pointer. The caller connects the click.
Gtk::Button* trashButton()
{
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->add_css_class("flat");
    button->add_css_class("vn-trash-button");
    button->set_valign(Gtk::Align::CENTER);
    button->set_child(*Gtk::make_managed<SymbolImage>("trash", 13));
    setTooltip(*button, L("Supprimer"));
    setAccessibleName(*button, L("Supprimer"));
    return button;
}

void removeChildren(Gtk::Box& box)
{
    // The first child is asked for again after each removal, so no pointer to a removed widget is
    // followed. Managed children held by nothing else are destroyed here: members pointing at them
    // must be reset by the caller.
    while (auto* child = box.get_first_child())
        box.remove(*child);
}

}

ShieldSettings::Services ShieldSettings::sharedServices()
{
    // The stores are held by reference and must outlive the pane. The host count is read once,
    // here.
    return Services {
        PrivacyStats::shared(),
        ZapStore::shared(),
        HistoryStore::shared(),
        [](std::function<void(bool)> done) { clearProfileWebsiteData(std::move(done)); },
        BuiltinRules::blockedHosts().size(),
    };
}

ShieldSettings::ShieldSettings(SettingsStore& settings, BrowserStore& browser, Services services)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 14)
    , m_settings(settings)
    , m_browser(browser)
    , m_services(std::move(services))
{
    add_css_class("vn-shield-settings");
    set_hexpand(true);

    // 1. The counters, in equal shares.
    auto* counters = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    counters->set_homogeneous(true);
    // The order is fixed: trackersStat() to timeSavedStat() read these by index, 0 to 3. The texts
    // are placeholders that showCounters replaces before the constructor ends.
    m_stats[0] = Gtk::make_managed<BigStat>("0", "traqueur bloqué", "eye.slash.fill", "green");
    m_stats[1] = Gtk::make_managed<BigStat>("0", "pub masquée", "rectangle.slash.fill", "orange");
    m_stats[2] = Gtk::make_managed<BigStat>("0", "bannière de cookies refusée", "hand.raised.fill", "pink");
    m_stats[3] = Gtk::make_managed<BigStat>("0 s", "de chargement évités", "bolt.fill", "yellow");
    for (auto* stat : m_stats)
        counters->append(*stat);
    append(*counters);

    // 2. The busiest sites, only while some site is counted.
    auto* topSitesPlace = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    // This box stays while the card inside it comes and goes. Appending a rebuilt card to the pane
    // itself would put it at the bottom, under the data actions, instead of below the counters.
    m_topSitesPlace = topSitesPlace;
    append(*topSitesPlace);

    // 3 to 5. The switches.
    auto* shield = Gtk::make_managed<SettingsCard>("Bouclier Vantrel", "shield.lefthalf.filled");
    // The number is written into the sentence when the row is built, so it does not move while the
    // pane is open.
    shield->add(*Gtk::make_managed<Row>("Bloquer pubs et traqueurs",
        countedL(static_cast<int64_t>(m_services.blockedHostCount), "%d domaine de publicité et de pistage", "%d domaines de publicité et de pistage")
            + L(", liste 100 % Vantrel intégrée au moteur."),
        *settingsSwitch(settings.adblockEnabled)));
    shield->add(*Gtk::make_managed<Row>("Notification « traqueurs bloqués »", "Un petit pop-up indique ce qui a été bloqué sur chaque page.",
        *settingsSwitch(settings.trackerToast)));
    shield->add(*Gtk::make_managed<Row>("Masquer en noir les pubs restantes", *settingsSwitch(settings.blackoutAds)));
    shield->add(*Gtk::make_managed<Row>("Bouclier YouTube", "Les pubs vidéo sont sautées automatiquement.", *settingsSwitch(settings.youtubeShield)));
    append(*shield);

    auto* cookies = Gtk::make_managed<SettingsCard>("Cookies", "hand.raised.fill");
    cookies->add(*Gtk::make_managed<Row>("Refuser toutes les bannières de cookies", *settingsSwitch(settings.cookieRefuser)));
    cookies->add(*Gtk::make_managed<Row>("Pop-up « cookies refusés »", *settingsSwitch(settings.cookieToast)));
    cookies->add(*Gtk::make_managed<Row>("Bloquer tous les cookies tiers", *settingsSwitch(settings.blockThirdPartyCookies)));
    cookies->add(*Gtk::make_managed<Row>("Nettoyer les liens",
        "Retire des adresses les paramètres de pistage (utm_, fbclid, gclid…) avant d'ouvrir la page et quand vous copiez un lien.",
        *settingsSwitch(settings.cleanLinks)));
    append(*cookies);

    auto* network = Gtk::make_managed<SettingsCard>("Réseau", "network");
    network->add(*Gtk::make_managed<Row>("HTTPS partout", "Repli en HTTP seulement si le site ne le gère pas.", *settingsSwitch(settings.httpsUpgrade)));
    network->add(*Gtk::make_managed<Row>("Signal Global Privacy Control", *settingsSwitch(settings.globalPrivacyControl)));
    append(*network);

    // 6. Exceptions and removed elements.
    m_exceptions = Gtk::make_managed<SettingsCard>("Exceptions et éléments supprimés", "bolt.slash.fill");
    append(*m_exceptions);

    // 7. The data actions.
    auto* data = Gtk::make_managed<SettingsCard>("Données", "externaldrive.fill");
    // One line when the pane holds the three buttons, the counters' button
    // at its trailing end; narrower, it goes under the other two.
    auto* actions = Gtk::make_managed<ActionLine>();
    m_clearWebsiteData = Gtk::make_managed<Gtk::Button>(L("Effacer cookies et données des sites…"));
    m_clearWebsiteData->add_css_class("destructive-action");
    m_clearHistory = Gtk::make_managed<Gtk::Button>(L("Effacer l'historique"));
    m_clearHistory->add_css_class("destructive-action");
    m_resetCounters = Gtk::make_managed<Gtk::Button>(L("Remettre les compteurs à zéro"));
    for (auto* button : { m_clearWebsiteData, m_clearHistory, m_resetCounters })
        actions->append(*button);
    data->add(*actions);
    append(*data);

    m_clearWebsiteData->signal_clicked().connect(sigc::mem_fun(*this, &ShieldSettings::clearWebsiteData));
    // Capturing plain this is enough for the buttons, which are the pane's own children. The
    // stores connected below can outlive the pane, hence track_obj there.
    m_clearHistory->signal_clicked().connect([this] { m_services.history.clear(); });
    m_resetCounters->signal_clicked().connect([this] { m_services.stats.reset(); });

    // The first fill uses the same functions as later changes. They dereference the counters, the
    // place and the exceptions card, so all of these must be built by now.
    showCounters();
    showTopSites();
    showExceptions();
    m_services.stats.data.changed().connect(sigc::track_obj([this] {
        showCounters();
        showTopSites();
    }, *this));
    m_services.zaps.rules.changed().connect(sigc::track_obj([this] { showExceptions(); }, *this));
    settings.shieldOffHosts.changed().connect(sigc::track_obj([this] { showExceptions(); }, *this));
}

void ShieldSettings::showCounters()
{
    const auto& data = m_services.stats.data.get();
    trackersStat().setValue(formattedInteger(data.trackers));
    // French keeps the singular for 0 and 1: 0 gives "traqueur bloqué", 2 gives "traqueurs
    // bloqués". The label is therefore set again with each value.
    trackersStat().setLabel(takesFrenchPlural(data.trackers) ? "traqueurs bloqués" : "traqueur bloqué");
    adsStat().setValue(formattedInteger(data.ads));
    adsStat().setLabel(takesFrenchPlural(data.ads) ? "pubs masquées" : "pub masquée");
    cookiesStat().setValue(formattedInteger(data.cookies));
    cookiesStat().setLabel(takesFrenchPlural(data.cookies) ? "bannières de cookies refusées" : "bannière de cookies refusée");
    // Derived from the trackers and ads alone; refused cookie banners add no time.
    timeSavedStat().setValue(PrivacyStats::timeSavedText(data.trackers, data.ads));
}

void ShieldSettings::showTopSites()
{
    auto sites = m_services.stats.topFiveSites();
    // The counters can move without changing the five sites, and the card is then left as it is.
    // With no card, the test fails and the code below runs again, which for an empty list merely
    // hides the place once more.
    if (m_topSites && sites == m_shownTopSites)
        return;
    m_shownTopSites = sites;
    // The member is typed as a plain widget, but the constructor always puts a Gtk::Box there.
    auto& place = static_cast<Gtk::Box&>(*m_topSitesPlace);
    removeChildren(place);
    // The old card went with the removal above. Cleared before the early return, so that
    // topSitesCard() gives null when no site is left.
    m_topSites = nullptr;
    // An empty place would still take the pane's spacing.
    place.set_visible(!sites.empty());
    if (sites.empty())
        return;
    m_topSites = Gtk::make_managed<SettingsCard>("Les sites les plus bavards", "chart.bar.fill");
    // The scale of all the bars. It relies on topFiveSites() putting the highest count first.
    int64_t largest = sites.front().second;
    for (const auto& [host, count] : sites) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
        row->add_css_class("vn-top-site");
        auto* icon = Gtk::make_managed<FaviconView>(host, std::string(), 14);
        icon->set_valign(Gtk::Align::CENTER);
        row->append(*icon);
        auto* name = Gtk::make_managed<Gtk::Label>(host);
        name->set_xalign(0);
        name->set_single_line_mode(true);
        name->set_ellipsize(Pango::EllipsizeMode::END);
        // The requested width lines up the start of the bars, while the one-character maximum
        // keeps a long host from asking for more: it is cut with an ellipsis instead.
        name->set_size_request(150, -1);
        name->set_max_width_chars(1);
        applyFont(*name, uiFontName(FontWeight::regular), 12);
        row->append(*name);
        auto* bar = Gtk::make_managed<SiteBar>(count, largest);
        bar->set_hexpand(true);
        bar->set_valign(Gtk::Align::CENTER);
        row->append(*bar);
        // The longest int64_t takes 20 characters with its sign, so 32 bytes hold it and the final
        // null.
        char text[32];
        std::snprintf(text, sizeof text, "%" PRId64, count);
        auto* number = Gtk::make_managed<Gtk::Label>(text);
        number->add_css_class("vn-secondary");
        number->set_xalign(1);
        // Numbers narrower than 40 take the same room, so the bars also end on one line.
        number->set_size_request(40, -1);
        applyFont(*number, uiFontName(FontWeight::semibold), 11);
        row->append(*number);
        // Read as one phrase, such as "example.org : 12", as the bar itself has no text.
        setAccessibleName(*row, host + " : " + text);
        m_topSites->add(*row);
    }
    place.append(*m_topSites);
}

void ShieldSettings::showExceptions()
{
    // The card keeps its heading; the lines under it are built again.
    for (auto* child = m_exceptions->get_first_child(); child;) {
        // Taken before the removal, after which the child no longer has a sibling to give.
        auto* next = child->get_next_sibling();
        // The heading is never removed, so it remains the first child throughout the loop and the
        // comparison holds for each line.
        if (child != m_exceptions->get_first_child())
            m_exceptions->remove(*child);
        child = next;
    }
    // The note was one of the lines just removed; the pointer must not survive it.
    m_noExceptions = nullptr;
    const auto& hosts = m_settings.shieldOffHosts.get();
    const auto& rules = m_services.zaps.rules.get();
    // The note needs both lists empty: a single zap rule is enough to replace it, even with no
    // host excepted.
    if (hosts.empty() && rules.empty()) {
        m_noExceptions = noteLabel("Aucune. Clic droit sur un bandeau › « Supprimer cet élément » pour le faire disparaître à jamais.");
        m_exceptions->add(*m_noExceptions);
        return;
    }
    for (const auto& host : hosts) {
        auto* reactivate = Gtk::make_managed<Gtk::Button>(L("Réactiver"));
        reactivate->set_valign(Gtk::Align::CENTER);
        // Every copy of the host goes, exactly as written.
        // The card is built again by the change: the change waits until the
        // click's own handling is over, never under the button it removes.
        reactivate->signal_clicked().connect([this, host] {
            // The host is captured by value because the loop's reference points into the list that
            // set() replaces. If the pane is destroyed before the idle moment, track_obj drops the
            // call.
            Glib::signal_idle().connect_once(sigc::track_obj([this, host] {
                // Read at the idle moment, not at the click, so a change made to the list in
                // between is kept.
                auto kept = m_settings.shieldOffHosts.get();
                std::erase(kept, host);
                m_settings.shieldOffHosts.set(std::move(kept));
            }, *this));
        });
        m_exceptions->add(*Gtk::make_managed<Row>(host, std::optional<std::string>("Bouclier désactivé"), *reactivate));
    }
    for (const auto& rule : rules) {
        auto* remove = trashButton();
        // Keeps the id rather than the rule, as the reference belongs to a list that may have
        // changed by the time the removal runs.
        remove->signal_clicked().connect([this, id = rule.id] {
            Glib::signal_idle().connect_once(sigc::track_obj([this, id] { m_services.zaps.remove(id); }, *this));
        });
        m_exceptions->add(*Gtk::make_managed<Row>(rule.host, std::optional<std::string>(rule.selector), *remove));
    }
}

void ShieldSettings::clearWebsiteData()
{
    // An empty function counts as a failure and is reported at once; calling it would throw
    // std::bad_function_call.
    if (!m_services.clearWebsiteData) {
        m_browser.showToast(clearFailedToast());
        return;
    }
    // The browser store outlives the pane in the program; the handle tells
    // when it does not (tests).
    m_services.clearWebsiteData([browser = &m_browser, alive = m_browser.weakHandle()](bool succeeded) {
        // The answer may come after the pane is closed, so the callback uses nothing of the pane:
        // the store's pointer, its handle and two static functions are enough.
        if (!alive.expired())
            browser->showToast(succeeded ? clearedToast() : clearFailedToast());
    });
}

double ShieldSettings::barWidth(double available, int64_t count, int64_t largest)
{
    // A largest count of 0 divides by 1 instead. With 200 available and a largest count of 100, a
    // count of 25 gives 50, while a count of 1 would give 2 and is raised to 6.
    double maximum = largest > 0 ? static_cast<double>(largest) : 1.0;
    return std::max(smallestBar, available * static_cast<double>(count) / maximum);
}

Toast ShieldSettings::clearedToast()
{
    Toast toast;
    toast.icon = "trash.fill";
    toast.title = L("Données des sites effacées");
    toast.tint = "red";
    toast.duration = 3.2;
    return toast;
}

Toast ShieldSettings::clearFailedToast()
{
    // The same failure as the history page's own clearing.
    return BrowsingDataClearing::failureToast();
}

SiteBar::SiteBar(int64_t count, int64_t largest)
    : m_count(count)
    , m_largest(largest)
{
    add_css_class("vn-site-bar");
}

double SiteBar::filledWidth() const
{
    // barWidth can return more than there is: in a bar 4 wide it gives 6, cut back to 4 here. At
    // width 0 the result is 0.
    return std::min(static_cast<double>(get_width()), ShieldSettings::barWidth(get_width(), m_count, m_largest));
}

Gtk::SizeRequestMode SiteBar::get_request_mode_vfunc() const
{
    // Neither dimension depends on the other, which is why measure_vfunc ignores the size it is
    // given.
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void SiteBar::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    // -1 tells GTK that the bar has no baseline to align on.
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // The minimum leaves room for the shortest capsule. The natural width is only a wish: in
        // the card the bar expands into what the name and the number leave.
        minimum = static_cast<int>(ShieldSettings::smallestBar);
        natural = 120;
    } else {
        minimum = natural = height;
    }
}

void SiteBar::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    double width = filledWidth();
    // Nothing to draw before the bar has been given a width.
    if (width <= 0)
        return;
    // Drawn at the fixed height from the top, not at the allocated height; centring in the row is
    // left to the widget's vertical alignment.
    auto bounds = drawing::rect(0, 0, width, height);
    auto gradient = LinearGradient::evenlySpaced({ Color::fromHex("#34D399"), Color::fromHex("#059669") }, UnitPoint::leading(), UnitPoint::trailing());
    // Half the height, 4, as the radius makes the ends round.
    drawing::fillRoundedGradient(snapshot->gobj(), bounds, height / 2.0, gradient);
}

}
