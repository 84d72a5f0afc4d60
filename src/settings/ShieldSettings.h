// The shield pane: what the content shield did for the current profile (four
// counters and the five busiest sites), every switch of the shield, the sites
// where it is off and the page elements the user removed, and three data
// actions (clear the website data, the history, the counters). It keeps no
// state: it follows the privacy counters, the zap rules and the settings
// store as they change, so the counters move while the pane is open.
#pragma once

#include "browser/Toast.h"

#include <gtkmm/box.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Gtk {
class Button;
class Label;
}

namespace vantrel {

class BigStat;
class BrowserStore;
class HistoryStore;
class PrivacyStats;
class SettingsCard;
class SettingsStore;
class ZapStore;

class ShieldSettings : public Gtk::Box {
public:
    struct Services {
        PrivacyStats& stats;
        ZapStore& zaps;
        HistoryStore& history;
        // Removes every kind of website data of the profile, of any age, and
        // answers with whether it all went.
        std::function<void(std::function<void(bool succeeded)> done)> clearWebsiteData;
        // The number of hosts of the shield's built-in lists.
        size_t blockedHostCount { 0 };
    };
    // The current profile's stores and website data.
    static Services sharedServices();

    ShieldSettings(SettingsStore& settings, BrowserStore& browser, Services services);

    BigStat& trackersStat() { return *m_stats[0]; }
    BigStat& adsStat() { return *m_stats[1]; }
    BigStat& cookiesStat() { return *m_stats[2]; }
    BigStat& timeSavedStat() { return *m_stats[3]; }
    // Null while no site is counted.
    SettingsCard* topSitesCard() const { return m_topSites; }
    SettingsCard& exceptionsCard() { return *m_exceptions; }
    // Null while there is an exception or a zap rule.
    Gtk::Label* noExceptionsNote() const { return m_noExceptions; }
    Gtk::Button& clearWebsiteDataButton() { return *m_clearWebsiteData; }
    Gtk::Button& clearHistoryButton() { return *m_clearHistory; }
    Gtk::Button& resetCountersButton() { return *m_resetCounters; }

    // The width of a busiest-site bar: its share of the largest count, but
    // never under 6 points.
    static double barWidth(double available, int64_t count, int64_t largest);
    static constexpr double smallestBar = 6;

    // The toasts of "Effacer cookies et données des sites…".
    static Toast clearedToast();
    static Toast clearFailedToast();

private:
    void showCounters();
    void showTopSites();
    void showExceptions();
    void clearWebsiteData();

    SettingsStore& m_settings;
    BrowserStore& m_browser;
    Services m_services;
    BigStat* m_stats[4] {};
    Gtk::Widget* m_topSitesPlace { nullptr };
    SettingsCard* m_topSites { nullptr };
    std::vector<std::pair<std::string, int64_t>> m_shownTopSites;
    SettingsCard* m_exceptions { nullptr };
    Gtk::Label* m_noExceptions { nullptr };
    Gtk::Button* m_clearWebsiteData { nullptr };
    Gtk::Button* m_clearHistory { nullptr };
    Gtk::Button* m_resetCounters { nullptr };
};

// One bar of the busiest-sites card: a capsule, green from the leading to the
// trailing edge, as wide as its share of the largest count.
class SiteBar : public Gtk::Widget {
public:
    SiteBar(int64_t count, int64_t largest);

    // The capsule's width at the bar's current width.
    double filledWidth() const;

    static constexpr int height = 8;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    int64_t m_count;
    int64_t m_largest;
};

}
