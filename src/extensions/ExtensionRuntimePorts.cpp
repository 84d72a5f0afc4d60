// Long-lived channels between an extension's contexts: runtime.connect
// (from a page, the popup or a content script to the extension's other
// pages) and tabs.connect (from a page to the content scripts of a tab).
// The port is made at once in the opener; each context asked makes its end
// when it has runtime.onConnect listeners, and the port closes for the
// opener when no end took it, when the other side disconnects or when its
// context goes away.
#include "extensions/ExtensionRuntime.h"

#include "browser/BrowserStore.h"
#include "extensions/ExtensionRuntimeParts.h"
#include "web/WebTabController.h"

#include <algorithm>
#include <set>

namespace vantrel {

namespace {

using nlohmann::json;

// A port id is the opener's random text; an extension keeps at most this
// many ports open.
constexpr size_t maximumPortIDLength = 64;
constexpr size_t maximumPortsPerExtension = 4096;
constexpr const char* noReceiver = "Could not establish connection. Receiving end does not exist.";

Error failure(const std::string& message)
{
    return Error::make(42, message);
}

// The output goes straight into script source, so it is ASCII only and on one line; the replace
// handler puts U+FFFD for invalid UTF-8, where the default one would throw.
std::string jsLiteral(const json& value)
{
    return value.dump(-1, ' ', true, json::error_handler_t::replace);
}

const json& argument(const json& arguments, size_t index)
{
    static const json none;
    return index < arguments.size() ? arguments[index] : none;
}

// Builds a call that also works in a context without the bridge: there it yields 'absent', which
// the connect answer counts as not listening. With "portMessage" and ["a1", 5] the call part is
// portMessage("a1", 5). The function name goes in unescaped, so pass only fixed names.
std::string bridgeCall(const std::string& function, const json& arguments)
{
    std::string list;
    for (const auto& value : arguments)
        list += (list.empty() ? "" : ", ") + jsLiteral(value);
    return "globalThis.__vantrelExtensionBridge ? globalThis.__vantrelExtensionBridge." + function + "(" + list + ") : 'absent'";
}

}

// Connecting creates the map entry; the other calls need that entry and a caller that is one of
// its ends. Each path answers the reply once, and connecting answers before the receivers have
// said whether they listen.
void ExtensionRuntime::callPorts(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    const json& id = argument(arguments, 0);
    if (!id.is_string() || id.get<std::string>().empty() || id.get<std::string>().size() > maximumPortIDLength)
        return reply(failure("Error in invocation of " + api + ": invalid port."));
    std::string key = loaded.host + "/" + id.get<std::string>();
    bool fromContent = caller.kind == Caller::Kind::content;

    if (api == "runtime.connect" || api == "tabs.connect") {
        const json& name = argument(arguments, 1);
        if (!name.is_string() && !name.is_null())
            return reply(failure("Error in invocation of " + api + ": 'name' must be a string."));
        // Storing over a live entry would drop the first port without telling its ends, so an id
        // in use is refused.
        if (m_ports.count(key))
            return reply(failure("Error in invocation of " + api + ": the port exists."));
        size_t open = std::count_if(m_ports.begin(), m_ports.end(), [&](const auto& entry) { return entry.second->host == loaded.host; });
        if (open >= maximumPortsPerExtension)
            return reply(failure("Too many open ports."));

        // Who is asked.
        std::vector<PortEnd> ends;
        if (api == "runtime.connect") {
            for (auto* view : extensionPages(loaded)) {
                // A page is not offered its own port. For a content script no page is skipped,
                // since it is a different context even in the same view.
                if (!fromContent && view == caller.view.get())
                    continue;
                ends.push_back({ GObjectPtr<WebKitWebView>::retain(view), false });
            }
        } else {
            if (fromContent)
                return reply(failure("tabs.connect is not available to content scripts."));
            const json& tabID = argument(arguments, 2);
            auto tab = tabID.is_number_integer() ? tabSync().tabWithIdentifier(tabID.get<int>()) : nullptr;
            auto* controller = tab ? dynamic_cast<WebTabController*>(tab->controller.get()) : nullptr;
            if (!tab)
                return reply(failure("No tab with id: " + tabID.dump() + "."));
            // A tab that exists but has no content script of this extension is not an error here:
            // ends stays empty, so the port opens and closes at once with noReceiver.
            if (controller && loaded.contentViews.count(controller->webView().webView()))
                ends.push_back({ GObjectPtr<WebKitWebView>::retain(controller->webView().webView()), true });
        }

        auto port = std::make_unique<Port>();
        port->host = loaded.host;
        port->id = id.get<std::string>();
        port->opener = { caller.view, fromContent };
        port->receivers = ends;
        port->unanswered = ends.size();
        // The entry must be in the map before any script runs, because the answers and
        // closePortEnd find the port by its key.
        m_ports[key] = std::move(port);
        reply(json());
        if (ends.empty())
            return closePortEnd(key, nullptr, false, std::string(noReceiver));

        json sender = senderOf(caller);
        std::weak_ptr<ExtensionRuntime*> alive = m_alive;
        for (const auto& end : ends) {
            WebKitWebView* view = end.view.get();
            bool content = end.content;
            std::string script = bridgeCall("openPort", json::array({ id, name.is_string() ? name : json(""), sender }));
            evaluate(view, script, content ? loaded.world.c_str() : nullptr, [alive, key, view, content](std::optional<json> state) {
                auto runtime = alive.lock();
                if (!runtime)
                    return;
                // The port may have closed while the answer was on its way, so it is looked up
                // again instead of captured.
                auto found = (*runtime)->m_ports.find(key);
                if (found == (*runtime)->m_ports.end())
                    return;
                Port& port = *found->second;
                if (port.unanswered)
                    --port.unanswered;
                // No result, 'absent' and anything else but "opened" count as a refusal. With
                // three asked and the answers opened, absent, absent, unanswered goes 3, 2, 1, 0,
                // one receiver stays and the port lives; three refusals close it.
                bool listening = state && *state == "opened";
                if (listening)
                    port.anyReceiver = true;
                else
                    std::erase_if(port.receivers, [&](const PortEnd& end) { return end.same(view, content); });
                // Nobody took it: the opener hears so.
                if (!port.unanswered && !port.anyReceiver)
                    (*runtime)->closePortEnd(key, nullptr, false, std::string(noReceiver));
            });
        }
        return;
    }

    auto found = m_ports.find(key);
    if (found == m_ports.end())
        return reply(failure("Attempting to use a disconnected port object"));
    Port& port = *found->second;
    // Knowing an id is not enough: the caller must match an end by view and by content flag, as
    // one view can hold both a page and content scripts.
    bool isOpener = port.opener.same(caller.view.get(), fromContent);
    bool isReceiver = std::any_of(port.receivers.begin(), port.receivers.end(), [&](const PortEnd& end) { return end.same(caller.view.get(), fromContent); });
    if (!isOpener && !isReceiver)
        return reply(failure("Attempting to use a disconnected port object"));

    if (api == "runtime.portPost") {
        std::string script = bridgeCall("portMessage", json::array({ id, argument(arguments, 1) }));
        // The opener reaches every receiver, those yet to answer included, while a receiver
        // reaches the opener alone. With opener A and receivers B and C, a message from B goes to
        // A and not to C.
        std::vector<PortEnd> targets = isOpener ? port.receivers : std::vector<PortEnd> { port.opener };
        for (const auto& end : targets) {
            if (end.view)
                evaluate(end.view.get(), script, end.content ? loaded.world.c_str() : nullptr, {});
        }
        return reply(json());
    }
    if (api == "runtime.portDisconnect") {
        reply(json());
        return closePortEnd(key, caller.view.get(), fromContent, std::nullopt);
    }
    reply(failure("chrome." + api + " is not supported by this browser."));
}

// A null view closes the port for the opener and the receivers alike; otherwise view and content
// name the end that leaves, which gets no notice. An unknown key is ignored, so a second close
// does nothing.
void ExtensionRuntime::closePortEnd(const std::string& key, WebKitWebView* view, bool content, const std::optional<std::string>& error)
{
    auto found = m_ports.find(key);
    if (found == m_ports.end())
        return;
    Port& port = *found->second;
    Loaded* loaded = findByHost(port.host);
    auto tell = [&](const PortEnd& end) {
        if (!loaded || !end.view)
            return;
        std::string script = bridgeCall("portClosed", json::array({ port.id, error ? json(*error) : json() }));
        evaluate(end.view.get(), script, end.content ? loaded->world.c_str() : nullptr, {});
    };
    // The opener leaving (or nobody taking the port) closes it for all.
    if (!view || port.opener.same(view, content)) {
        if (!view)
            tell(port.opener);
        for (const auto& end : port.receivers) {
            if (!end.same(view, content))
                tell(end);
        }
        // Erasing destroys the Port that port and tell refer to, so the notices come first.
        m_ports.erase(found);
        return;
    }
    std::erase_if(port.receivers, [&](const PortEnd& end) { return end.same(view, content); });
    // A receiver that leaves does not end the port for the others. With B and C connected, B
    // leaving keeps it open; C leaving then empties the list, and the opener is told. An answer
    // still due also keeps it open.
    if (port.receivers.empty() && !port.unanswered) {
        tell(port.opener);
        m_ports.erase(found);
    }
}

void ExtensionRuntime::portsOfViewGone(WebKitWebView* view)
{
    // Keys are gathered first because closing erases from m_ports, which would break the loop over
    // it.
    std::vector<std::string> keys;
    for (const auto& [key, port] : m_ports) {
        bool touches = port->opener.view.get() == view
            || std::any_of(port->receivers.begin(), port->receivers.end(), [&](const PortEnd& end) { return end.view.get() == view; });
        if (touches)
            keys.push_back(key);
    }
    for (const auto& key : keys) {
        auto found = m_ports.find(key);
        if (found == m_ports.end())
            continue;
        // The gone end is told nothing; the other side hears the close.
        Port& port = *found->second;
        if (port.opener.view.get() == view) {
            closePortEnd(key, view, port.opener.content, std::nullopt);
            continue;
        }
        // Matches the view alone, as its page and content script ends both go with it; the null
        // view below then makes closePortEnd tell the opener.
        std::erase_if(port.receivers, [&](const PortEnd& end) { return end.view.get() == view; });
        if (port.receivers.empty() && !port.unanswered)
            closePortEnd(key, nullptr, false, std::nullopt);
    }
}

void ExtensionRuntime::dropPortsOfGoneViews()
{
    // A closed tab's view: its ends go, so the port holds no dead page, and
    // the native hosts it opened end.
    std::set<WebKitWebView*> alive;
    for (const auto& [id, loaded] : m_loaded) {
        for (auto* view : extensionPages(*loaded))
            alive.insert(view);
    }
    for (const auto& tab : browser().allTabs()) {
        if (auto* controller = dynamic_cast<WebTabController*>(tab->controller.get()))
            alive.insert(controller->webView().webView());
    }
    // Gathered in a set first: portsOfViewGone changes m_ports, and a view with several ports is
    // handled once.
    std::set<WebKitWebView*> gone;
    for (const auto& [key, port] : m_ports) {
        if (port->opener.view && !alive.count(port->opener.view.get()))
            gone.insert(port->opener.view.get());
        for (const auto& end : port->receivers) {
            if (end.view && !alive.count(end.view.get()))
                gone.insert(end.view.get());
        }
    }
    for (auto* view : gone)
        portsOfViewGone(view);
    closeNativeConnectionsOutside(alive);
}

// Drops the entries without telling either side; an answer that arrives later finds no key and
// stops.
void ExtensionRuntime::closePortsOf(const Loaded& loaded)
{
    std::erase_if(m_ports, [&](const auto& entry) { return entry.second->host == loaded.host; });
}

}
