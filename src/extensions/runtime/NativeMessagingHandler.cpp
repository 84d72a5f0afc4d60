/*
 * Starts native programs for extensions and carries JSON between the two. start checks a call,
 * finds and launches the program and files the connection in m_nativeConnections under a string
 * key; the process's callbacks carry that key rather than a pointer, so what arrives after the
 * entry is gone is dropped. A port's messages reach its page through the bridge, while a single
 * message's answer goes to the reply kept in its connection. An entry leaves the map before its
 * page or caller is told of the end, and losing the last reference to a connection stops its
 * process.
 */
#include "extensions/runtime/NativeMessagingHandler.h"

#include "extensions/ExtensionResources.h"
#include "extensions/NativeMessagingHost.h"
#include "extensions/runtime/HandlerTerms.h"

#include <algorithm>

namespace vantrel {

using namespace handlerTerms;

namespace {

constexpr size_t maximumPortIDLength = 64;
// Hosts one extension may keep running at once.
constexpr size_t maximumHostsPerExtension = 64;

std::string bridgeCall(const std::string& function, const json& arguments)
{
    std::string list;
    // Escaping everything beyond ASCII keeps the JSON valid inside script text, and replacing
    // broken UTF-8 keeps dump from throwing. With the values p1 and gone the list becomes "p1",
    // "gone".
    for (const auto& value : arguments)
        list += (list.empty() ? "" : ", ") + value.dump(-1, ' ', true, json::error_handler_t::replace);
    return "globalThis.__vantrelExtensionBridge ? globalThis.__vantrelExtensionBridge." + function + "(" + list + ") : 'absent'";
}

}

struct NativeMessagingHandler::NativeConnection {
    std::string host;
    // The port's id in its page, or empty for a single message.
    std::string portID;
    GObjectPtr<WebKitWebView> view;
    std::shared_ptr<NativeHostProcess> process;
    // A single message's caller, answered once.
    Reply reply;

    // Erasing a connection from the map is thus enough to end its program, as disconnect relies
    // on. closeNativeConnections has already called stop by then, so stop must bear a second call.
    ~NativeConnection()
    {
        if (process)
            process->stop();
    }
};

NativeMessagingHandler::~NativeMessagingHandler() = default;

std::vector<NamespaceHandler::Row> NativeMessagingHandler::functions()
{
    return {
        row("runtime.connectNative", this, &NativeMessagingHandler::start, Exchange::port),
        row("runtime.sendNativeMessage", this, &NativeMessagingHandler::start, Exchange::message),
        row("runtime.nativePortPost", this, &NativeMessagingHandler::post),
        row("runtime.nativePortDisconnect", this, &NativeMessagingHandler::disconnect),
    };
}

std::optional<Error> NativeMessagingHandler::admit(const ExtensionCall& call)
{
    if (!call.extension.grants->hasPermission("nativeMessaging"))
        return failure("The \"nativeMessaging\" permission is required.");
    if (call.caller.kind == Caller::Kind::content)
        return failure(call.api + " is not available to content scripts.");
    return std::nullopt;
}

// One error covers an id that is not a string, a port that is not running and a port another view
// opened. The "/native/" in the key keeps the entries of single messages out of reach. The
// iterator holds until that entry is erased.
Expected<std::map<std::string, std::shared_ptr<NativeMessagingHandler::NativeConnection>>::iterator> NativeMessagingHandler::portInUse(const ExtensionCall& call)
{
    const json& id = call.argument(0);
    auto found = id.is_string() ? m_nativeConnections.find(call.extension.host + "/native/" + id.get<std::string>()) : m_nativeConnections.end();
    if (found == m_nativeConnections.end() || found->second->view.get() != call.caller.view.get())
        return failure("Attempting to use a disconnected port object");
    return found;
}

void NativeMessagingHandler::post(const ExtensionCall& call, Reply reply)
{
    auto found = portInUse(call);
    if (!found)
        return reply(found.error());
    if (!(*found)->second->process->send(call.argument(1)))
        return reply(failure(nativeMessaging::messageTooLarge));
    reply(json());
}

void NativeMessagingHandler::disconnect(const ExtensionCall& call, Reply reply)
{
    auto found = portInUse(call);
    if (!found)
        return reply(found.error());
    // The page asked for this end, so it gets no portClosed: a later hostClosed for the key finds
    // no entry.
    m_nativeConnections.erase(*found);
    reply(json());
}

void NativeMessagingHandler::start(const ExtensionCall& call, Reply reply, Exchange exchange)
{
    const std::string& api = call.api;
    Loaded& loaded = call.extension;
    bool isPort = exchange == Exchange::port;
    // Choosing between the argument and a fresh null yields a temporary copy, which the reference
    // keeps alive to the end of the function. A port passes its id first and the application
    // third; a single message passes the application, then the message.
    const json& portID = isPort ? call.argument(0) : json();
    if (isPort && (!portID.is_string() || portID.get<std::string>().empty() || portID.get<std::string>().size() > maximumPortIDLength))
        return reply(failure("Error in invocation of " + api + ": invalid port."));
    const json& application = call.argument(isPort ? 2 : 0);
    if (!application.is_string())
        return reply(failure("Error in invocation of " + api + ": 'application' must be a string."));
    const json& message = isPort ? json() : call.argument(1);
    // Measured in bytes of JSON before anything is launched, so an oversized message starts no
    // program.
    if (!isPort && message.dump(-1, ' ', false, json::error_handler_t::replace).size() > nativeMessaging::maximumToHost)
        return reply(failure(nativeMessaging::messageTooLarge));
    // For the extension host "abc", port "p1" gets "abc/native/p1" and the first single message
    // "abc/call/1". The counter is shared by all extensions and moves on even when the start fails
    // below.
    std::string key = isPort ? loaded.host + "/native/" + portID.get<std::string>() : loaded.host + "/call/" + std::to_string(m_nextNativeCall++);
    if (m_nativeConnections.count(key))
        return reply(failure("Error in invocation of " + api + ": the port exists."));
    // Ports and unanswered single messages count together: with 63 running one more may start,
    // with 64 it is refused.
    size_t running = std::count_if(m_nativeConnections.begin(), m_nativeConnections.end(), [&](const auto& entry) { return entry.second->host == loaded.host; });
    if (running >= maximumHostsPerExtension)
        return reply(failure(nativeMessaging::failedToStart));

    // findHost is given both spellings of the extension's origin, while the program itself is
    // started with this one.
    std::string origin = "chrome-extension://" + loaded.host + "/";
    std::vector<std::string> origins { origin, std::string(extensionScheme) + "://" + loaded.host + "/" };
    const auto& hostFolders = core().dependencies().nativeHostFolders;
    auto folders = hostFolders ? hostFolders() : nativeMessaging::standardFolders();
    auto program = nativeMessaging::findHost(folders, application.get<std::string>(), origins);
    if (!program)
        return reply(program.error());

    // The callbacks test this token before touching the handler, which they may outlive. They
    // capture the key and not the connection: the connection owns the process, and holding it from
    // the process's own callbacks would keep both alive for good.
    std::weak_ptr<char> alive = this->alive();
    NativeHostProcess::Handlers handlers;
    handlers.message = [this, alive, key](json received) {
        if (!alive.expired())
            guarded("a native message", [&] { hostMessage(key, std::move(received)); });
    };
    handlers.closed = [this, alive, key](const std::string& error) {
        if (!alive.expired())
            guarded("a native host's end", [&] { hostClosed(key, error); });
    };
    auto process = NativeHostProcess::start(*program, origin, std::move(handlers));
    if (!process)
        return reply(process.error());

    auto connection = std::make_shared<NativeConnection>();
    connection->host = loaded.host;
    connection->view = call.caller.view;
    connection->process = *process;
    if (isPort) {
        connection->portID = portID.get<std::string>();
        m_nativeConnections[key] = connection;
        return reply(json());
    }
    connection->reply = std::move(reply);
    // The reply and the entry are in place before the message is sent, because hostMessage looks
    // up both and drops an answer whose key it cannot find.
    m_nativeConnections[key] = connection;
    connection->process->send(message);
}

void NativeMessagingHandler::hostMessage(const std::string& key, json received)
{
    auto found = m_nativeConnections.find(key);
    if (found == m_nativeConnections.end())
        return;
    // Keeps the connection and its reply past the erase below. For a single message this is then
    // the last reference, so the program is stopped as the function returns.
    auto connection = found->second;
    if (connection->portID.empty()) {
        // A single message: its first answer ends the host.
        m_nativeConnections.erase(found);
        if (connection->reply)
            std::exchange(connection->reply, {})(std::move(received));
        return;
    }
    core().evaluate(connection->view.get(), bridgeCall("portMessage", json::array({ connection->portID, std::move(received) })), nullptr, {});
}

void NativeMessagingHandler::hostClosed(const std::string& key, const std::string& error)
{
    auto found = m_nativeConnections.find(key);
    if (found == m_nativeConnections.end())
        return;
    auto connection = found->second;
    // Removed first, so that whatever the reply or the page's script sets off finds the connection
    // already closed.
    m_nativeConnections.erase(found);
    if (connection->portID.empty()) {
        if (connection->reply)
            std::exchange(connection->reply, {})(failure(error));
        return;
    }
    core().evaluate(connection->view.get(), bridgeCall("portClosed", json::array({ connection->portID, error })), nullptr, {});
}

void NativeMessagingHandler::viewsLeft(const std::set<WebKitWebView*>& alive)
{
    // The hosts a closed tab's page opened end.
    std::set<WebKitWebView*> gone;
    // The views are gathered before any is closed, since closeNativeConnections erases from the
    // map this loop walks. The set keeps a view with several ports from being handled more than
    // once.
    for (const auto& [key, connection] : m_nativeConnections) {
        if (connection->view && !alive.count(connection->view.get()))
            gone.insert(connection->view.get());
    }
    for (auto* view : gone)
        closeNativeConnections({}, view);
}

void NativeMessagingHandler::viewGone(WebKitWebView* view)
{
    closeNativeConnections({}, view);
}

void NativeMessagingHandler::extensionUnloaded(Loaded& loaded)
{
    closeNativeConnections(loaded.host, nullptr);
}

void NativeMessagingHandler::closeNativeConnections(const std::string& host, WebKitWebView* view)
{
    std::vector<std::shared_ptr<NativeConnection>> closed;
    for (auto entry = m_nativeConnections.begin(); entry != m_nativeConnections.end();) {
        // An empty host or a null view matches nothing, so callers pass just the one they mean.
        // Without the test for null, unloading one extension would also match connections that
        // have no view.
        bool matches = (!host.empty() && entry->second->host == host) || (view && entry->second->view.get() == view);
        if (matches) {
            closed.push_back(entry->second);
            entry = m_nativeConnections.erase(entry);
        } else {
            ++entry;
        }
    }
    // Done after the walk, because a reply may start or end other connections and change the map.
    // A port has no reply left here: start has already used it.
    for (auto& connection : closed) {
        connection->process->stop();
        if (connection->reply)
            std::exchange(connection->reply, {})(failure(nativeMessaging::hostExited));
    }
}

}
