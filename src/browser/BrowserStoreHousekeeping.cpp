// The minute tick (break reminder, awake-tab limit, update check, idle
// suspension) and the relief of memory pressure.
#include "browser/BrowserStore.h"

#include "browser/BrowserHooks.h"
#include "platform/Localize.h"
#include "storage/SettingsStore.h"

#include <glib.h>

#include <algorithm>

namespace vantrel {

namespace {

constexpr int breakAfterActiveMinutes = 60;
constexpr int idleMinutesResettingTheCount = 5;
constexpr int activeMinutesAfterPostponing = 45;
constexpr size_t faviconMemoryKeptBelow = 200;

int localHour(Date date)
{
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
    GDateTime* local = g_date_time_new_from_unix_local(seconds);
    if (!local)
        return 12;
    int hour = g_date_time_get_hour(local);
    g_date_time_unref(local);
    return hour;
}

}

void BrowserStore::startHousekeeping()
{
    if (housekeeping)
        housekeeping->cancel();
    if (!memoryPressure) {
        memoryPressure = MemoryPressureSource::create([handle = weakHandle()](MemoryPressure level) {
            if (auto store = handle.lock())
                store->handleMemoryPressureEvent(level);
        });
    }
    housekeeping = MainQueue::repeating(housekeepingInterval, [handle = weakHandle()] {
        if (auto store = handle.lock())
            store->housekeepingTick();
    });
}

void BrowserStore::housekeepingTick()
{
    remindBreak();
    enforceAwakeTabLimit();
    // The updater decides itself whether a check is due; the tick does not
    // wait for it.
    MainQueue::post([handle = weakHandle()] {
        if (auto store = handle.lock(); store && store->m_updateCheck)
            store->m_updateCheck->autoCheckIfDue();
    });
    suspendIdleTabs();
}

void BrowserStore::suspendIdleTabs()
{
    int64_t minutes = m_settings.suspendAfterMinutes.get();
    if (minutes < 1)
        return;
    Date cutoff = m_clock() - std::chrono::minutes(minutes);
    for (const auto& tab : allTabs()) {
        if (tab->id == selectedID.get() || tab->id == secondaryID.get())
            continue;
        // Selected exactly at the cut-off is not idle yet.
        if (tab->lastActive < cutoff)
            tab->suspend();
    }
}

void BrowserStore::enforceAwakeTabLimit()
{
    int64_t limit = m_settings.maxAwakeTabs.get();
    if (limit < 1)
        return;
    // Tabs shown in the panes, playing media, holding the audio focus or in
    // the TV mode neither count nor lose their view here; nor does a tab
    // whose first page is still loading (it is counted once it has loaded).
    Tabs candidates;
    for (const auto& tab : allTabs()) {
        if (!tab->controller || tab->id == selectedID.get() || tab->id == secondaryID.get())
            continue;
        if (tab->isPlayingMedia.get() || tab->isAudioFocus.get() || tab->isTV.get())
            continue;
        if (tab->controller->isOpeningFirstPage())
            continue;
        candidates.push_back(tab);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a->lastActive > b->lastActive; });
    for (size_t index = static_cast<size_t>(limit); index < candidates.size(); ++index)
        candidates[index]->suspend();
}

void BrowserStore::handleMemoryPressureEvent(MemoryPressure level)
{
    relieveMemoryPressure(level);
}

void BrowserStore::relieveMemoryPressure(MemoryPressure level)
{
    // Idle time and the TV mode play no part; suspension itself spares the
    // tabs playing media or holding the audio focus.
    for (const auto& tab : allTabs()) {
        if (tab->id != selectedID.get() && tab->id != secondaryID.get())
            tab->suspend();
    }
    emptyURLCache();
    if (level != MemoryPressure::critical)
        return;
    if (faviconMemoryCount() > faviconMemoryKeptBelow)
        emptyFaviconMemory();
    MainQueue::post([handle = weakHandle()] {
        if (handle.lock())
            emptyHorizonCache();
    });
}

void BrowserStore::remindBreak()
{
    if (!m_settings.breakReminder.get())
        return;
    if (applicationActive) {
        ++activeMinutes;
        idleMinutes = 0;
    } else if (++idleMinutes >= idleMinutesResettingTheCount) {
        activeMinutes = 0;
    }
    if (activeMinutes < breakAfterActiveMinutes)
        return;
    activeMinutes = 0;
    auto toast = breakReminderToast(localHour(m_clock()));
    toast.action = [handle = weakHandle()] {
        if (auto store = handle.lock())
            store->activeMinutes = activeMinutesAfterPostponing;
    };
    showToast(toast);
}

Toast BrowserStore::breakReminderToast(int hour)
{
    bool late = hour >= 23 || hour < 5;
    return Toast {
        .icon = late ? "moon.stars.fill" : "cup.and.saucer.fill",
        .title = late ? L("Il se fait tard") : L("Une petite pause ?"),
        .subtitle = late ? L("Une heure d'écran de plus. Vos onglets vous attendront demain.") : L("Ça fait une heure. Vos yeux vous diront merci."),
        .tint = late ? "indigo" : "orange",
        .style = Toast::Style::zelth,
        .actionLabel = L("Dans 15 min"),
        .duration = 12,
    };
}

}
