/*
 * Stacks notice cards, a media card, an optional update badge and a status row, and keeps the
 * first two in step with the store. Signal handlers only schedule an updater; the updaters run
 * rebuildNotices and rebuildNowPlaying, which compare what is shown with the current state and
 * keep a card that still applies. The tabs' own media signals are connected anew on each media
 * rebuild, so that the connections follow the list of tabs.
 */
#include "sidebar/SidebarActivity.h"

#include "browser/BrowserStore.h"
#include "browser/BrowserTab.h"
#include "sidebar/NoticeBell.h"
#include "sidebar/QuietNotice.h"
#include "storage/SettingsStore.h"

#include <algorithm>

namespace vantrel {

SidebarActivity::SidebarActivity(BrowserStore& store, SettingsStore& settings)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 6)
    , m_store(store)
    , m_settings(settings)
{
    add_css_class("vn-sidebar-activity");
    set_margin_start(10);
    set_margin_end(10);

    // The two boxes are created empty and stay for good, so rebuilds swap their children without
    // disturbing the order of the area.
    m_notices = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    append(*m_notices);
    m_nowPlaying = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    append(*m_nowPlaying);
    // The badge, chip and downloads builders are read only here, so they must be installed before
    // this object is made. A builder may also return null, which leaves its place out.
    if (Slots::updateBadge) {
        if (auto* badge = Slots::updateBadge())
            append(*badge);
    }

    auto* status = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 2);
    status->set_valign(Gtk::Align::CENTER);
    if (Slots::memoryChip) {
        if (auto* chip = Slots::memoryChip(store))
            status->append(*chip);
    }
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    // The spacer takes the spare width and pushes the downloads button and the bell to the far
    // end.
    spacer->set_hexpand(true);
    status->append(*spacer);
    if (Slots::downloadsButton) {
        if (auto* downloads = Slots::downloadsButton(store))
            status->append(*downloads);
    }
    m_bell = Gtk::make_managed<NoticeBell>(store);
    status->append(*m_bell);
    append(*status);

    m_connections += store.toasts.changed().connect([this] { m_update.schedule(); });
    m_connections += settings.miniPlayer.changed().connect([this] { m_mediaUpdate.schedule(); });
    m_connections += store.changes().connect([this](const BrowserStoreChange&) { m_mediaUpdate.schedule(); });
    rebuildNotices();
    rebuildNowPlaying();
}

SidebarActivity::~SidebarActivity()
{
    // The handlers capture this and use the updaters, so they are cut before any member is
    // destroyed.
    m_connections.clear();
    m_tabConnections.clear();
}

std::shared_ptr<BrowserTab> SidebarActivity::nowPlayingTab(const BrowserStore& store, bool miniPlayer)
{
    if (!miniPlayer)
        return nullptr;
    std::shared_ptr<BrowserTab> first;
    for (const auto& tab : store.allTabs()) {
        if (!tab->mediaTitle.get() || tab->mediaDismissed.get() || tab->isTV.get())
            continue;
        // A playing tab wins at once, even after a paused one: with A paused and B playing the
        // result is B, and with both paused it is A.
        if (tab->isPlayingMedia.get())
            return tab;
        if (!first)
            first = tab;
    }
    return first;
}

std::vector<QuietNotice*> SidebarActivity::notices() const
{
    std::vector<QuietNotice*> cards;
    for (auto* child = m_notices->get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* card = dynamic_cast<QuietNotice*>(child))
            cards.push_back(card);
    }
    return cards;
}

void SidebarActivity::rebuildNotices()
{
    const auto& toasts = m_store.toasts.get();
    // With 5 toasts and a limit of 3, first is 2 and the last three are shown. The comparison
    // keeps the unsigned subtraction from wrapping when there are fewer.
    size_t first = toasts.size() > shownToastLimit ? toasts.size() - shownToastLimit : 0;
    // A card that stays keeps its widget (and its hover); others come and go.
    auto cards = notices();
    // The cards were collected beforehand, so removing one does not break a walk over the
    // siblings.
    for (auto* card : cards) {
        bool stays = std::any_of(toasts.begin() + static_cast<std::ptrdiff_t>(first), toasts.end(),
            [&](const Toast& toast) { return toast.id == card->toast().id; });
        if (!stays)
            m_notices->remove(*card);
    }
    // The last card handled, after which a new one is inserted. With cards 2 and 3 kept and toast
    // 4 new, 4 lands after 3; cards already there are not moved.
    Gtk::Widget* previous = nullptr;
    for (size_t index = first; index < toasts.size(); ++index) {
        QuietNotice* existing = nullptr;
        for (auto* child = m_notices->get_first_child(); child; child = child->get_next_sibling()) {
            auto* card = dynamic_cast<QuietNotice*>(child);
            if (card && card->toast().id == toasts[index].id)
                existing = card;
        }
        if (!existing) {
            existing = Gtk::make_managed<QuietNotice>(m_store, toasts[index]);
            if (previous)
                m_notices->insert_child_after(*existing, *previous);
            else
                m_notices->prepend(*existing);
        }
        previous = existing;
    }
    m_notices->set_visible(m_notices->get_first_child() != nullptr);
}

void SidebarActivity::rebuildNowPlaying()
{
    // Tabs may have come or gone since the last run, so all are connected afresh, and this happens
    // before the early return below.
    m_tabConnections.clear();
    // The media fields of every tab decide which card shows.
    for (const auto& tab : m_store.allTabs()) {
        m_tabConnections += tab->mediaTitle.changed().connect([this] { m_mediaUpdate.schedule(); });
        m_tabConnections += tab->mediaDismissed.changed().connect([this] { m_mediaUpdate.schedule(); });
        m_tabConnections += tab->isPlayingMedia.changed().connect([this] { m_mediaUpdate.schedule(); });
    }
    auto tab = nowPlayingTab(m_store, m_settings.miniPlayer.get());
    // A card follows its tab's media by itself: while the same tab is chosen
    // it stays, so a card under the pointer keeps its hover and a click on
    // it is not lost to a card made anew between the press and the release.
    if (tab && m_nowPlaying->get_first_child() && m_cardTab.lock() == tab)
        return;
    while (auto* child = m_nowPlaying->get_first_child())
        m_nowPlaying->remove(*child);
    // Set again only once a card really exists, so after a missing builder or a null card the next
    // run tries again.
    m_cardTab.reset();
    if (tab && Slots::nowPlayingCard) {
        if (auto* card = Slots::nowPlayingCard(m_store, tab)) {
            m_nowPlaying->append(*card);
            m_cardTab = tab;
        }
    }
    m_nowPlaying->set_visible(m_nowPlaying->get_first_child() != nullptr);
}

}
