// The commands on the active tab (home, reopen, copy, bookmark, duplicates,
// back and forward, zoom, Boost, audio focus) and the panel toggles.
#include "browser/BrowserStore.h"

#include "browser/SiteZoom.h"

#include "browser/BrowserHooks.h"
#include "browser/BrowserStoreMutation.h"
#include "browser/UrlForInput.h"
#include "platform/CountedText.h"
#include "platform/Defaults.h"
#include "platform/Localize.h"
#include "storage/SettingsStore.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>

namespace vantrel {

namespace {

// formatL fills "%d" and "%@"; a literal "%%" is left for us to fold.
std::string foldingPercent(std::string text)
{
    // Each "%%" loses one sign and the search resumes after the one that stays, so a kept sign
    // never pairs with a later one: "150 %%" becomes "150 %", and "%%%%" becomes "%%".
    for (size_t at = text.find("%%"); at != std::string::npos; at = text.find("%%", at + 1))
        text.erase(at, 1);
    return text;
}

// False for a null tab too, so callers can pass activeTab() unchecked.
bool showsWebPage(const std::shared_ptr<BrowserTab>& tab)
{
    return tab && !tab->internalPage.get();
}

}

// With a home address set, loads it in the active tab or in a new first one; with a blank setting,
// falls back to a new-tab page, preferring one that already exists. While a change record is being
// delivered, the whole command is posted again and nothing happens now.
void BrowserStore::goHome()
{
    if (deferredWhileDelivering([](BrowserStore& store) { store.goHome(); }))
        return;
    std::string home = trimmingWhitespace(m_settings.homeURL.get());
    auto active = activeTab();
    if (!home.empty()) {
        Url url = urlForInput(home, m_settings.searchEngine.get());
        if (active) {
            auto page = active->internalPage.get();
            // Only a web page or the new-tab page is navigated in place. Other internal pages stay
            // open, and the home address goes to a new tab instead.
            if (!page || *page == InternalPage::newTab) {
                active->load(url);
                return;
            }
        }
        openFirst({ .url = url });
        return;
    }
    // An absent internal page never equals newTab, so a web page goes on to the search below.
    if (active && active->internalPage.get() == InternalPage::newTab)
        return;
    // Looks at top-level tabs only: a new-tab page nested under another tab is not found, and a
    // further one is opened.
    for (const auto& tab : currentTabs()) {
        if (tab->internalPage.get() == InternalPage::newTab) {
            select(tab);
            return;
        }
    }
    openFirst({});
}

void BrowserStore::reopenLastClosedTab()
{
    if (deferredWhileDelivering([](BrowserStore& store) { store.reopenLastClosedTab(); }))
        return;
    // The sink gets the store itself, to reopen the tab in it; without a sink the command does
    // nothing.
    if (m_logbook)
        m_logbook->reopenLatest(*this);
}

void BrowserStore::copyLink()
{
    auto active = activeTab();
    if (!active || !active->url.get())
        return;
    // Cleaned whatever the link-cleaning setting says.
    Url link = linkWithoutTracking(*active->url.get());
    // The toast confirms the copy, so a failed clipboard write must return before it.
    if (!writeToClipboard(link.absoluteString()))
        return;
    showToast(Toast { .icon = "link", .title = L("Lien copié"), .subtitle = link.host(), .tint = "blue" });
}

void BrowserStore::bookmarkActivePage()
{
    auto active = activeTab();
    if (!active || !active->url.get() || !m_bookmarks)
        return;
    const Url& address = *active->url.get();
    // The merge's count picks the title: above 0 the page was added, otherwise it was already
    // there.
    int added = m_bookmarks->merge({ PageBookmark { Uuid::random(), active->displayTitle(), address, "Vantrel", "Vantrel" } });
    showToast(Toast {
        .icon = "bookmark.fill",
        .title = added > 0 ? L("Ajouté aux signets") : L("Déjà dans vos signets"),
        .subtitle = siteHost(address),
        .tint = "orange",
        .actionLabel = L("Voir"),
        .action = [handle = weakHandle()] {
            // The toast's action may run after the store has gone; the weak handle then makes it
            // do nothing.
            if (auto store = handle.lock())
                store->showBookmarksPage();
        },
    });
}

// Keeps the first tab of each address in depth-first order and closes the later ones, nested tabs
// included: for A, B, A, A the third and fourth go. Duplicates are collected before the first
// close, because closing edits the trees being walked.
void BrowserStore::closeDuplicateTabs()
{
    if (deferredWhileDelivering([](BrowserStore& store) { store.closeDuplicateTabs(); }))
        return;
    std::unordered_set<std::string> seen;
    Tabs duplicates;
    for (const auto& tab : flattenTabs(currentTabs())) {
        // Tabs without an address are never duplicates. Whole addresses are compared, so two pages
        // of one site both stay.
        if (const auto& address = tab->url.get(); address && !seen.insert(address->absoluteString()).second)
            duplicates.push_back(tab);
    }
    // Under "ask" a duplicate is only asked about: it waits for its answer
    // and is not counted as closed.
    int closed = 0;
    bool asked = false;
    {
        // Joins all the closes into one change record; the block ends it before a toast is shown.
        Mutation mutation(*this);
        for (const auto& tab : duplicates) {
            if (closeUnderPolicy(tab, Question::waits))
                ++closed;
            else
                asked = true;
        }
    }
    if (closed > 0) {
        showToast(Toast { .icon = "square.on.square.dashed", .title = countedL(closed, "%d doublon fermé", "%d doublons fermés"), .tint = "blue" });
    } else if (!asked) {
        showToast(Toast { .icon = "square.on.square.dashed", .title = L("Aucun doublon"), .tint = "blue" });
    }
}

// In a split, moves the focus from the secondary pane to the primary one before touching page
// history. goForward mirrors this, so history goes back only from the primary pane and forward
// only from the secondary. A secondaryID that matches no tab does not count as a split.
void BrowserStore::goBack()
{
    if (tabWithID(secondaryID.get()) && focusedPane.get() == Pane::secondary) {
        perform(paneFocusSpring, [&] { focusedPane.set(Pane::primary); });
        return;
    }
    if (auto active = activeTab(); active && active->controller)
        active->controller->goBack();
}

void BrowserStore::goForward()
{
    if (tabWithID(secondaryID.get()) && focusedPane.get() == Pane::primary) {
        perform(paneFocusSpring, [&] { focusedPane.set(Pane::secondary); });
        return;
    }
    if (auto active = activeTab(); active && active->controller)
        active->controller->goForward();
}

void BrowserStore::zoomActiveTab(double delta)
{
    auto active = activeTab();
    if (!active || !active->controller)
        return;
    // The step is added, then limited to 0.3 to 3.0: 2.95 plus 0.1 gives 3.0. The stored, limited
    // value is what the page, the site memory and the toast use.
    active->zoom.set(std::clamp(active->zoom.get() + delta, minimumZoom, maximumZoom));
    double zoom = active->zoom.get();
    active->controller->setPageZoom(zoom);
    // A private tab's zoom is not remembered, and its toast claims nothing.
    std::optional<std::string> subtitle;
    if (!active->isPrivate && active->url.get()) {
        if (auto host = siteHost(*active->url.get())) {
            saveSiteZoom(*host, zoom, userDefaults());
            subtitle = formatL("Retenu pour %@", { *host });
        }
    }
    // Rounds because the product can fall just short: 1.15 * 100 is slightly under 115 and would
    // be cut to 114.
    auto percent = std::lround(zoom * 100);
    showToast(Toast {
        .icon = "plus.magnifyingglass",
        .title = foldingPercent(formatL("Zoom %d %%", { std::to_string(percent) })),
        .subtitle = subtitle,
        .tint = "blue",
    });
}

// Unlike zoomActiveTab, also works without a controller, and shows no toast.
void BrowserStore::resetZoom()
{
    auto active = activeTab();
    if (!active)
        return;
    active->zoom.set(1.0);
    if (active->controller)
        active->controller->setPageZoom(1.0);
    // Also for a private tab: forgetting stores nothing about the visit.
    if (active->url.get()) {
        if (auto host = siteHost(*active->url.get()))
            saveSiteZoom(*host, 1.0, userDefaults());
    }
}

void BrowserStore::openBoost()
{
    if (!showsWebPage(activeTab())) {
        showToast(Toast { .icon = "wand.and.stars", .title = L("Ouvrez d'abord une page web."), .tint = "orange" });
        return;
    }
    if (!showShield.get()) {
        showBoost.set(true);
        return;
    }
    // The shield panel leaves first; the two never slide at once.
    showShield.set(false);
    // The delayed work holds only a weak handle, so a store destroyed within the 0.3 s is not
    // touched.
    MainQueue::postAfter(0.3, [handle = weakHandle()] {
        if (auto store = handle.lock())
            store->showBoost.set(true);
    });
}

void BrowserStore::toggleAudioFocus()
{
    auto active = activeTab();
    if (!showsWebPage(active)) {
        notifyNoWebPage();
        return;
    }
    bool on = !active->isAudioFocus.get();
    // The state belongs to the tab, and without a controller only this flag changes.
    active->isAudioFocus.set(on);
    if (active->controller)
        active->controller->evaluateScript(audioFocusScript(on));
    if (on)
        showToast(Toast { .icon = "waveform", .title = "Focus Audio activé", .subtitle = "Rendu vidéo coupé, seul le son continue", .tint = "mint" });
    else
        showToast(Toast { .icon = "play.rectangle", .title = "Focus Audio désactivé", .tint = "mint" });
}

// "On" adds one style element under a fixed id, which a repeat reuses, and replaces the page's
// frame function with a 1000 ms timer. Hiding by visibility does not pause media, so the sound
// goes on.
std::string BrowserStore::audioFocusScript(bool on)
{
    // Both steps are guarded, so "off" does no harm on a page never switched on. The saved frame
    // function stays in place for the next "on".
    if (!on) {
        return R"JS((()=>{const s=document.getElementById('__quilm_audio');if(s)s.remove();)JS"
               R"JS(if(window.__quilmRAF)window.requestAnimationFrame=window.__quilmRAF;return true;})())JS";
    }
    // The page's own frame function is kept only once, so that a second
    // "on" does not keep the slowed one.
    return R"JS((()=>{let s=document.getElementById('__quilm_audio');)JS"
           R"JS(if(!s){s=document.createElement('style');s.id='__quilm_audio';document.documentElement.appendChild(s);})JS"
           R"JS(s.textContent='*,*::before,*::after{animation:none!important;transition:none!important}')JS"
           R"JS(+'video,canvas,img,svg,iframe:not([src*="youtube"]){visibility:hidden!important}')JS"
           R"JS(+'html,body{background:#000!important}';)JS"
           R"JS(document.querySelectorAll('video').forEach(v=>{try{v.disablePictureInPicture=true}catch(e){}});)JS"
           R"JS(if(!window.__quilmRAF)window.__quilmRAF=window.requestAnimationFrame;)JS"
           R"JS(window.requestAnimationFrame=function(c){return setTimeout(function(){c(performance.now())},1000)};)JS"
           R"JS(return true;})())JS";
}

void BrowserStore::toggleSidebar()
{
    // Either flag alone hides the sidebar, so showing it must clear both.
    if (m_settings.compactMode.get() || sidebarHidden.get()) {
        m_settings.compactMode.set(false);
        sidebarHidden.set(false);
    } else {
        sidebarHidden.set(true);
    }
}

bool BrowserStore::sidebarVisible() const
{
    // In any other layout this is false, whatever toggleSidebar sets.
    return m_settings.layout.get() == LayoutMode::sidebar && !sidebarHidden.get() && !m_settings.compactMode.get();
}

void BrowserStore::toggleAgents()
{
    showAgents.set(!showAgents.get());
    // Opening the agents closes the library, as toggleLibrary does the other way round.
    // lastLibrary is kept, so the section can come back.
    if (showAgents.get() && library.get())
        library.set(std::nullopt);
}

void BrowserStore::toggleLibrary(std::optional<LibrarySection> section)
{
    auto target = section.value_or(lastLibrary);
    // Asking for the open section closes it, and so does asking for none while any is open. With
    // the notebook open, naming another section switches to it. With nothing open, no argument
    // reopens lastLibrary.
    bool closing = library.get() == target || (!section && library.get());
    library.set(closing ? std::optional<LibrarySection>() : std::optional<LibrarySection>(target));
    if (closing)
        return;
    lastLibrary = target;
    showAgents.set(false);
}

}
