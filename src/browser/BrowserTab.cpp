/*
 * Builds a tab from its options, makes and drops its web view on demand, and turns the tab into
 * its stored form. Most methods turn on the controller pointer: load and ensureController fill it,
 * while suspend, tearDown and the destructor release it. The address and the mute state live in
 * the tab itself, so they outlast a web view and are applied to the next one. ensureController
 * calls shared_from_this, so the tab must already be held by a shared_ptr, as create provides.
 */
#include "browser/BrowserTab.h"

#include "browser/BrowserStore.h"
#include "platform/Localize.h"

namespace vantrel {

namespace {

std::string initialTitle(const BrowserTab::Options& options)
{
    if (options.title)
        return *options.title;
    if (options.url && options.url->host())
        return *options.url->host();
    // Stored as the plain text: the translation is applied when shown.
    return "Nouvel onglet";
}

// Given both a URL and a page, the tab keeps both and the page is what shows, until load clears
// it.
std::optional<InternalPage> initialPage(const BrowserTab::Options& options)
{
    if (!options.url && !options.internalPage)
        return InternalPage::newTab;
    return options.internalPage;
}

// The folder that holds a file: the URL without its last path component.
Url containingFolder(const Url& file)
{
    std::string text = file.absoluteString();
    text = text.substr(0, text.find_first_of("?#"));
    constexpr std::string_view root = "file:///";
    while (text.size() > root.size() && text.ends_with('/'))
        text.pop_back();
    auto slash = text.rfind('/');
    if (slash != std::string::npos && slash + 1 >= root.size())
        text.erase(slash + 1);
    return Url::parse(text).value_or(file);
}

}

std::shared_ptr<BrowserTab> BrowserTab::create(Options options)
{
    // make_shared needs a public constructor; the private Passkey type keeps other code from
    // calling it.
    return std::make_shared<BrowserTab>(Passkey(), std::move(options));
}

BrowserTab::BrowserTab(Passkey, Options options)
    : id(Uuid::random())
    , title(initialTitle(options))
    , url(options.url)
    , internalPage(initialPage(options))
    , isGhost(options.isGhost)
    , isPrivate(options.isPrivate)
    , lastActive(options.createdAt.value_or(now()))
{
    if (options.lookUpCachedFavicon && options.url && options.url->host())
        favicon.set(cachedFavicon(*options.url->host()));
}

BrowserTab::~BrowserTab()
{
    // A tab freed with its web view still open (a tree dropped without
    // tearDown) must not leave the view behind.
    if (controller)
        controller->tearDown();
}

// An internal page's own name wins over the stored title, except for a thread, which shows its
// title when it has one.
std::string BrowserTab::displayTitle() const
{
    if (auto page = internalPage.get()) {
        switch (*page) {
        case InternalPage::newTab:
            return L("Nouvel onglet");
        case InternalPage::notebook:
            return "Notebook";
        case InternalPage::history:
            return L("Historique");
        case InternalPage::logbook:
            return "Logbook";
        case InternalPage::bookmarks:
            return L("Signets");
        case InternalPage::thread:
            return title.get().empty() ? L("Fil") : title.get();
        }
    }
    if (!title.get().empty())
        return title.get();
    if (url.get() && url.get()->host())
        return *url.get()->host();
    return L("Sans titre");
}

void BrowserTab::load(const Url& address)
{
    if (internalPage.get())
        internalPage.set(std::nullopt);
    // Must be set before ensureController, which loads whatever url holds. The early return below
    // then avoids loading the address a second time.
    url.set(address);
    if (!controller) {
        ensureController();
        return;
    }
    if (address.isFileURL())
        controller->loadFileURL(address, containingFolder(address));
    else
        controller->loadRequest(address);
}

TabController* BrowserTab::ensureController(const std::shared_ptr<WebViewConfiguration>& configuration)
{
    if (controller)
        return controller.get();
    const auto& factory = tabControllerFactory();
    if (!factory)
        return nullptr;
    auto made = factory(shared_from_this(), configuration);
    if (!made)
        return nullptr;
    // Stored before reapplyMute, which does nothing without a controller. The mute request goes
    // out before the load is started.
    controller = std::move(made);
    isSuspended.set(false);
    reapplyMute();
    if (!configuration && url.get())
        controller->loadRequest(*url.get());
    return controller.get();
}

void BrowserTab::suspend()
{
    if (!controller || isPlayingMedia.get() || isAudioFocus.get())
        return;
    // Moved out first, so code that runs during the teardown already sees a tab without a
    // controller. The url stays, and ensureController loads it again later.
    auto released = std::move(controller);
    released->tearDown();
    isSuspended.set(true);
}

void BrowserTab::tearDown()
{
    if (controller) {
        auto released = std::move(controller);
        released->tearDown();
    }
    // A copy: tearing down a web view may run code that edits the tree.
    auto kids = children.get();
    for (const auto& child : kids)
        child->tearDown();
}

std::string BrowserTab::muteScript(bool muted)
{
    std::string flag = muted ? "true" : "false";
    // The observer is created once per page and kept on the window. It reads the flag at every
    // change, so after unmuting it stays in place but does nothing.
    return "(()=>{window.__zelthMuted=" + flag + ";document.querySelectorAll('video,audio').forEach(x=>x.muted=" + flag
        + ");if(!window.__zelthMuteObs){window.__zelthMuteObs=new MutationObserver(()=>{if(window.__zelthMuted)document.querySelectorAll('video,audio').forEach(x=>x.muted=true)});window.__zelthMuteObs.observe(document,{childList:true,subtree:true});}})()";
}

void BrowserTab::setMuted(bool muted)
{
    // Recorded even without a web view; ensureController applies it when one is made.
    isMuted.set(muted);
    if (controller)
        controller->setMuted(muted);
}

void BrowserTab::reapplyMute()
{
    if (isMuted.get() && controller)
        controller->setMuted(true);
}

void BrowserTab::showToast(const Toast& toast)
{
    if (toastSink) {
        toastSink(toast);
        return;
    }
    if (auto owner = store.lock())
        owner->showToast(toast);
}

SessionTab BrowserTab::toSession() const
{
    SessionTab session;
    session.url = url.get();
    session.title = title.get();
    session.internalPage = internalPage.get();
    session.expanded = isExpanded.get();
    session.children.reserve(children.get().size());
    for (const auto& child : children.get()) {
        // Skipping a ghost child drops its whole subtree, even descendants that are not ghosts.
        // The tab's own flag is not tested, so that is up to the caller.
        if (!child->isGhost)
            session.children.push_back(child->toSession());
    }
    return session;
}

}
