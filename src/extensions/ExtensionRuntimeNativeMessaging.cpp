// chrome.runtime.connectNative and chrome.runtime.sendNativeMessage: an
// extension with "nativeMessaging" talks to a program of the machine that
// its manifest in the program's native messaging folders allows it to. A
// port's host runs until either side disconnects, the page goes or the
// extension unloads; a single message's host ends with its first answer.
#include "extensions/ExtensionRuntime.h"

#include "extensions/ExtensionResources.h"
#include "extensions/ExtensionRuntimeParts.h"
#include "extensions/NativeMessagingHost.h"

#include <algorithm>

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::argument;
using extensionCall::failure;

// In bytes: an id of 64 is taken, 65 is refused.
constexpr size_t maximumPortIDLength = 64;
// Hosts one extension may keep running at once.
constexpr size_t maximumHostsPerExtension = 64;

// Builds a script that calls one function of the page's bridge, or gives 'absent' where there is
// no bridge. The name is pasted in as it is, so it must be a fixed word of this code; arguments go
// in as JSON. "portClosed" with ["p1", "gone"] ends in portClosed("p1", "gone").
std::string bridgeCall(const std::string& function, const json& arguments)
{
    std::string list;
    // Non-ASCII characters are escaped, so no character in the data can upset the script, and
    // broken UTF-8 is replaced where dump would otherwise throw.
    for (const auto& value : arguments)
        list += (list.empty() ? "" : ", ") + value.dump(-1, ' ', true, json::error_handler_t::replace);
    return "globalThis.__vantrelExtensionBridge ? globalThis.__vantrelExtensionBridge." + function + "(" + list + ") : 'absent'";
}

}

// A running host and whom it answers. The entry in m_nativeConnections is its life: once that is
// erased and the last holder lets go, the destructor stops the program.
struct ExtensionRuntime::NativeConnection {
    std::string host;
    // The port's id in its page, or empty for a single message.
    std::string portID;
    // May be null for a caller without a page; closeNativeConnectionsOutside leaves such
    // connections alone.
    GObjectPtr<WebKitWebView> view;
    std::shared_ptr<NativeHostProcess> process;
    // A single message's caller, answered once.
    Reply reply;

    // closeNativeConnections has already called stop by the time this runs, so stop must bear a
    // second call.
    ~NativeConnection()
    {
        if (process)
            process->stop();
    }
};

// Posts and disconnections go to a port that exists; the other calls start a program. A port is
// answered as soon as its host runs, while a single message keeps its reply until the host answers
// or ends.
void ExtensionRuntime::callNativeMessaging(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    if (!loaded.grants->hasPermission("nativeMessaging"))
        return reply(failure("The \"nativeMessaging\" permission is required."));
    if (caller.kind == Caller::Kind::content)
        return reply(failure(api + " is not available to content scripts."));

    if (api == "runtime.nativePortPost" || api == "runtime.nativePortDisconnect") {
        const json& id = argument(arguments, 0);
        // The caller's own host is part of the key, so an extension can't name another's port. The
        // test of the view then keeps it from the extension's other pages.
        auto found = id.is_string() ? m_nativeConnections.find(loaded.host + "/native/" + id.get<std::string>()) : m_nativeConnections.end();
        if (found == m_nativeConnections.end() || found->second->view.get() != caller.view.get())
            return reply(failure("Attempting to use a disconnected port object"));
        if (api == "runtime.nativePortDisconnect") {
            // Erasing the entry stops the host, and its closed handler then finds no key, so the
            // page that disconnected gets no portClosed.
            m_nativeConnections.erase(found);
            return reply(json());
        }
        if (!found->second->process->send(argument(arguments, 1)))
            return reply(failure(nativeMessaging::messageTooLarge));
        return reply(json());
    }

    // The arguments sit differently: a port's id is at 0 and its application at 2, while a single
    // message has the application at 0 and the message at 1.
    bool isPort = api == "runtime.connectNative";
    const json& portID = isPort ? argument(arguments, 0) : json();
    if (isPort && (!portID.is_string() || portID.get<std::string>().empty() || portID.get<std::string>().size() > maximumPortIDLength))
        return reply(failure("Error in invocation of " + api + ": invalid port."));
    const json& application = argument(arguments, isPort ? 2 : 0);
    if (!application.is_string())
        return reply(failure("Error in invocation of " + api + ": 'application' must be a string."));
    const json& message = isPort ? json() : argument(arguments, 1);
    // Measured in bytes of compact JSON before any program is started. Messages on a port are
    // judged by send instead.
    if (!isPort && message.dump(-1, ' ', false, json::error_handler_t::replace).size() > nativeMessaging::maximumToHost)
        return reply(failure(nativeMessaging::messageTooLarge));
    // The middle word keeps the two kinds apart: port "7" is "<host>/native/7" and can't meet the
    // seventh single message, "<host>/call/7".
    std::string key = isPort ? loaded.host + "/native/" + portID.get<std::string>() : loaded.host + "/call/" + std::to_string(m_nextNativeCall++);
    if (m_nativeConnections.count(key))
        return reply(failure("Error in invocation of " + api + ": the port exists."));
    // Ports and single messages count together; with 64 running, the next is refused.
    size_t running = std::count_if(m_nativeConnections.begin(), m_nativeConnections.end(), [&](const auto& entry) { return entry.second->host == loaded.host; });
    if (running >= maximumHostsPerExtension)
        return reply(failure(nativeMessaging::failedToStart));

    std::string origin = "chrome-extension://" + loaded.host + "/";
    // A program's manifest may name the extension under Chrome's scheme or under this browser's.
    // The program itself is started with the Chrome form.
    std::vector<std::string> origins { origin, std::string(extensionScheme) + "://" + loaded.host + "/" };
    auto folders = m_dependencies.nativeHostFolders ? m_dependencies.nativeHostFolders() : nativeMessaging::standardFolders();
    auto program = nativeMessaging::findHost(folders, application.get<std::string>(), origins);
    if (!program)
        return reply(program.error());

    std::weak_ptr<ExtensionRuntime*> alive = m_alive;
    NativeHostProcess::Handlers handlers;
    // The handlers hold the key and not the connection: the connection owns the process, so
    // holding it here would keep both alive for good.
    handlers.message = [alive, key](json received) {
        auto runtime = alive.lock();
        if (!runtime)
            return;
        guarded("a native message", [&] {
            auto found = (*runtime)->m_nativeConnections.find(key);
            if (found == (*runtime)->m_nativeConnections.end())
                return;
            // Keeps the connection, and the process whose handler is running, through the erase
            // below.
            auto connection = found->second;
            if (connection->portID.empty()) {
                // A single message: its first answer ends the host.
                (*runtime)->m_nativeConnections.erase(found);
                if (connection->reply)
                    std::exchange(connection->reply, {})(std::move(received));
                return;
            }
            (*runtime)->evaluate(connection->view.get(), bridgeCall("portMessage", json::array({ connection->portID, std::move(received) })), nullptr, {});
        });
    };
    // Reports an end the extension did not ask for. A single message already answered has left the
    // map, so its host's end is passed over; one still waiting fails with the host's error.
    handlers.closed = [alive, key](const std::string& error) {
        auto runtime = alive.lock();
        if (!runtime)
            return;
        guarded("a native host's end", [&] {
            auto found = (*runtime)->m_nativeConnections.find(key);
            if (found == (*runtime)->m_nativeConnections.end())
                return;
            auto connection = found->second;
            (*runtime)->m_nativeConnections.erase(found);
            if (connection->portID.empty()) {
                if (connection->reply)
                    std::exchange(connection->reply, {})(failure(error));
                return;
            }
            (*runtime)->evaluate(connection->view.get(), bridgeCall("portClosed", json::array({ connection->portID, error })), nullptr, {});
        });
    };
    auto process = NativeHostProcess::start(*program, origin, std::move(handlers));
    if (!process)
        return reply(process.error());

    auto connection = std::make_shared<NativeConnection>();
    connection->host = loaded.host;
    connection->view = caller.view;
    connection->process = *process;
    if (isPort) {
        connection->portID = portID.get<std::string>();
        m_nativeConnections[key] = connection;
        return reply(json());
    }
    connection->reply = std::move(reply);
    // Stored before the message is sent, so that the answer finds its entry.
    m_nativeConnections[key] = connection;
    connection->process->send(message);
}

// Views are gathered first, since closing erases from the map being walked. The set names a page
// with several ports once.
void ExtensionRuntime::closeNativeConnectionsOutside(const std::set<WebKitWebView*>& alive)
{
    std::set<WebKitWebView*> gone;
    for (const auto& [key, connection] : m_nativeConnections) {
        if (connection->view && !alive.count(connection->view.get()))
            gone.insert(connection->view.get());
    }
    for (auto* view : gone)
        closeNativeConnections({}, view);
}

// Closes by extension or by page; an empty host or a null view matches nothing, so a caller can
// give just one of the two.
void ExtensionRuntime::closeNativeConnections(const std::string& host, WebKitWebView* view)
{
    // Entries leave the map before any host is stopped or caller answered. Whatever those steps
    // set off then finds the connections gone and can't disturb the loop.
    std::vector<std::shared_ptr<NativeConnection>> closed;
    for (auto entry = m_nativeConnections.begin(); entry != m_nativeConnections.end();) {
        bool matches = (!host.empty() && entry->second->host == host) || (view && entry->second->view.get() == view);
        if (matches) {
            closed.push_back(entry->second);
            entry = m_nativeConnections.erase(entry);
        } else {
            ++entry;
        }
    }
    for (auto& connection : closed) {
        connection->process->stop();
        // A waiting single message is answered here; ports are closed without a portClosed to
        // their page.
        if (connection->reply)
            std::exchange(connection->reply, {})(failure(nativeMessaging::hostExited));
    }
}

}
