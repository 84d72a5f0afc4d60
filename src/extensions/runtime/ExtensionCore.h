// What a namespace handler sees of the extension runtime: the loaded
// extensions and their grants, the channels to their pages and content
// scripts, events sent there, and the stores and windows calls answer
// from. Handlers reach nothing else of the runtime, so what a namespace
// touches is what it calls here. Main thread only; lives as long as the
// runtime that made it.
#pragma once

#include "extensions/ExtensionRuntime.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Gtk {
class Window;
}

namespace vantrel {

class BrowserStore;
class BrowserTab;
class ExtensionStore;
class ExtensionTabSync;
class ZelthExtTab;
struct InstalledExtension;

class ExtensionCore {
public:
    using Loaded = ExtensionRuntime::Loaded;
    using Caller = ExtensionRuntime::Caller;
    using Reply = ExtensionRuntime::Reply;
    using IconFile = ExtensionRuntime::IconFile;

    explicit ExtensionCore(ExtensionRuntime& runtime)
        : m_runtime(runtime)
    {
    }
    ExtensionCore(const ExtensionCore&) = delete;
    ExtensionCore& operator=(const ExtensionCore&) = delete;

    // The loaded extensions, by store id and by the host of their pages,
    // and all of them (in the order of their ids).
    Loaded* find(const std::string& id) const;
    Loaded* findByHost(const std::string& host) const;
    std::vector<Loaded*> loadedExtensions() const;
    const ExtensionRuntime::Dependencies& dependencies() const;
    BrowserStore& browser() const;
    ExtensionStore& extensions() const;
    ExtensionTabSync& tabSync() const;

    // What the extension's grants let it do with a tab.
    bool mayReadTab(const Loaded& loaded, const ZelthExtTab& tab) const;
    bool mayScriptTab(const Loaded& loaded, const BrowserTab& tab) const;
    // The tab as the extension may see it (chrome.tabs.Tab).
    nlohmann::json tabFor(const Loaded& loaded, ZelthExtTab& tab) const;

    // Events to the extension's own pages and to its content scripts.
    void dispatchToPages(const Loaded& loaded, const std::string& event, const nlohmann::json& arguments) const;
    // An event of a person's gesture (a menu choice): its listeners' calls
    // carry its key.
    void dispatchGesture(Loaded& loaded, const std::string& event, const nlohmann::json& arguments) const;
    void dispatchToContent(const Loaded& loaded, const std::string& event, const nlohmann::json& arguments) const;
    // The loaded extensions that hold a permission.
    std::vector<Loaded*> holdersOf(const std::string& permission) const;
    // An event to the pages of every extension that holds `permission`.
    void dispatchToHolders(const std::string& permission, const std::string& event, const nlohmann::json& arguments) const;
    // Events (name and arguments), in order, to the same pages.
    void dispatchToHolders(const std::string& permission, const std::vector<std::pair<std::string, nlohmann::json>>& events) const;
    // The extension's own pages open now (background, popup, offscreen
    // document, side panel, pages in tabs).
    std::vector<WebKitWebView*> extensionPages(const Loaded& loaded) const;
    // Messages: to the extension's pages, to its content scripts in a tab,
    // and a receiver's answer to a message it got.
    void sendToPages(const Caller& caller, const nlohmann::json& message, Reply reply) const;
    void sendToTab(const Caller& caller, const std::shared_ptr<BrowserTab>& tab, const nlohmann::json& message, Reply reply) const;
    void respond(const Caller& caller, int callID, const nlohmann::json& response) const;
    // Runs a script in a view (in `world`, or the page's own with none);
    // `done` gets its JSON value, none when it failed.
    void evaluate(WebKitWebView* view, const std::string& script, const char* world, std::function<void(std::optional<nlohmann::json>)> done) const;
    // The runtime.MessageSender of a context's messages.
    nlohmann::json senderOf(const Caller& caller) const;
    // Runs a script (or a function body whose result is awaited) in the
    // tab's page, in the extension's world or the page's own.
    void runScript(Loaded& loaded, const std::shared_ptr<BrowserTab>& tab, const std::string& script, bool mainWorld, bool functionBody, Reply reply) const;

    // The extension's action, popup and pages.
    void actionChanged(const std::string& id) const;
    std::optional<std::string> actionTitle(const std::string& id) const;
    void presentPopup(Loaded& loaded, const std::string& popupURL, std::function<void()> completion) const;
    void openOptionsPage(const std::string& id) const;
    // Shows the extension's own icon again (read from its manifest).
    void showOwnIcon(Loaded& loaded) const;
    // Unloads and loads the extension again, on the next turn of the main
    // loop (the caller's answer goes first).
    void reloadLater(const InstalledExtension& record) const;
    // An icon given as one path or as paths by size, read from the
    // extension's folder.
    static IconFile iconFile(const Loaded& loaded, const nlohmann::json& path);
    // Puts the extension's user scripts in place again (its grants changed).
    void installUserScripts(Loaded& loaded) const;
    // A new hidden view for a page of the extension's own (a reference the
    // caller adopts), and the end of such a view: its ports close and the
    // messages it was asked answer nothing more.
    WebKitWebView* makeExtensionView(Loaded& loaded) const;
    void viewGone(WebKitWebView* view) const;
    // The window's side panel: the extension whose panel is open (none:
    // closed), the page the extension's panel shows in a tab (none: it
    // shows none), opening it (for one tab only, or for all), closing it,
    // and following a change of its options.
    std::optional<std::string> sidePanelOpenFor() const;
    std::optional<std::string> sidePanelPageFor(const Loaded& loaded, const BrowserTab* tab) const;
    void showSidePanel(const std::string& id, std::optional<Uuid> tab) const;
    void hideSidePanel(const std::string& id) const;
    void updateSidePanel() const;
    // Builds the extension's network rules again (its static rulesets' part,
    // its dynamic and session rules' part, or both) and puts them on the
    // views; `done` hears the first error, or none.
    void applyNetRules(Loaded& loaded, bool staticRules, bool changingRules, std::function<void(std::optional<std::string> error)> done) const;

    // The ordinary view a content manager serves, and the tab it shows.
    WebKitWebView* viewOf(WebKitUserContentManager* manager) const;
    std::shared_ptr<BrowserTab> tabOf(WebKitWebView* view) const;
    // Chrome's name ("net::ERR_…") for what made a load fail.
    static std::string netErrorName(const GError* error);

    // The program's windows.
    Gtk::Window* keyWindow() const;
    void activateApplication() const;

private:
    ExtensionRuntime& m_runtime;
};

}
