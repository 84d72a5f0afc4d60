// Compiles the shield's two WebKit content rule lists (the built-in ad and
// tracker list, and the list that keeps cookies from other sites' loads) once
// per launch into one app-wide filter store, and hands out the lists the
// current settings make active. Tab controllers attach them to their pages
// through WebConfigFactory's installer; listsChanged() tells when a compile
// landed. Main thread only.
#pragma once

#include "platform/Defaults.h"
#include "web/WebConfigFactory.h"

#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <optional>
#include <sigc++/connection.h>
#include <sigc++/signal.h>
#include <string>
#include <variant>
#include <vector>

namespace vantrel {

class RuleListCompiler;
class SettingsStore;

// Holds one reference to a compiled rule list.
class CompiledRuleList {
public:
    explicit CompiledRuleList(WebKitUserContentFilter* adopted)
        : m_filter(adopted)
    {
    }
    ~CompiledRuleList() { webkit_user_content_filter_unref(m_filter); }
    CompiledRuleList(const CompiledRuleList&) = delete;
    CompiledRuleList& operator=(const CompiledRuleList&) = delete;
    WebKitUserContentFilter* get() const { return m_filter; }
    std::string identifier() const { return webkit_user_content_filter_get_identifier(m_filter); }

private:
    WebKitUserContentFilter* m_filter;
};

class ContentBlocker {
public:
    struct Dependencies {
        // Where WebKit keeps the compiled lists between launches.
        std::string storeFolder;
        Defaults& defaults;
        SettingsStore& settings;
        // Asks every tab that has a controller to apply its rules again.
        std::function<void()> reapplyToOpenTabs;
        // Compiles lists away from the main thread; none takes the
        // program's shared one.
        RuleListCompiler* compiler { nullptr };
    };

    static constexpr const char* cookieListIdentifier = "quilm.cookies.v1";
    static constexpr const char* cookieRulesJSON = R"([{"trigger":{"url-filter":".*","load-type":["third-party"]},"action":{"type":"block-cookies"}}])";
    // Identifiers of lists compiled by earlier versions, removed at start.
    static constexpr const char* legacyListsKey = "filterListIDs";

    static ContentBlocker& shared();
    // Points WebConfigFactory's rule-list installer and network-session hook
    // at this blocker.
    static void install(ContentBlocker& blocker);
    // The launch step: shared().start(finished), installing it first.
    static void startShared(std::function<void()> finished);

    // Must outlive the compiles and removals it starts.
    explicit ContentBlocker(Dependencies dependencies);
    ~ContentBlocker();
    ContentBlocker(const ContentBlocker&) = delete;
    ContentBlocker& operator=(const ContentBlocker&) = delete;

    // "quilm.shield." followed by the rules' hash.
    static std::string builtInIdentifier();

    // Removes the earlier lists, takes both lists from the store or compiles
    // the ones missing there (each failure leaves that list absent), then
    // re-applies rules to the open tabs; `finished` runs after that. Never
    // fails.
    void start(std::function<void()> finished);

    using CompileResult = std::variant<std::shared_ptr<CompiledRuleList>, std::string>;
    // Compiles the text under the identifier, replacing a stored list of
    // that name; answers the list or the engine's error text. The compile
    // runs in a helper process (WebKit would read the text on this
    // thread), in this process only when no helper can run.
    void compile(const std::string& identifier, std::string json, std::function<void(CompileResult)> completion);
    // The list stored under the identifier, or, when there is none or it
    // cannot be read, the text compiled under it.
    void loadOrCompile(const std::string& identifier, std::string json, std::function<void(CompileResult)> completion);
    // The list stored under the identifier, or the engine's error text.
    void load(const std::string& identifier, std::function<void(CompileResult)> completion);

    std::shared_ptr<CompiledRuleList> builtIn() const { return m_builtIn; }
    std::shared_ptr<CompiledRuleList> cookieRules() const { return m_cookieRules; }
    sigc::signal<void()>& listsChanged() { return m_listsChanged; }

    // The lists the settings make active, in attaching order.
    std::vector<std::shared_ptr<CompiledRuleList>> activeLists() const;
    void installActiveLists(WebKitUserContentManager* manager) const;

    // Adds the shield's page scripts the settings switch on (read once per
    // manager): Global Privacy Control, the tracker counter, the cookie
    // refuser, the ad blackout and the video-site pruner.
    void installPageScripts(WebKitUserContentManager* manager) const;
    // The tracker counter (and its page-world helper) with the blocked
    // hosts, the endpoint pattern, the relay's event name and the per-page
    // cap filled in.
    static std::string trackerCounterScript(const std::string& fileName = "shield-trackers.js", const std::string& relayName = pageBridgeName());
    // A script text with its "__BRIDGE__" event name filled in (the cookie
    // refuser and its page-world helper).
    static std::string bridgedScript(const std::string& fileName, const std::string& bridgeName);
    // An event name for the program's scripts and their page-world helpers
    // in one web view: random, so the page's own scripts can neither send
    // nor listen to it.
    static std::string pageBridgeName();
    // The most tracker hits one page can count.
    static constexpr int maximumTrackerHitsPerPage = 500;

    // The cookie policy of the settings on a network session; the blocker
    // keeps it up to date while the session lives.
    void applyCookiePolicy(WebKitNetworkSession* session);
    // An extension's choice for third-party cookies, put over the person's
    // on the profile's session (never a private one) without changing the
    // stored preference; none gives the person's again.
    void setThirdPartyCookiesOverride(std::optional<bool> allowed);

private:
    void removeLegacyLists(std::vector<std::string> identifiers, std::function<void()> then);
    void compileBoth(std::function<void()> then);
    void setList(std::shared_ptr<CompiledRuleList>& field, std::shared_ptr<CompiledRuleList> list);
    void compileHere(const std::string& identifier, std::string json, std::function<void(CompileResult)> completion);
    // Asks WebKit's store for the list; `taken` gets the list or the error,
    // and owns both.
    void takeFromStore(const std::string& identifier, std::function<void(WebKitUserContentFilter*, GError*)> taken);
    RuleListCompiler& compiler() const;

    Dependencies m_dependencies;
    GObjectPtr<WebKitUserContentFilterStore> m_store;
    std::shared_ptr<CompiledRuleList> m_builtIn;
    std::shared_ptr<CompiledRuleList> m_cookieRules;
    sigc::signal<void()> m_listsChanged;
    std::vector<GWeakRef*> m_sessions;
    sigc::connection m_cookieSetting;
    std::optional<bool> m_thirdPartyOverride;
};

}
