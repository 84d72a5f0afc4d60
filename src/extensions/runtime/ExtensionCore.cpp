/*
 * Hands the calls of namespace handlers on to the one ExtensionRuntime behind m_runtime and
 * returns what it answers. Nearly all methods are a single forwarded call, so the checks, the
 * state and the failures are the runtime's. A few do work here: they list the loaded extensions,
 * emit the action signal, read which side panel is open, turn two flags into a rule choice, or put
 * a reload off to a later turn of the main queue. The methods are const because only a reference
 * is held; many of them still change the runtime.
 */
#include "extensions/runtime/ExtensionCore.h"

#include "extensions/ExtensionRuntimeParts.h"
#include "platform/MainQueue.h"

namespace vantrel {

ExtensionCore::Loaded* ExtensionCore::find(const std::string& id) const
{
    return m_runtime.find(id);
}

ExtensionCore::Loaded* ExtensionCore::findByHost(const std::string& host) const
{
    return m_runtime.findByHost(host);
}

std::vector<ExtensionCore::Loaded*> ExtensionCore::loadedExtensions() const
{
    // The list is a snapshot of borrowed pointers, taken from the smart pointers in the runtime's
    // map. A caller can walk it while the map changes, but nothing here keeps an extension alive,
    // so the pointers must not be stored past an unload.
    std::vector<Loaded*> list;
    for (const auto& [id, loaded] : m_runtime.m_loaded)
        list.push_back(loaded.get());
    return list;
}

const ExtensionRuntime::Dependencies& ExtensionCore::dependencies() const
{
    return m_runtime.m_dependencies;
}

BrowserStore& ExtensionCore::browser() const
{
    return m_runtime.browser();
}

ExtensionStore& ExtensionCore::extensions() const
{
    return m_runtime.extensions();
}

ExtensionTabSync& ExtensionCore::tabSync() const
{
    return m_runtime.tabSync();
}

bool ExtensionCore::mayReadTab(const Loaded& loaded, const ZelthExtTab& tab) const
{
    return m_runtime.mayReadTab(loaded, tab);
}

bool ExtensionCore::mayScriptTab(const Loaded& loaded, const BrowserTab& tab) const
{
    return m_runtime.mayScriptTab(loaded, tab);
}

nlohmann::json ExtensionCore::tabFor(const Loaded& loaded, ZelthExtTab& tab) const
{
    return m_runtime.tabFor(loaded, tab);
}

void ExtensionCore::dispatchToPages(const Loaded& loaded, const std::string& event, const nlohmann::json& arguments) const
{
    m_runtime.dispatchToPages(loaded, event, arguments);
}

void ExtensionCore::dispatchGesture(Loaded& loaded, const std::string& event, const nlohmann::json& arguments) const
{
    m_runtime.dispatchGesture(loaded, event, arguments);
}

void ExtensionCore::dispatchToContent(const Loaded& loaded, const std::string& event, const nlohmann::json& arguments) const
{
    m_runtime.dispatchToContent(loaded, event, arguments);
}

std::vector<ExtensionCore::Loaded*> ExtensionCore::holdersOf(const std::string& permission) const
{
    return m_runtime.holdersOf(permission);
}

void ExtensionCore::dispatchToHolders(const std::string& permission, const std::string& event, const nlohmann::json& arguments) const
{
    m_runtime.dispatchToHolders(permission, event, arguments);
}

void ExtensionCore::dispatchToHolders(const std::string& permission, const std::vector<std::pair<std::string, nlohmann::json>>& events) const
{
    m_runtime.dispatchToHolders(permission, events);
}

std::vector<WebKitWebView*> ExtensionCore::extensionPages(const Loaded& loaded) const
{
    return m_runtime.extensionPages(loaded);
}

void ExtensionCore::evaluate(WebKitWebView* view, const std::string& script, const char* world, std::function<void(std::optional<nlohmann::json>)> done) const
{
    m_runtime.evaluate(view, script, world, std::move(done));
}

nlohmann::json ExtensionCore::senderOf(const Caller& caller) const
{
    return m_runtime.senderOf(caller);
}

void ExtensionCore::sendToPages(const Caller& caller, const nlohmann::json& message, Reply reply) const
{
    // The reply is moved on and not called here, so answering it is up to the runtime from this
    // point. The other methods that take a callback do the same.
    m_runtime.sendToPages(caller, message, std::move(reply));
}

void ExtensionCore::sendToTab(const Caller& caller, const std::shared_ptr<BrowserTab>& tab, const nlohmann::json& message, Reply reply) const
{
    m_runtime.sendToTab(caller, tab, message, std::move(reply));
}

void ExtensionCore::respond(const Caller& caller, int callID, const nlohmann::json& response) const
{
    m_runtime.respond(caller, callID, response);
}

void ExtensionCore::runScript(Loaded& loaded, const std::shared_ptr<BrowserTab>& tab, const std::string& script, bool mainWorld, bool functionBody, Reply reply) const
{
    // Both flags are plain bools side by side: swapping them still compiles, but would change
    // where the script runs and how its text is read.
    m_runtime.runScript(loaded, tab, script, mainWorld, functionBody, std::move(reply));
}

WebKitWebView* ExtensionCore::viewOf(WebKitUserContentManager* manager) const
{
    return m_runtime.viewOf(manager);
}

std::shared_ptr<BrowserTab> ExtensionCore::tabOf(WebKitWebView* view) const
{
    return m_runtime.tabOf(view);
}

std::string ExtensionCore::netErrorName(const GError* error)
{
    // Needs no runtime instance, only the error, so it can be called without a core.
    return ExtensionRuntime::chromeNetError(error);
}

void ExtensionCore::showOwnIcon(Loaded& loaded) const
{
    m_runtime.readIcon(loaded);
}

void ExtensionCore::actionChanged(const std::string& id) const
{
    // Only the id goes with the signal. A listener that needs the new state has to ask for it, for
    // example through actionTitle.
    m_runtime.m_actionChanged.emit(id);
}

std::optional<std::string> ExtensionCore::actionTitle(const std::string& id) const
{
    return m_runtime.actionTitle(id);
}

void ExtensionCore::presentPopup(Loaded& loaded, const std::string& popupURL, std::function<void()> completion) const
{
    m_runtime.presentPopup(loaded, popupURL, std::move(completion));
}

void ExtensionCore::openOptionsPage(const std::string& id) const
{
    m_runtime.openOptionsPage(id);
}

void ExtensionCore::reloadLater(const InstalledExtension& record) const
{
    // A weak pointer to the runtime's own life token. The posted task may run after the runtime is
    // gone; the lock then fails and the reload is dropped, where a captured reference would
    // dangle.
    std::weak_ptr<ExtensionRuntime*> alive = m_runtime.m_alive;
    // The record is captured by copy, because the caller's reference may no longer be valid when
    // the task runs. Changes made to the stored record in between are not seen.
    MainQueue::post([alive, record] {
        // The lock yields a shared pointer to a pointer, hence the double step in (*runtime)->. It
        // holds the token, not the runtime itself.
        if (auto runtime = alive.lock()) {
            // Unload comes before load, so the id is not loaded twice; both use the one captured
            // record.
            guarded("a reload", [&] {
                (*runtime)->unload(record.id);
                (*runtime)->load(record, {});
            });
        }
    });
}

ExtensionCore::IconFile ExtensionCore::iconFile(const Loaded& loaded, const nlohmann::json& path)
{
    return ExtensionRuntime::iconFile(loaded, path);
}

void ExtensionCore::installUserScripts(Loaded& loaded) const
{
    m_runtime.installUserScripts(loaded);
}

WebKitWebView* ExtensionCore::makeExtensionView(Loaded& loaded) const
{
    return m_runtime.makeExtensionView(loaded);
}

void ExtensionCore::viewGone(WebKitWebView* view) const
{
    m_runtime.viewGone(view);
}

std::optional<std::string> ExtensionCore::sidePanelOpenFor() const
{
    // The open panel has to be tested before its id is read, since there is nothing to read while
    // the panel is closed.
    if (!m_runtime.m_sidePanelOpen)
        return std::nullopt;
    return m_runtime.m_sidePanelOpen->id;
}

std::optional<std::string> ExtensionCore::sidePanelPageFor(const Loaded& loaded, const BrowserTab* tab) const
{
    return m_runtime.sidePanelPageFor(loaded, tab);
}

void ExtensionCore::showSidePanel(const std::string& id, std::optional<Uuid> tab) const
{
    m_runtime.showSidePanel(id, tab);
}

void ExtensionCore::hideSidePanel(const std::string& id) const
{
    m_runtime.hideSidePanel(id);
}

void ExtensionCore::updateSidePanel() const
{
    m_runtime.updateSidePanel();
}

void ExtensionCore::applyNetRules(Loaded& loaded, bool staticRules, bool changingRules, std::function<void(std::optional<std::string> error)> done) const
{
    using Parts = ExtensionRuntime::NetRuleParts;
    // Both flags give Parts::both, staticRules alone gives Parts::staticRules, and everything else
    // gives Parts::changingRules. That last case includes false with false, so no combination
    // means "apply nothing"; a caller with nothing to rebuild should not call.
    Parts parts = staticRules && changingRules ? Parts::both : staticRules ? Parts::staticRules : Parts::changingRules;
    m_runtime.applyNetRules(loaded, parts, std::move(done));
}

Gtk::Window* ExtensionCore::keyWindow() const
{
    return m_runtime.keyWindow();
}

void ExtensionCore::activateApplication() const
{
    m_runtime.activateApplication();
}

}
