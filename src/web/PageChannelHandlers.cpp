#include "web/PageChannelHandlers.h"
#include "web/WebViewMarks.h"

#include "browser/BrowserStore.h"
#include "browser/BrowserTab.h"
#include "library/FaviconCache.h"
#include "library/NotebookStore.h"
#include "library/PasswordStore.h"
#include "library/PrivacyStats.h"
#include "platform/CountedText.h"
#include "platform/Localize.h"
#include "platform/MainQueue.h"
#include "storage/SettingsStore.h"
#include "web/PageChannelState.h"
#include "web/PagePasswords.h"
#include "web/WebTabController.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <map>

namespace vantrel {

namespace {

constexpr int64_t maximumCountPerReport = 500;
constexpr int64_t maximumCountPerPage = 500;
constexpr size_t maximumHostsPerReport = 50;
constexpr size_t maximumHostCharacters = 120;
constexpr size_t maximumBlockedHosts = 300;
constexpr size_t maximumPasswordCharacters = 511;

SettingsStore& settingsOf(const BrowserTab& tab)
{
    if (auto store = tab.store.lock())
        return store->settings();
    return SettingsStore::shared();
}

std::string withoutWWW(std::string host)
{
    for (size_t found = host.find("www."); found != std::string::npos; found = host.find("www."))
        host.erase(found, 4);
    return host;
}

// The host the shield's reports are counted under: the message's, else the
// tab's without "www.".
std::string reportHost(const ScriptMessage& message, const BrowserTab& tab)
{
    if (auto host = message.string("host"))
        return prefixCharacters(*host, maximumHostCharacters);
    if (tab.url.get() && tab.url.get()->host())
        return withoutWWW(*tab.url.get()->host());
    return {};
}

std::string trimmedOfSpacesAndTabs(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The store whose notices keep the tab's toasts; none when the tab shows
// them elsewhere.
std::weak_ptr<BrowserStore> noticeStoreOf(const BrowserTab& tab)
{
    return tab.toastSink ? std::weak_ptr<BrowserStore>() : tab.store;
}

// Takes the button off the notice of toast `toastID`: its action has done
// its one-time work, or can no longer do it. Dropping the action also lets
// go of what it held. Posted: the action may be running from the very
// notice card that the change rebuilds.
void retireNoticeAction(std::weak_ptr<BrowserStore> store, const Uuid& toastID)
{
    MainQueue::post([store = std::move(store), toastID] {
        auto owner = store.lock();
        if (!owner)
            return;
        const auto& items = owner->notices.get();
        bool offered = std::any_of(items.begin(), items.end(), [&](const NoticeItem& item) {
            return item.id == toastID && (item.toast.action || item.toast.actionLabel);
        });
        if (!offered)
            return;
        owner->notices.modify([&](std::vector<NoticeItem>& current) {
            for (auto& item : current) {
                if (item.id != toastID)
                    continue;
                item.toast.action = nullptr;
                item.toast.actionLabel.reset();
            }
        });
    });
}

// A secret whose action is worth running only while its toast is on
// screen: when the toast ends the secret is wiped and its notice no longer
// offers the button, which would have nothing left to do.
std::shared_ptr<ToastSecret> secretForToast(std::string value, double duration, std::weak_ptr<BrowserStore> store, const Uuid& toastID)
{
    auto secret = std::make_shared<ToastSecret>(ToastSecret { std::move(value) });
    MainQueue::postAfter(duration, [weak = std::weak_ptr<ToastSecret>(secret), store = std::move(store), toastID] {
        if (auto held = weak.lock())
            held->clear();
        retireNoticeAction(store, toastID);
    });
    return secret;
}

// Where a login form sent its password, from the page script's report: an
// https address, or none when it went out in clear (plain http) or to a
// place that could not be read. A report without a target is of a form
// that sends to its own page.
bool sentOverHttps(const ScriptMessage& message)
{
    auto target = message.string("action");
    if (!target)
        return true;
    if (target->empty())
        return false;
    std::string scheme = target->substr(0, target->find(':'));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char letter) { return std::tolower(letter); });
    return scheme != "http" && scheme.size() < target->size();
}

// The offers to save a login, one per site, port and user name: a form's
// click and its submit both report the same login, and a person who sends
// the form twice gets one offer, holding the last password. An offer lives
// as long as its notice keeps the password.
struct SaveOffer {
    Uuid toastID;
    std::weak_ptr<ToastSecret> secret;
    std::weak_ptr<BrowserStore> store;
};

std::map<std::string, SaveOffer>& saveOffers()
{
    static std::map<std::string, SaveOffer> offers;
    return offers;
}

std::string saveOfferKey(const std::string& host, std::optional<int> port, const std::string& username)
{
    return host + '\n' + (port ? std::to_string(*port) : std::string()) + '\n' + username;
}

// An offer is on screen while its toast is (the store's list, where the tab
// posts to its store) and its action still holds the password.
bool isOnScreen(const SaveOffer& offer, const BrowserTab& tab)
{
    auto secret = offer.secret.lock();
    if (!secret || !secret->value)
        return false;
    auto store = tab.toastSink ? nullptr : tab.store.lock();
    if (!store)
        return true;
    const auto& toasts = store->toasts.get();
    return std::any_of(toasts.begin(), toasts.end(), [&](const Toast& toast) { return toast.id == offer.toastID; });
}

void handleKeep(const ScriptMessage& message, PageMessageContext& context)
{
    if (!message.isMainFrame)
        return;
    auto& state = context.state;
    Date current = state.clock();
    auto throttle = std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(keepThrottleSeconds));
    if (state.lastKeep && current >= *state.lastKeep && current - *state.lastKeep <= throttle)
        return;
    auto text = message.string("text");
    if (!text || text->empty())
        return;
    state.lastKeep = current;
    auto& tab = *context.tab;
    NotebookStore::shared().addKeep(prefixCharacters(*text, maximumKeptCharacters), tab.url.get(), tab.displayTitle());
    tab.showToast(Toast {
        .icon = "snowflake",
        .title = L("Gardé dans le Notebook"),
        .subtitle = prefixCharacters(*text, 60),
        .tint = "cyan",
        .style = Toast::Style::keep,
        .actionLabel = L("Ouvrir"),
        .action = [store = tab.store] {
            if (auto owner = store.lock())
                owner->toggleLibrary(LibrarySection::notebook);
        },
        .duration = 3.2,
    });
}

void handleTrackers(const ScriptMessage& message, PageMessageContext& context)
{
    auto& tab = *context.tab;
    int64_t delta = std::clamp<int64_t>(message.integer("delta").value_or(0), 0, maximumCountPerReport);
    int64_t ads = std::clamp<int64_t>(message.integer("ads").value_or(0), 0, maximumCountPerReport);
    // One page adds at most so much, however its scripts behave; once both
    // budgets are spent its reports change nothing.
    auto& counted = context.state.shieldCounts;
    bool reported = delta > 0 || ads > 0;
    delta = std::min(delta, std::max<int64_t>(maximumCountPerPage - counted.trackers, 0));
    ads = std::min(ads, std::max<int64_t>(maximumCountPerPage - counted.ads, 0));
    if (reported && delta == 0 && ads == 0)
        return;
    counted.trackers += delta;
    counted.ads += ads;
    std::string host = reportHost(message, tab);

    tab.trackersBlocked.set(tab.trackersBlocked.get() + delta);
    tab.adsBlocked.set(tab.adsBlocked.get() + ads);
    auto hosts = tab.blockedHosts.get();
    if (auto reported = message.stringList("hosts")) {
        size_t taken = std::min(reported->size(), maximumHostsPerReport);
        for (size_t index = 0; index < taken; ++index)
            hosts.push_back(prefixCharacters((*reported)[index], maximumHostCharacters));
    }
    std::sort(hosts.begin(), hosts.end());
    hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
    if (hosts.size() > maximumBlockedHosts)
        hosts.resize(maximumBlockedHosts);
    tab.blockedHosts.set(std::move(hosts));

    if (!tab.isPrivate)
        PrivacyStats::shared().record(delta, ads, host);
}

void handleCookies(const ScriptMessage& message, PageMessageContext& context)
{
    auto& tab = *context.tab;
    if (!tab.isPrivate)
        PrivacyStats::shared().recordCookie();
    if (!settingsOf(tab).cookieToast.get())
        return;
    bool top = message.boolean("top").value_or(false);
    if (!top && message.isMainFrame)
        return;
    int64_t blocked = message.integer("blocked").value_or(1);
    bool plural = blocked >= 2;
    std::string title = std::to_string(blocked) + (plural ? " cookies" : " cookie") + (plural ? " refusés" : " refusé");
    tab.showToast(Toast {
        .icon = "hand.raised.fill",
        .title = title,
        .subtitle = reportHost(message, tab),
        .tint = "orange",
        .style = Toast::Style::cookie,
        .duration = 3.6,
    });
}

void handleFavicon(const ScriptMessage& message, PageMessageContext& context)
{
    if (!message.isMainFrame)
        return;
    auto href = message.string("href");
    if (!href)
        return;
    auto icon = Url::parse(*href);
    if (!icon || (icon->scheme() != "http" && icon->scheme() != "https") || !icon->host())
        return;
    auto& tab = *context.tab;
    auto page = tab.url.get();
    if (!page || !page->host())
        return;
    // The cache keeps the icon within the page's reach: public, or the
    // page's own host when that host is on this computer or the local
    // network.
    FaviconCache::shared().fetch(*page->host(), *icon, context.tab, page->port().value_or(page->scheme() == "https" ? 443 : 80));
}

void handleMedia(const ScriptMessage& message, PageMessageContext& context)
{
    auto& tab = *context.tab;
    bool playing = message.boolean("playing").value_or(false);
    if (playing) {
        if (!tab.isPlayingMedia.get() && tab.mediaDismissed.get())
            tab.mediaDismissed.set(false);
        tab.isPlayingMedia.set(true);
    } else {
        tab.isPlayingMedia.set(false);
    }
    bool has = message.boolean("has").value_or(false);
    if (has) {
        std::string title = trimmedOfSpacesAndTabs(prefixCharacters(message.string("title").value_or(""), 500));
        tab.mediaTitle.set(title.empty() ? tab.displayTitle() : title);
        auto artist = message.string("artist");
        tab.mediaArtist.set(artist && !artist->empty() ? std::optional(prefixCharacters(*artist, 500)) : std::nullopt);
        std::optional<Url> artwork;
        if (auto art = message.string("art")) {
            if (auto url = Url::parse(*art); url && url->scheme() == "https")
                artwork = url;
        }
        tab.mediaArtwork.set(artwork);
        tab.mediaIsVideo.set(message.boolean("video").value_or(false));
    } else if (!playing) {
        tab.mediaTitle.set(std::nullopt);
    }
}

void offerFill(PageMessageContext& context, const std::string& pageHost, std::optional<int> pagePort)
{
    auto& access = PasswordAccess::current();
    if (!access.credentialsForHost)
        return;
    // Only the passwords of the page's own port: another port of the host
    // may be another server.
    auto credentials = access.credentialsForHost(pageHost);
    std::erase_if(credentials, [&](const SavedCredential& credential) { return !PasswordStore::isForPort(credential, pagePort); });
    if (credentials.empty())
        return;
    const auto& credential = credentials.front();
    std::string subtitle = credential.username.empty() ? pageHost : credential.username;
    if (credential.fromSystemKeyring)
        subtitle += std::string(" · ") + L("Trousseau de cet ordinateur");
    WeakRef<WebTabController> controller = context.controller ? context.controller->weakRef() : WeakRef<WebTabController>();
    context.tab->showToast(Toast {
        .icon = "touchid",
        .title = L("Se connecter avec le Trousseau"),
        .subtitle = subtitle,
        .tint = "orange",
        .actionLabel = L("Remplir"),
        .action = [controller, credential] {
            if (auto* owner = controller.get(); owner && !owner->isTornDown())
                fillCredential(*owner, credential);
        },
        .duration = 9.0,
    });
}

void handlePasswordField(const ScriptMessage& message, PageMessageContext& context)
{
    auto& tab = *context.tab;
    if (tab.hasPasswordField.get())
        return;
    tab.hasPasswordField.set(true);
    if (!message.isMainFrame || tab.isPrivate || !settingsOf(tab).offerAutofill.get() || !message.pageHost)
        return;
    offerFill(context, *message.pageHost, message.pagePort);
}

void handleNewPasswordField(const ScriptMessage& message, PageMessageContext& context)
{
    auto& tab = *context.tab;
    if (tab.hasPasswordField.get())
        return;
    tab.hasPasswordField.set(true);
    if (!message.isMainFrame || tab.isPrivate || message.originProtocol != "https" || !message.pageHost)
        return;
    if (!settingsOf(tab).suggestStrongPasswords.get())
        return;
    auto& access = PasswordAccess::current();
    std::string password = access.generate ? access.generate() : std::string();
    if (password.empty())
        return;
    constexpr double duration = 12.0;
    // The password is never written in the toast, and its action (which the
    // notices keep) stops holding it when the toast ends: filled later, it
    // could land in whatever page the tab shows by then.
    Uuid toastID = Uuid::random();
    auto store = noticeStoreOf(tab);
    auto secret = secretForToast(std::move(password), duration, store, toastID);
    std::string host = siteHostOfHost(*message.pageHost);
    std::optional<int> port = SavedCredential::storedPort(message.pagePort);
    WeakRef<WebTabController> controller = context.controller ? context.controller->weakRef() : WeakRef<WebTabController>();
    tab.showToast(Toast {
        .id = toastID,
        .icon = "key.horizontal.fill",
        .title = L("Utiliser un mot de passe fort ?"),
        .subtitle = countedL(static_cast<int64_t>(secret->value->size()), "%d caractère", "%d caractères") + " · " + L("gardé dans le Trousseau"),
        .tint = "orange",
        .actionLabel = L("Utiliser"),
        .action = [controller, secret, host, port, store, toastID] {
            auto* owner = controller.get();
            if (!owner || owner->isTornDown() || !secret->value)
                return;
            auto script = newPasswordFillScript(*secret->value);
            if (!script)
                return;
            std::string password = *secret->value;
            secret->clear();
            retireNoticeAction(store, toastID);
            owner->evaluateInProgramWorld(*script, [weak = owner->weakRef(), host, port, password](std::optional<std::string> filled) {
                auto* self = weak.get();
                if (!self || filled != "true")
                    return;
                // Kept at once, so that it is not lost when the form is
                // never sent; the login message that follows names the
                // account.
                auto& access = PasswordAccess::current();
                if (access.save && access.save(host, port, "", password))
                    self->pageChannelState().pendingGenerated = PageChannelState::PendingGeneratedPassword { host, port, password };
            });
        },
        .duration = duration,
    });
}

void handleContext(const ScriptMessage& message, PageMessageContext& context)
{
    auto link = message.string("link");
    context.tab->lastContextLink = link ? Url::parse(*link) : std::nullopt;
}

void handlePassword(const ScriptMessage& message, PageMessageContext& context)
{
    auto& tab = *context.tab;
    if (tab.isPrivate || !message.isMainFrame || !message.pageHost)
        return;
    if (message.originProtocol != "https" || message.originHost != message.pageHost)
        return;
    // A password the form sent in clear, to this site or another, was
    // readable on its way: it is not offered for keeping.
    if (!sentOverHttps(message))
        return;
    auto password = message.string("password");
    if (!password || password->empty() || password->size() > maximumPasswordCharacters * 4
        || prefixCharacters(*password, maximumPasswordCharacters).size() < password->size())
        return;
    std::string host = siteHostOfHost(*message.pageHost);
    std::optional<int> port = SavedCredential::storedPort(message.pagePort);
    std::string username = message.string("username").value_or("");
    auto& access = PasswordAccess::current();

    // The strong password the user took from our offer: it is saved already
    // without an account; now it gets the form's.
    auto& pending = context.state.pendingGenerated;
    // A form's click and its submit both report it; it stays known until
    // the next page commits.
    if (pending && pending->host == host && pending->port == port && pending->password == *password) {
        if (!username.empty() && pending->username != username && access.save && access.save(host, port, username, *password)) {
            if (pending->username.empty() && access.remove)
                access.remove(SavedCredential { host, "", false, port });
            pending->username = username;
        }
        return;
    }

    if (access.credentialsForHost) {
        auto saved = access.credentialsForHost(host);
        if (std::any_of(saved.begin(), saved.end(), [&](const SavedCredential& credential) { return credential.username == username && PasswordStore::isForPort(credential, port); }))
            return;
    }
    auto& offers = saveOffers();
    std::erase_if(offers, [](const auto& entry) {
        auto secret = entry.second.secret.lock();
        return !secret || !secret->value;
    });
    std::string key = saveOfferKey(host, port, username);
    if (auto shown = offers.find(key); shown != offers.end()) {
        if (isOnScreen(shown->second, tab)) {
            auto held = shown->second.secret.lock();
            held->clear();
            held->value = *password;
            return;
        }
        // The older offer's toast has gone: the new one takes its place, and
        // the older notice no longer offers to save a password sent before.
        shown->second.secret.lock()->clear();
        retireNoticeAction(shown->second.store, shown->second.toastID);
    }
    // The notices keep the offer after its toast: its button saves as long
    // as the notice is there, from the password held in memory only.
    auto secret = std::make_shared<ToastSecret>(ToastSecret { *password });
    Uuid toastID = Uuid::random();
    auto store = noticeStoreOf(tab);
    offers[key] = SaveOffer { toastID, secret, store };
    tab.showToast(Toast {
        .id = toastID,
        .icon = "key.fill",
        .title = L("Enregistrer dans le Trousseau ?"),
        .subtitle = username + " · " + host + " — " + L("dans le Trousseau de cet ordinateur"),
        .tint = "yellow",
        .actionLabel = L("Enregistrer"),
        .action = [secret, host, port, username, store, toastID] {
            if (!secret->value)
                return;
            std::string password = *secret->value;
            secret->clear();
            // Saved once: the notice's button goes with the password.
            retireNoticeAction(store, toastID);
            if (auto& access = PasswordAccess::current(); access.save)
                access.save(host, port, username, password);
        },
        .duration = 8.0,
    });
}

void handleEditing(const ScriptMessage& message, PageMessageContext& context)
{
    auto editing = message.boolean("editing");
    if (!editing || !context.controller)
        return;
    setPageEditing(context.controller->webView().webView(), *editing);
}

}

void installPageChannelHandlers(ScriptMessageChannel& channel)
{
    channel.registerMessageHandler("keep", handleKeep);
    channel.registerMessageHandler("trackers", handleTrackers);
    channel.registerMessageHandler("cookies", handleCookies);
    channel.registerMessageHandler("favicon", handleFavicon);
    channel.registerMessageHandler("media", handleMedia);
    channel.registerMessageHandler("pwfield", handlePasswordField);
    channel.registerMessageHandler("newpwfield", handleNewPasswordField);
    channel.registerMessageHandler("context", handleContext);
    channel.registerMessageHandler("password", handlePassword);
    channel.registerMessageHandler("editing", handleEditing);
}

}
