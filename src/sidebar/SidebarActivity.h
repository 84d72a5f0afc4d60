// The sidebar's activity area: the latest toasts as quiet notices, the card
// of the tab playing media, the update badge and the status row (memory
// chip, downloads button, notice bell). Follows the store's toasts and the
// tabs' media as they change; keeps nothing between rebuilds.
#pragma once

#include "sidebar/IdleUpdate.h"
#include "platform/Connections.h"

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <vector>

namespace vantrel {

class BrowserStore;
class BrowserTab;
class NoticeBell;
class QuietNotice;
class SettingsStore;

class SidebarActivity : public Gtk::Box {
public:
    // Builders for the parts other subsystems own (the window's memory chip,
    // the downloads button, the now-playing card, the update badge). Until
    // one is installed its place stays empty.
    struct Slots {
        static inline std::function<Gtk::Widget*(BrowserStore&)> memoryChip;
        static inline std::function<Gtk::Widget*(BrowserStore&)> downloadsButton;
        static inline std::function<Gtk::Widget*(BrowserStore&, const std::shared_ptr<BrowserTab>&)> nowPlayingCard;
        static inline std::function<Gtk::Widget*()> updateBadge;
    };

    static constexpr size_t shownToastLimit = 3;

    SidebarActivity(BrowserStore& store, SettingsStore& settings);
    ~SidebarActivity() override;

    // The tab whose media card is shown: the first playing tab among those
    // with undismissed media that are not TV tabs, else the first of them.
    static std::shared_ptr<BrowserTab> nowPlayingTab(const BrowserStore& store, bool miniPlayer);

    std::vector<QuietNotice*> notices() const;
    NoticeBell& bell() { return *m_bell; }
    void flush() { m_update.flush(); }

private:
    void rebuildNotices();
    void rebuildNowPlaying();

    BrowserStore& m_store;
    SettingsStore& m_settings;
    Gtk::Box* m_notices { nullptr };
    Gtk::Box* m_nowPlaying { nullptr };
    // The tab of the card shown in m_nowPlaying.
    std::weak_ptr<BrowserTab> m_cardTab;
    NoticeBell* m_bell { nullptr };
    IdleUpdate m_update { [this] { rebuildNotices(); } };
    IdleUpdate m_mediaUpdate { [this] { rebuildNowPlaying(); } };
    Connections m_connections;
    Connections m_tabConnections;
};

}
