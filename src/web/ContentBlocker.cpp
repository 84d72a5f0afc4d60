/*
 * Gets the shield's two rule lists ready and equips web views and network sessions with lists,
 * scripts and cookie policy. start() removes lists under old names, then takes the built-in and
 * the cookie list one after the other from WebKit's store, compiling what is not there, and
 * finally has the open tabs take them up. The hooks set by install() read the settings and the
 * lists ready at that moment. The store answers through C callbacks, so each request carries its
 * state in a heap object that its callback frees. Those callbacks keep a plain pointer to the
 * blocker, which has to outlive them.
 */
#include "web/ContentBlocker.h"

#include "browser/BrowserStore.h"
#include "platform/FileSystem.h"
#include "platform/MainQueue.h"
#include "platform/Uuid.h"
#include "storage/SettingsStore.h"
#include "web/BuiltinRules.h"
#include "web/PageScripts.h"
#include "web/RuleListCompiler.h"
#include "web/WebDownloads.h"

#include <glib.h>
#include <nlohmann/json.hpp>

namespace vantrel {

namespace {

// The search goes on behind the inserted value, so a value that contains the marker is not
// expanded again. The marker must not be empty, since an empty one is found at every position.
void replaceAll(std::string& text, const std::string& marker, const std::string& value)
{
    for (size_t found = text.find(marker); found != std::string::npos; found = text.find(marker, found + value.size()))
        text.replace(found, marker.size(), value);
}

// `page` is the world the site's own scripts run in; `program` is a separate one that shares the
// document but not the JavaScript objects.
enum class World { page, program };

void addScript(WebKitUserContentManager* manager, const std::string& text, World world, WebKitUserScriptInjectionTime injection, WebKitUserContentInjectedFrames frames)
{
    if (text.empty())
        return;
    WebKitUserScript* script = world == World::program
        ? webkit_user_script_new_for_world(text.c_str(), frames, injection, programScriptWorld, nullptr, nullptr)
        : webkit_user_script_new(text.c_str(), frames, injection, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    // The manager holds its own reference to the script, so the one from its creation is given
    // back.
    webkit_user_script_unref(script);
}

// How long each list waits before it is asked of WebKit's store, from
// VANTREL_RULE_LOAD_DELAY (seconds, at most a minute): a start can be tried
// as a busy machine makes it, with the store slow to answer.
double storeLoadDelay()
{
    static const double delay = [] {
        const char* text = g_getenv("VANTREL_RULE_LOAD_DELAY");
        double seconds = text ? g_ascii_strtod(text, nullptr) : 0;
        // A value outside the range counts as no delay rather than being cut to the limit: "90"
        // gives 0, not 60. The variable is read once, so a later change has no effect.
        return seconds > 0 && seconds <= 60 ? seconds : 0.0;
    }();
    return delay;
}

// A loaded or compiled list, or WebKit's message; frees the error.
ContentBlocker::CompileResult filterResult(WebKitUserContentFilter* filter, GError* error)
{
    if (filter) {
        g_clear_error(&error);
        return std::make_shared<CompiledRuleList>(filter);
    }
    std::string message = error ? error->message : "Vantrel error 1";
    g_clear_error(&error);
    return message;
}

std::string defaultStoreFolder()
{
    // One folder for the whole program: the lists are the same for every
    // profile and WebKit can compile them again at any time.
    return joinPath(joinPath(g_get_user_cache_dir(), "Vantrel"), "ContentRuleLists");
}

}

// Created on first use and never deleted, so the hooks and pending callbacks that refer to it stay
// valid until the program ends. No compiler is named, which leaves the choice to compiler().
ContentBlocker& ContentBlocker::shared()
{
    static ContentBlocker* instance = new ContentBlocker(Dependencies {
        defaultStoreFolder(),
        Defaults::standard(),
        SettingsStore::shared(),
        [] { BrowserStore::shared().reapplyContentRules(); },
    });
    return *instance;
}

// The hooks keep a reference to `blocker`, so it has to live as long as web views and sessions are
// made.
void ContentBlocker::install(ContentBlocker& blocker)
{
    setShieldScriptsInstaller([&blocker](WebKitUserContentManager* manager) { blocker.installPageScripts(manager); });
    setShieldRuleListsInstaller([&blocker](WebKitUserContentManager* manager) { blocker.installActiveLists(manager); });
    setNetworkSessionPreparer([&blocker](WebKitNetworkSession* session) {
        blocker.applyCookiePolicy(session);
        WebDownloads::shared().watch(session);
    });
}

// The hooks go in before the lists are ready, so a view created in the meantime already gets its
// scripts. Its lists follow when start() has the open tabs reapply them.
void ContentBlocker::startShared(std::function<void()> finished)
{
    install(shared());
    shared().start(std::move(finished));
}

ContentBlocker::ContentBlocker(Dependencies dependencies)
    : m_dependencies(std::move(dependencies))
{
    // WebKit writes the compiled lists there: never through a link.
    ensurePrivateDirectory(m_dependencies.storeFolder);
    setAsideLinksWithin(m_dependencies.storeFolder);
    // Opened only after the folder has been prepared, because the store works in that folder from
    // here on.
    m_store = GObjectPtr<WebKitUserContentFilterStore>::adopt(webkit_user_content_filter_store_new(m_dependencies.storeFolder.c_str()));
    m_cookieSetting = m_dependencies.settings.blockThirdPartyCookies.changed().connect([this] {
        for (GWeakRef* reference : m_sessions) {
            if (auto* session = static_cast<WebKitNetworkSession*>(g_weak_ref_get(reference))) {
                applyCookiePolicy(session);
                g_object_unref(session);
            }
        }
    });
}

ContentBlocker::~ContentBlocker()
{
    m_cookieSetting.disconnect();
    for (GWeakRef* reference : m_sessions) {
        g_weak_ref_clear(reference);
        delete reference;
    }
}

// Changed rules give a new hash and so a name the store does not know yet, which is what makes
// loadOrCompile compile them.
std::string ContentBlocker::builtInIdentifier()
{
    return "quilm.shield." + BuiltinRules::rulesHash();
}

void ContentBlocker::start(std::function<void()> finished)
{
    auto& defaults = m_dependencies.defaults;
    std::vector<std::string> legacy;
    if (defaults.has(legacyListsKey))
        legacy = defaults.stringArray(legacyListsKey).value_or(std::vector<std::string>());
    // The key goes whether or not it held a usable list of names, so later starts find nothing to
    // remove and go straight to compiling.
    defaults.remove(legacyListsKey);
    removeLegacyLists(std::move(legacy), [this, finished = std::move(finished)]() mutable {
        // Reapplying and `finished` come after both lists have been tried, also when one of them
        // failed.
        compileBoth([this, finished = std::move(finished)] {
            if (m_dependencies.reapplyToOpenTabs)
                m_dependencies.reapplyToOpenTabs();
            if (finished)
                finished();
        });
    });
}

// Removes one list per call and calls itself again from the store's answer, so the removals run
// one after another. For "a" and "b", a goes, then b, and the call with no names left runs `then`.
// With no names to begin with, `then` runs at once, before this returns.
void ContentBlocker::removeLegacyLists(std::vector<std::string> identifiers, std::function<void()> then)
{
    if (identifiers.empty()) {
        then();
        return;
    }
    std::string identifier = identifiers.front();
    identifiers.erase(identifiers.begin());
    struct Pending {
        ContentBlocker* blocker;
        std::vector<std::string> rest;
        std::function<void()> then;
    };
    auto* pending = new Pending { this, std::move(identifiers), std::move(then) };
    // The callback is a plain C function pointer and cannot capture, so its state travels through
    // the data pointer; the unique_ptr inside frees it once the next step has been started.
    webkit_user_content_filter_store_remove(
        m_store.get(), identifier.c_str(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            // A list that is already gone is as good as removed.
            webkit_user_content_filter_store_remove_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, nullptr);
            pending->blocker->removeLegacyLists(std::move(pending->rest), std::move(pending->then));
        },
        pending);
}

// The cookie list is asked for inside the first list's completion, whichever way that went, so a
// failed built-in list does not hold it back. A list that fails leaves its field as it was.
void ContentBlocker::compileBoth(std::function<void()> then)
{
    loadOrCompile(builtInIdentifier(), BuiltinRules::rulesJSON(), [this, then = std::move(then)](CompileResult result) mutable {
        if (auto* list = std::get_if<std::shared_ptr<CompiledRuleList>>(&result))
            setList(m_builtIn, *list);
        else
            g_warning("The shield's rule list did not compile: %s", std::get<std::string>(result).c_str());
        // The name is looked up before the text is used, and nothing here derives one from the
        // other. If cookieRulesJSON changes under the same name, the stored older list stays in
        // use.
        loadOrCompile(cookieListIdentifier, cookieRulesJSON, [this, then = std::move(then)](CompileResult result) {
            if (auto* list = std::get_if<std::shared_ptr<CompiledRuleList>>(&result))
                setList(m_cookieRules, *list);
            then();
        });
    });
}

void ContentBlocker::loadOrCompile(const std::string& identifier, std::string json, std::function<void(CompileResult)> completion)
{
    // The identifier names the rules' text (the built-in one carries its
    // hash), so a list stored under it is the list this text compiles to.
    // A missing or unreadable list is compiled again.
    struct Pending {
        ContentBlocker* blocker;
        std::string identifier;
        std::string json;
        std::function<void(CompileResult)> completion;
    };
    // Shared because std::function needs a callable that can be copied, while the text and the
    // completion are still to be moved out. That leaves them empty, so the callback may run once
    // only.
    auto pending = std::make_shared<Pending>(Pending { this, identifier, std::move(json), std::move(completion) });
    takeFromStore(identifier, [pending](WebKitUserContentFilter* filter, GError* error) {
        g_clear_error(&error);
        if (filter) {
            pending->completion(std::make_shared<CompiledRuleList>(filter));
            return;
        }
        pending->blocker->compile(pending->identifier, std::move(pending->json), std::move(pending->completion));
    });
}

// `taken` receives either a filter or an error and has to free the error itself.
void ContentBlocker::takeFromStore(const std::string& identifier, std::function<void(WebKitUserContentFilter*, GError*)> taken)
{
    // With a delay this runs after the function has returned, so it holds its own copy of the name
    // and its own reference to the store.
    auto ask = [store = m_store, identifier, taken = std::move(taken)]() mutable {
        auto* pending = new std::function<void(WebKitUserContentFilter*, GError*)>(std::move(taken));
        webkit_user_content_filter_store_load(
            store.get(), identifier.c_str(), nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::function<void(WebKitUserContentFilter*, GError*)>> taken(static_cast<std::function<void(WebKitUserContentFilter*, GError*)>*>(data));
                GError* error = nullptr;
                WebKitUserContentFilter* filter = webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
                (*taken)(filter, error);
            },
            pending);
    };
    // The wait applies to each request. The two lists are asked for in turn, so a delay of 2 puts
    // at least 4 seconds before start() finishes.
    if (double delay = storeLoadDelay(); delay > 0)
        MainQueue::postAfter(delay, std::move(ask));
    else
        ask();
}

// Unlike loadOrCompile this does not compile when the list is missing. It follows a compile that
// reported success, and falling back to compiling could go round in circles.
void ContentBlocker::load(const std::string& identifier, std::function<void(CompileResult)> completion)
{
    takeFromStore(identifier, [completion = std::move(completion)](WebKitUserContentFilter* filter, GError* error) {
        completion(filterResult(filter, error));
    });
}

RuleListCompiler& ContentBlocker::compiler() const
{
    return m_dependencies.compiler ? *m_dependencies.compiler : RuleListCompiler::shared();
}

// Prefers the helper and compiles in this process only when the helper is not available, either
// from the outset or once it has been asked.
void ContentBlocker::compile(const std::string& identifier, std::string json, std::function<void(CompileResult)> completion)
{
    RuleListCompiler& helpers = compiler();
    if (!helpers.available()) {
        compileHere(identifier, std::move(json), std::move(completion));
        return;
    }
    helpers.compile(m_dependencies.storeFolder, identifier, std::move(json),
        [this, identifier, completion = std::move(completion)](RuleListCompiler::Outcome outcome) mutable {
            switch (outcome.kind) {
            // The helper reports only that the list is stored; the filter object still has to be
            // fetched from the store in this process.
            case RuleListCompiler::Outcome::Kind::stored:
                load(identifier, std::move(completion));
                return;
            // A refusal is passed on as the result and is not followed by a second try in this
            // process.
            case RuleListCompiler::Outcome::Kind::refused:
                completion(outcome.message);
                return;
            // The text was moved into the request, so it is taken back from the outcome instead of
            // being kept here as a second copy.
            case RuleListCompiler::Outcome::Kind::unavailable:
                compileHere(identifier, std::move(outcome.unsentText), std::move(completion));
                return;
            }
        });
}

void ContentBlocker::compileHere(const std::string& identifier, std::string json, std::function<void(CompileResult)> completion)
{
    // The bytes own the text: no copy on this thread.
    auto* text = new std::string(std::move(json));
    GBytes* source = g_bytes_new_with_free_func(text->data(), text->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, text);
    auto* pending = new std::function<void(CompileResult)>(std::move(completion));
    webkit_user_content_filter_store_save(
        m_store.get(), identifier.c_str(), source, nullptr,
        [](GObject* store, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
            std::unique_ptr<std::function<void(CompileResult)>> completion(static_cast<std::function<void(CompileResult)>*>(data));
            (*completion)(filterResult(filter, error));
        },
        pending);
    // Gives up this function's reference only. The string is deleted when the last holder of the
    // bytes lets go, which may be after the save has finished.
    g_bytes_unref(source);
}

void ContentBlocker::setList(std::shared_ptr<CompiledRuleList>& field, std::shared_ptr<CompiledRuleList> list)
{
    // The same filter in a new wrapper is no change, so listeners are not told about it.
    if (field && list && field->get() == list->get())
        return;
    field = std::move(list);
    m_listsChanged.emit();
}

// Lists that are not ready yet are simply left out, so a view made early in a start gets none or
// one of them. With the ad blocker off the cookie list goes too, and third-party cookies are then
// governed by the session's policy alone, which does not look at that setting.
std::vector<std::shared_ptr<CompiledRuleList>> ContentBlocker::activeLists() const
{
    std::vector<std::shared_ptr<CompiledRuleList>> lists;
    const auto& settings = m_dependencies.settings;
    if (!settings.adblockEnabled.get())
        return lists;
    if (m_builtIn)
        lists.push_back(m_builtIn);
    if (settings.blockThirdPartyCookies.get() && m_cookieRules)
        lists.push_back(m_cookieRules);
    return lists;
}

// Only adds. A list that is no longer active has to be taken off the manager by the caller.
void ContentBlocker::installActiveLists(WebKitUserContentManager* manager) const
{
    for (const auto& list : activeLists())
        webkit_user_content_manager_add_filter(manager, list->get());
}

std::string ContentBlocker::pageBridgeName()
{
    // 122 random bits from the system's secure source.
    std::string name = "quilm" + Uuid::random().text();
    // Without dashes, and with letters in front because a UUID may begin with a digit, the name
    // can stand as a JavaScript identifier.
    std::erase(name, '-');
    return name;
}

// Both halves of a pair have to be given the same `bridgeName`; with a name of its own each, they
// would not find one another.
std::string ContentBlocker::bridgedScript(const std::string& fileName, const std::string& bridgeName)
{
    std::string text = pageScriptText(fileName);
    replaceAll(text, "__BRIDGE__", bridgeName);
    return text;
}

std::string ContentBlocker::trackerCounterScript(const std::string& fileName, const std::string& relayName)
{
    std::string text = pageScriptText(fileName);
    replaceAll(text, "__RELAY__", relayName);
    replaceAll(text, "__CAP__", std::to_string(maximumTrackerHitsPerPage));
    std::string list = "[]";
    // The fallbacks keep the script well formed if writing the JSON throws: an empty host list,
    // and a pattern that matches no URL because it asks for the end of the text before its start.
    std::string paths = "\"$^\"";
    try {
        list = nlohmann::json(BuiltinRules::blockedHosts()).dump();
        // Wrapping the pattern in an array and cutting off the brackets leaves a quoted literal
        // with its backslashes doubled, so the script reads back the very same pattern.
        std::string wrapped = nlohmann::json::array({ BuiltinRules::trackerPingPattern() }).dump();
        paths = wrapped.substr(1, wrapped.size() - 2);
    } catch (const nlohmann::json::exception&) {
    }
    replaceAll(text, "__LIST__", list);
    replaceAll(text, "__PATHS__", paths);
    return text;
}

void ContentBlocker::installPageScripts(WebKitUserContentManager* manager) const
{
    // Scripts that must change what the page's own scripts see (navigator,
    // JSON.parse, fetch) run in the page's world; the ones that post to the
    // program or only read and edit the document run in the program's world,
    // where the page cannot reach the channel through them.
    const auto& settings = m_dependencies.settings;
    // Comes before the ad blocker check because this signal is a setting of its own and is sent
    // with the blocker off as well. Settings are read as the scripts are added, so a later change
    // reaches a manager only when they are installed again.
    if (settings.globalPrivacyControl.get())
        addScript(manager, pageScriptText("shield-gpc.js"), World::page, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
    if (!settings.adblockEnabled.get())
        return;
    // The page-world helpers reach their program-world halves under names
    // of this web view only, one name for each pair.
    std::string relay = pageBridgeName();
    addScript(manager, trackerCounterScript("shield-trackers.js", relay), World::program, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
    addScript(manager, trackerCounterScript("shield-trackers-page.js", relay), World::page, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
    if (settings.cookieRefuser.get()) {
        // A second name, so that the consent pair and the tracker pair do not share a channel. The
        // page half starts before the site's own scripts, while the program half waits until the
        // document has been parsed.
        std::string bridge = pageBridgeName();
        addScript(manager, bridgedScript("shield-consent-page.js", bridge), World::page, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
        addScript(manager, bridgedScript("shield-cookies.js", bridge), World::program, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
    }
    if (settings.blackoutAds.get())
        addScript(manager, pageScriptText("shield-blackout.js"), World::program, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
    if (settings.youtubeShield.get())
        addScript(manager, pageScriptText("shield-youtube.js"), World::page, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
}

// Also remembers the session, so that later changes of the setting or the override can find it.
// Only weak references are kept: a session can go away without being held here.
void ContentBlocker::applyCookiePolicy(WebKitNetworkSession* session)
{
    if (!session)
        return;
    bool known = false;
    // One pass drops the references whose session is gone and looks for this one among the rest.
    // g_weak_ref_get returns a strong reference, so each session found has to be released again.
    std::erase_if(m_sessions, [&](GWeakRef* reference) {
        auto* held = g_weak_ref_get(reference);
        if (!held) {
            g_weak_ref_clear(reference);
            delete reference;
            return true;
        }
        known = known || held == G_OBJECT(session);
        g_object_unref(held);
        return false;
    });
    if (!known) {
        // Allocated on its own because GObject keeps the address of a GWeakRef; stored directly in
        // the vector, it would move whenever the vector grows.
        auto* reference = new GWeakRef;
        g_weak_ref_init(reference, session);
        m_sessions.push_back(reference);
    }
    WebKitCookieManager* cookies = webkit_network_session_get_cookie_manager(session);
    bool block = m_dependencies.settings.blockThirdPartyCookies.get();
    // The override says "allowed" and the flag says "block", hence the negation. It counts for
    // sessions that keep data; an ephemeral one follows the setting. With blocking on and an
    // override of true, a normal session accepts third-party cookies while an ephemeral one still
    // refuses them. An empty override leaves both to the setting.
    if (m_thirdPartyOverride && !webkit_network_session_is_ephemeral(session))
        block = !*m_thirdPartyOverride;
    webkit_cookie_manager_set_accept_policy(cookies, block ? WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY : WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS);
}

void ContentBlocker::setThirdPartyCookiesOverride(std::optional<bool> allowed)
{
    m_thirdPartyOverride = allowed;
    for (GWeakRef* reference : m_sessions) {
        if (auto* session = static_cast<WebKitNetworkSession*>(g_weak_ref_get(reference))) {
            applyCookiePolicy(session);
            g_object_unref(session);
        }
    }
}

}
