// The port is made at once in the opener; each context asked makes its end
// when it has runtime.onConnect listeners, and the port closes for the
// opener when no end took it, when the other side disconnects or when its
// context goes away.
#include "extensions/runtime/PortsHandler.h"

#include "extensions/ExtensionTabSync.h"
#include "extensions/JsLiteral.h"
#include "extensions/runtime/HandlerTerms.h"
#include "web/WebTabController.h"

#include <algorithm>

namespace vantrel {

using namespace handlerTerms;

namespace {

// A port id is the opener's random text; an extension keeps at most this
// many ports open.
constexpr size_t maximumPortIDLength = 64;
constexpr size_t maximumPortsPerExtension = 4096;
constexpr const char* noReceiver = "Could not establish connection. Receiving end does not exist.";

// Builds a call to the bridge in the target's world, with each argument written as a JavaScript
// literal. Where no bridge exists the script yields 'absent' instead of throwing, which connect
// reads as nobody listening.
std::string bridgeCall(const std::string& function, const json& arguments)
{
    std::string list;
    for (const auto& value : arguments)
        list += (list.empty() ? "" : ", ") + jsLiteral(value);
    return "globalThis.__vantrelExtensionBridge ? globalThis.__vantrelExtensionBridge." + function + "(" + list + ") : 'absent'";
}

}

std::vector<NamespaceHandler::Row> PortsHandler::functions()
{
    return {
        row("runtime.connect", this, &PortsHandler::connect, Receivers::pages),
        row("tabs.connect", this, &PortsHandler::connect, Receivers::tab),
        row("runtime.portPost", this, &PortsHandler::post),
        row("runtime.portDisconnect", this, &PortsHandler::disconnect),
    };
}

// The host in front keeps equal ids of two extensions apart: "p1" from host "abc" becomes
// "abc/p1". The id must be a string of 1 to 64 bytes.
Expected<std::string> PortsHandler::portKey(const ExtensionCall& call)
{
    const json& id = call.argument(0);
    if (!id.is_string() || id.get<std::string>().empty() || id.get<std::string>().size() > maximumPortIDLength)
        return failure("Error in invocation of " + call.api + ": invalid port.");
    return call.extension.host + "/" + id.get<std::string>();
}

// Everything is checked before the port is recorded, so a refused call leaves no entry behind. The
// opener gets its reply before the other ends are asked, and a lack of listeners reaches it later
// as a close, not as an error of this call.
void PortsHandler::connect(const ExtensionCall& call, Reply reply, Receivers receivers)
{
    const std::string& api = call.api;
    Loaded& loaded = call.extension;
    auto key = portKey(call);
    if (!key)
        return reply(key.error());
    const json& id = call.argument(0);
    bool fromContent = call.caller.kind == Caller::Kind::content;
    const json& name = call.argument(1);
    if (!name.is_string() && !name.is_null())
        return reply(failure("Error in invocation of " + api + ": 'name' must be a string."));
    if (m_ports.count(*key))
        return reply(failure("Error in invocation of " + api + ": the port exists."));
    size_t open = std::count_if(m_ports.begin(), m_ports.end(), [&](const auto& entry) { return entry.second->host == loaded.host; });
    // With 4095 ports open one more is accepted; with 4096 the call is refused.
    if (open >= maximumPortsPerExtension)
        return reply(failure("Too many open ports."));

    // Who is asked.
    std::vector<PortEnd> ends;
    if (receivers == Receivers::pages) {
        for (auto* view : core().extensionPages(loaded)) {
            // A page is not asked to take its own port. A content script is a different context
            // from the page of its view, so for it no view is skipped.
            if (!fromContent && view == call.caller.view.get())
                continue;
            ends.push_back({ GObjectPtr<WebKitWebView>::retain(view), false });
        }
    } else {
        if (fromContent)
            return reply(failure("tabs.connect is not available to content scripts."));
        const json& tabID = call.argument(2);
        auto tab = tabID.is_number_integer() ? core().tabSync().tabWithIdentifier(tabID.get<int>()) : nullptr;
        auto* controller = tab ? dynamic_cast<WebTabController*>(tab->controller.get()) : nullptr;
        if (!tab)
            return reply(failure("No tab with id: " + tabID.dump() + "."));
        // A tab that exists but has no content view of this extension leaves the list empty; the
        // port is then opened and closed with noReceiver.
        if (controller && loaded.contentViews.count(controller->webView().webView()))
            ends.push_back({ GObjectPtr<WebKitWebView>::retain(controller->webView().webView()), true });
    }

    auto port = std::make_unique<Port>();
    port->host = loaded.host;
    port->id = id.get<std::string>();
    port->opener = { call.caller.view, fromContent };
    // The port gets a copy, so the loop below can go through its own list while answers or closes
    // change port.receivers.
    port->receivers = ends;
    port->unanswered = ends.size();
    // Stored before the reply, so that a message the opener posts on hearing it finds the port.
    m_ports[*key] = std::move(port);
    reply(json());
    if (ends.empty())
        return closePortEnd(*key, nullptr, false, std::string(noReceiver));

    json sender = core().senderOf(call.caller);
    std::weak_ptr<char> alive = this->alive();
    for (const auto& end : ends) {
        WebKitWebView* view = end.view.get();
        bool content = end.content;
        std::string script = bridgeCall("openPort", json::array({ id, name.is_string() ? name : json(""), sender }));
        // The answer may come after the port has closed, so the lambda keeps the key and looks the
        // port up again instead of holding a reference. The view is only compared.
        core().evaluate(view, script, content ? loaded.world.c_str() : nullptr, [this, alive, key = *key, view, content](std::optional<json> state) {
            if (alive.expired())
                return;
            auto found = m_ports.find(key);
            if (found == m_ports.end())
                return;
            Port& port = *found->second;
            if (port.unanswered)
                --port.unanswered;
            // An answer other than "opened", or none at all, drops the end. With three ends asked
            // and one listening, unanswered goes from 3 to 0, one receiver stays and the port
            // remains open.
            bool listening = state && *state == "opened";
            if (listening)
                port.anyReceiver = true;
            else
                std::erase_if(port.receivers, [&](const PortEnd& end) { return end.same(view, content); });
            // Nobody took it: the opener hears so.
            if (!port.unanswered && !port.anyReceiver)
                closePortEnd(key, nullptr, false, std::string(noReceiver));
        });
    }
}

// Finds the port and checks that the caller is one of its ends, by both view and world. An unknown
// port and one belonging to other contexts get the same error. The pointer returned lasts only as
// long as the entry in m_ports.
Expected<PortsHandler::PortInUse> PortsHandler::portInUse(const ExtensionCall& call)
{
    auto key = portKey(call);
    if (!key)
        return key.error();
    bool fromContent = call.caller.kind == Caller::Kind::content;
    auto found = m_ports.find(*key);
    if (found == m_ports.end())
        return failure("Attempting to use a disconnected port object");
    Port& port = *found->second;
    bool isOpener = port.opener.same(call.caller.view.get(), fromContent);
    bool isReceiver = std::any_of(port.receivers.begin(), port.receivers.end(), [&](const PortEnd& end) { return end.same(call.caller.view.get(), fromContent); });
    if (!isOpener && !isReceiver)
        return failure("Attempting to use a disconnected port object");
    return PortInUse { *key, &port, isOpener };
}

void PortsHandler::post(const ExtensionCall& call, Reply reply)
{
    auto use = portInUse(call);
    if (!use)
        return reply(use.error());
    const Port& port = *use->port;
    std::string script = bridgeCall("portMessage", json::array({ call.argument(0), call.argument(1) }));
    // The opener's message goes to each receiver, including those that have not answered yet; a
    // receiver's message goes to the opener alone, so receivers do not hear one another.
    std::vector<PortEnd> targets = use->isOpener ? port.receivers : std::vector<PortEnd> { port.opener };
    for (const auto& end : targets) {
        if (end.view)
            core().evaluate(end.view.get(), script, end.content ? call.extension.world.c_str() : nullptr, {});
    }
    reply(json());
}

void PortsHandler::disconnect(const ExtensionCall& call, Reply reply)
{
    auto use = portInUse(call);
    if (!use)
        return reply(use.error());
    reply(json());
    // No error is passed, so the other side gets null as the reason, unlike a port that nobody
    // took.
    closePortEnd(use->key, call.caller.view.get(), call.caller.kind == Caller::Kind::content, std::nullopt);
}

// Takes one end out of a port, or closes the whole port when view is null or is the opener's. A
// null view stands for a close that comes from no particular end, so the opener is told too.
// Messages are sent before the entry is erased, because tell reads the port through a reference
// into it.
void PortsHandler::closePortEnd(const std::string& key, WebKitWebView* view, bool content, const std::optional<std::string>& error)
{
    auto found = m_ports.find(key);
    if (found == m_ports.end())
        return;
    Port& port = *found->second;
    Loaded* loaded = core().findByHost(port.host);
    auto tell = [&](const PortEnd& end) {
        if (!loaded || !end.view)
            return;
        std::string script = bridgeCall("portClosed", json::array({ port.id, error ? json(*error) : json() }));
        core().evaluate(end.view.get(), script, end.content ? loaded->world.c_str() : nullptr, {});
    };
    // The opener leaving (or nobody taking the port) closes it for all.
    if (!view || port.opener.same(view, content)) {
        if (!view)
            tell(port.opener);
        for (const auto& end : port.receivers) {
            if (!end.same(view, content))
                tell(end);
        }
        m_ports.erase(found);
        return;
    }
    // Another receiver may still hold the port, or be about to answer, so the opener is told only
    // when neither is left. With two receivers that have answered, the first to leave goes
    // unnoticed and the second brings portClosed.
    std::erase_if(port.receivers, [&](const PortEnd& end) { return end.same(view, content); });
    if (port.receivers.empty() && !port.unanswered) {
        tell(port.opener);
        m_ports.erase(found);
    }
}

void PortsHandler::viewGone(WebKitWebView* view)
{
    // The keys are gathered first because closePortEnd erases entries, which would break the walk
    // over m_ports.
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
            // Passing the opener's own view and world takes the branch that closes the port for
            // all its receivers.
            closePortEnd(key, view, port.opener.content, std::nullopt);
            continue;
        }
        // Ends are removed by view alone, whichever world they are in. If none is left, the null
        // view makes closePortEnd tell the opener.
        std::erase_if(port.receivers, [&](const PortEnd& end) { return end.view.get() == view; });
        if (port.receivers.empty() && !port.unanswered)
            closePortEnd(key, nullptr, false, std::nullopt);
    }
}

void PortsHandler::viewsLeft(const std::set<WebKitWebView*>& alive)
{
    // A closed tab's view: its ends go, so the port holds no dead page.
    std::set<WebKitWebView*> gone;
    for (const auto& [key, port] : m_ports) {
        if (port->opener.view && !alive.count(port->opener.view.get()))
            gone.insert(port->opener.view.get());
        for (const auto& end : port->receivers) {
            if (end.view && !alive.count(end.view.get()))
                gone.insert(end.view.get());
        }
    }
    // The set handles each view once, however many ports it has. Its pointers are only compared
    // from here on, since an earlier round may have erased the port that held a view.
    for (auto* view : gone)
        viewGone(view);
}

// The ends of a port all belong to one extension, so nobody is told. Answers to connect that are
// still on their way find no entry and stop.
void PortsHandler::extensionUnloaded(Loaded& loaded)
{
    std::erase_if(m_ports, [&](const auto& entry) { return entry.second->host == loaded.host; });
}

}
