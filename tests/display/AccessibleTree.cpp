/*
 * Acts as a client of the accessibility bus, so a test can see windows, focus and text as a screen
 * reader would get them. A process is found by matching its ID against the applications listed in
 * the registry, and its windows are the children of that application's root. A whole tree is read
 * with a CallBatch, whose reply handlers queue the calls for the next level. Looking up the test's
 * own process happens on a worker thread, because the main loop has to stay free to answer; reads
 * of another program use one shared connection on the calling thread. Trees can then be paired
 * with the live widgets and searched for bad names, while FocusListener turns focus signals into a
 * list of what was heard.
 */
#include "AccessibleTree.h"

#include "TestSupport.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cxxabi.h>
#include <glibmm/objectbase.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <cstdlib>
#include <typeinfo>
#include <memory>
#include <regex>
#include <set>
#include <thread>

namespace vantrel::test {
namespace {

constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
// Twenty seconds for one call. The time limits of the polling functions are checked between
// rounds, so a call that gets no answer can hold a function past its own limit.
constexpr int callTimeoutMs = 20000;

// The unique_ptr skips its deleter for null, so a Variant made from a failed call needs no check
// before it is destroyed.
struct VariantDeleter {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantDeleter>;

// Drops one reference only: a connection that others also hold stays open when its holder goes.
struct ObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Connection = std::unique_ptr<GDBusConnection, ObjectDeleter>;

// Blocks until the reply comes, and returns null for any failure: no such name or object, a
// time-out, or a reply of another type than `replyType`. Because GDBus checks that type, callers
// can unpack a non-null reply with the matching format string at once. A floating `arguments` is
// consumed by the call. A null `replyType` accepts any reply.
Variant call(GDBusConnection* bus, const std::string& busName, const std::string& path, const char* interface, const char* method, GVariant* arguments, const char* replyType)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, busName.c_str(), path.c_str(), interface, method, arguments,
        replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, &error);
    // The error text is dropped; callers tell failure by the null reply alone.
    if (error)
        g_error_free(error);
    return Variant(reply);
}

// The accessibility bus: its address is asked of the session bus.
Connection openAccessibilityBus()
{
    GError* error = nullptr;
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!session) {
        g_clear_error(&error);
        return {};
    }
    // g_bus_get_sync hands out a reference to a shared connection, so this holder gives back only
    // that reference on the way out.
    Connection sessionHolder(session);
    Variant reply = call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr, "(s)");
    if (!reply)
        return {};
    const char* address = nullptr;
    // "&s" borrows the string from the reply, so `reply` has to live until the connection below
    // has been made.
    g_variant_get(reply.get(), "(&s)", &address);
    // Besides authenticating, a connection to a message bus must greet it to get a unique name;
    // the second flag makes GDBus do so. Without it the bus would not route calls for this
    // connection.
    auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return {};
    }
    return Connection(bus);
}

// Lists the children as pairs of bus name and object path, in the order the object gives them. A
// failed call and an object without children both give an empty list, so a caller that needs to
// tell them apart cannot use this.
std::vector<std::pair<std::string, std::string>> children(GDBusConnection* bus, const std::string& busName, const std::string& path)
{
    std::vector<std::pair<std::string, std::string>> result;
    Variant reply = call(bus, busName, path, accessibleInterface, "GetChildren", nullptr, "(a(so))");
    if (!reply)
        return result;
    GVariantIter* iter = nullptr;
    g_variant_get(reply.get(), "(a(so))", &iter);
    const char* childBus = nullptr;
    const char* childPath = nullptr;
    // The strings are borrowed from the reply; emplace_back copies them into the result before the
    // reply is released.
    while (g_variant_iter_next(iter, "(&s&o)", &childBus, &childPath))
        result.emplace_back(childBus, childPath);
    g_variant_iter_free(iter);
    return result;
}

// Reads the Name property. A call without answer and a value that is not a string give the empty
// string, the same as an object that has no name.
std::string nameOf(GDBusConnection* bus, const std::string& busName, const std::string& path)
{
    Variant reply = call(bus, busName, path, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", accessibleInterface, "Name"), "(v)");
    if (!reply)
        return {};
    GVariant* boxed = nullptr;
    // A property comes wrapped in a variant. Unpacking "v" yields a new reference, which `value`
    // takes over.
    g_variant_get(reply.get(), "(v)", &boxed);
    Variant value(boxed);
    if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING))
        return {};
    return g_variant_get_string(value.get(), nullptr);
}

// Joins the state set, sent as 32-bit words with the lowest first, into one number whose bit n is
// state n. The words {2, 1} become bit 1 and bit 32. Words after the second are ignored, and
// missing ones leave their bits zero. The reply must already be of type "(au)".
uint64_t statesFrom(GVariant* reply)
{
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(au)", &iter);
    uint64_t states = 0;
    guint32 word = 0;
    for (int index = 0; index < 2 && g_variant_iter_next(iter, "u", &word); ++index)
        states |= uint64_t(word) << (32 * index);
    g_variant_iter_free(iter);
    return states;
}

// Keeps "no answer" (nullopt) apart from "no state set" (0), which matters when the object may
// have gone away.
std::optional<uint64_t> statesOf(GDBusConnection* bus, const std::string& busName, const std::string& path)
{
    Variant reply = call(bus, busName, path, accessibleInterface, "GetState", nullptr, "(au)");
    if (!reply)
        return std::nullopt;
    return statesFrom(reply.get());
}

// Calls sent together, their replies waited for together. A program answers
// the bus between its frames, so one call at a time costs a frame each (tens
// of milliseconds while the welcome animates); calls in flight together are
// answered in the same pass. Later calls may be added from a reply's handler.
class CallBatch {
public:
    using Handler = std::function<void(GVariant* reply)>;

    // Borrows the connection, which must outlive the batch. The private context receives the
    // replies, so waiting for them does not run other sources of the thread's usual context.
    explicit CallBatch(GDBusConnection* bus)
        : m_bus(bus)
        , m_context(g_main_context_new())
    {
    }

    ~CallBatch() { g_main_context_unref(m_context); }

    // `arguments` is floating or null; `handle` gets the reply, or null.
    void add(const std::string& busName, const std::string& path, const char* interface, const char* method, GVariant* arguments, const char* replyType, Handler handle)
    {
        // Sinking makes the queue own the arguments until send() lets go of them. The strings for
        // interface, method and reply type are kept as bare pointers, so they must last until the
        // call is sent; string literals do.
        if (arguments)
            g_variant_ref_sink(arguments);
        m_queue.push_back({ busName, path, interface, method, arguments, replyType, std::move(handle) });
    }

    // Sends everything queued, a bounded number in flight (the bus limits
    // the replies a connection awaits), until every reply has come.
    void run()
    {
        // GDBus delivers a reply to the context that was the thread's default when the call was
        // sent. send() must therefore run between this push and the pop, or its reply would go to
        // a context this loop does not turn.
        g_main_context_push_thread_default(m_context);
        // Both conditions are needed: with an empty queue, a reply still awaited may have a
        // handler that adds more calls. Waiting for the last reply also keeps the batch, and
        // whatever the handlers refer to, in use no longer than run() lasts.
        while (!m_queue.empty() || m_inFlight > 0) {
            while (!m_queue.empty() && m_inFlight < maxInFlight)
                send();
            // TRUE lets the thread sleep until something arrives. At least one call is in flight
            // here, and each ends in a reply or a time-out, so the sleep ends.
            g_main_context_iteration(m_context, TRUE);
        }
        g_main_context_pop_thread_default(m_context);
    }

private:
    static constexpr int maxInFlight = 64;

    struct Call {
        std::string busName;
        std::string path;
        const char* interface;
        const char* method;
        GVariant* arguments;
        const char* replyType;
        Handler handle;
    };

    // What a call carries to its reply. It is allocated in send() and freed by the callback, which
    // GDBus runs once per call, on failure too.
    struct Sent {
        CallBatch* batch;
        Handler handle;
    };

    void send()
    {
        // Taken from the front, while handlers add at the back, so a tree is asked for roughly
        // level by level.
        Call next = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_inFlight;
        auto* sent = new Sent { this, std::move(next.handle) };
        g_dbus_connection_call(m_bus, next.busName.c_str(), next.path.c_str(), next.interface, next.method, next.arguments,
            next.replyType ? G_VARIANT_TYPE(next.replyType) : nullptr, G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Sent> sent(static_cast<Sent*>(data));
                GError* error = nullptr;
                Variant reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
                g_clear_error(&error);
                // The count goes down before the handler runs, so the place is free again when
                // run() next fills up. The handler only queues; nothing is sent from inside it.
                --sent->batch->m_inFlight;
                sent->handle(reply.get());
            },
            sent);
        // The arguments are no longer floating, so GDBus did not consume the queue's reference,
        // and it is released here.
        if (next.arguments)
            g_variant_unref(next.arguments);
    }

    GDBusConnection* m_bus;
    GMainContext* m_context;
    std::deque<Call> m_queue;
    int m_inFlight { 0 };
};

// Asks for `node`'s name, role and children (and its states when
// `withStates`, which also say whether it shows; its parent and relations
// when `withRelations`), then the same of each child of the same process,
// all through `batch`.
void readNodeInto(CallBatch& batch, AccessibleNode& node, int depth, bool withStates, bool withRelations)
{
    // The handlers below keep a reference to `node`, so it must not move or be destroyed until
    // batch.run() has returned. Fields whose call fails keep the value they had.
    const std::string& busName = node.busName;
    const std::string& path = node.path;
    batch.add(busName, path, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", accessibleInterface, "Name"), "(v)", [&node](GVariant* reply) {
        if (!reply)
            return;
        GVariant* boxed = nullptr;
        g_variant_get(reply, "(v)", &boxed);
        Variant value(boxed);
        if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING))
            node.name = g_variant_get_string(value.get(), nullptr);
    });
    batch.add(busName, path, accessibleInterface, "GetRole", nullptr, "(u)", [&node](GVariant* reply) {
        if (reply)
            g_variant_get(reply, "(u)", &node.role);
    });
    batch.add(busName, path, accessibleInterface, "GetRoleName", nullptr, "(s)", [&node](GVariant* reply) {
        const char* text = nullptr;
        if (reply) {
            g_variant_get(reply, "(&s)", &text);
            // The text is borrowed from the reply, which is released after the handler; the
            // assignment copies it.
            node.roleName = text;
        }
    });
    if (withStates) {
        batch.add(busName, path, accessibleInterface, "GetState", nullptr, "(au)", [&node](GVariant* reply) {
            if (!reply)
                return;
            node.states = statesFrom(reply);
            node.showing = hasState(node.states, AtspiState::Visible);
        });
    }
    // Its relations and its parent, as a screen reader asks for them to
    // speak what labels, describes or holds the object. The toolkit makes
    // each target known on the bus, wherever that target is, and the reader
    // goes on to the target's own parent and children.
    if (withRelations) {
        // The answer is not used. The call is made for its effect on the program asked, which has
        // to handle the same requests a screen reader would send.
        batch.add(busName, path, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", accessibleInterface, "Parent"), "(v)", [](GVariant*) { });
        batch.add(busName, path, accessibleInterface, "GetRelationSet", nullptr, "(a(ua(so)))", [&batch](GVariant* reply) {
            if (!reply)
                return;
            GVariantIter* relations = nullptr;
            g_variant_get(reply, "(a(ua(so)))", &relations);
            guint32 type = 0;
            GVariantIter* targets = nullptr;
            // One entry for each relation, with its own iterator over the targets.
            // g_variant_iter_next hands over a new iterator each time, so it is freed within the
            // loop.
            while (g_variant_iter_next(relations, "(ua(so))", &type, &targets)) {
                const char* targetBus = nullptr;
                const char* targetPath = nullptr;
                while (g_variant_iter_next(targets, "(&s&o)", &targetBus, &targetPath)) {
                    batch.add(targetBus, targetPath, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", accessibleInterface, "Parent"), "(v)", [](GVariant*) { });
                    batch.add(targetBus, targetPath, accessibleInterface, "GetChildren", nullptr, "(a(so))", [](GVariant*) { });
                }
                g_variant_iter_free(targets);
            }
            g_variant_iter_free(relations);
        });
    }
    // A guard against a cycle: no window is this deep.
    if (depth > 200)
        return;
    batch.add(busName, path, accessibleInterface, "GetChildren", nullptr, "(a(so))", [&batch, &node, depth, withStates, withRelations](GVariant* reply) {
        if (!reply)
            return;
        GVariantIter* iter = nullptr;
        g_variant_get(reply, "(a(so))", &iter);
        const char* childBus = nullptr;
        const char* childPath = nullptr;
        while (g_variant_iter_next(iter, "(&s&o)", &childBus, &childPath)) {
            // Other processes (a web page's content) are theirs to name.
            if (childBus != node.busName)
                continue;
            AccessibleNode child;
            child.busName = childBus;
            child.path = childPath;
            // All children are added before the first of them is read. Growing the vector moves
            // its elements, which would leave the references held by the handlers dangling. This
            // handler runs once per node, so the vector does not grow again later.
            node.children.push_back(std::move(child));
        }
        g_variant_iter_free(iter);
        // The children stay where they are from now on: each is read in place.
        for (auto& child : node.children)
            readNodeInto(batch, child, depth + 1, withStates, withRelations);
    });
}

// Reads the whole tree below one object. The handlers write straight into the local `node`, which
// is returned only after run() has seen the last reply.
AccessibleNode readNode(GDBusConnection* bus, const std::string& busName, const std::string& path, bool withStates = false, bool withRelations = false)
{
    AccessibleNode node;
    node.busName = busName;
    node.path = path;
    CallBatch batch(bus);
    readNodeInto(batch, node, 0, withStates, withRelations);
    batch.run();
    return node;
}

// The application root the process `pid` registered on the accessibility bus.
std::optional<std::string> busNameOf(GDBusConnection* bus, guint32 processID)
{
    // The registry's root lists an entry for each application, and the bus itself is asked which
    // process owns each name. The first match wins. An application that leaves between the two
    // questions gives no reply and is passed over.
    for (const auto& [appBus, appPath] : children(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")) {
        Variant reply = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetConnectionUnixProcessID", g_variant_new("(s)", appBus.c_str()), "(u)");
        if (!reply)
            continue;
        guint32 pid = 0;
        g_variant_get(reply.get(), "(u)", &pid);
        if (pid == processID)
            return appBus;
    }
    return std::nullopt;
}

// Looks up the test's own process. The later questions to its objects are answered by the main
// loop, so the functions using this run on a worker thread; on the main thread they would wait for
// themselves.
std::optional<std::string> ownBusName(GDBusConnection* bus)
{
    return busNameOf(bus, guint32(getpid()));
}

// Runs `work` on a thread of its own while the main loop answers its calls.
template<typename Work>
void runBesideMainLoop(Work work)
{
    // Atomic because the worker sets it while the main thread reads it. It is set before the
    // wake-up: the other way round, the loop could wake, find it false and go back to sleep.
    std::atomic<bool> done { false };
    std::thread worker([&] {
        work();
        done = true;
        // The main loop may be asleep in its poll: wake it to see the end.
        g_main_context_wakeup(nullptr);
    });
    EXPECT_TRUE(runUntil([&] { return done.load(); }, 300)) << "the accessible tree was never read";
    // Joined even when the wait above has failed, since the worker writes to the caller's locals
    // through references. The join also makes those writes visible to the caller, so they need no
    // lock.
    worker.join();
}

}

std::optional<AccessibleNode> readAccessibleWindow(const std::string& windowName, Reading reading)
{
    std::optional<AccessibleNode> result;
    runBesideMainLoop([&] {
        Connection bus = openAccessibilityBus();
        if (!bus)
            return;
        // The program registers its root, and a new window joins it, a
        // moment after the window shows: look again until both are there.
        gint64 end = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
        // The body runs at least once. Each round starts again from the registry, because either
        // the application or the window may have been what was missing; the name must match
        // exactly. Result stays empty if the time runs out.
        do {
            if (std::optional<std::string> app = ownBusName(bus.get())) {
                for (const auto& [windowBus, windowPath] : children(bus.get(), *app, "/org/a11y/atspi/accessible/root")) {
                    if (nameOf(bus.get(), windowBus, windowPath) == windowName) {
                        // States are not asked for here; pairWithWidgets() later sets `showing`
                        // from the widgets themselves.
                        result = readNode(bus.get(), windowBus, windowPath, false, reading == Reading::withRelations);
                        return;
                    }
                }
            }
            g_usleep(50000);
        } while (g_get_monotonic_time() < end);
    });
    return result;
}

// Calls any method on a node of the test's own program. Arguments are written in GVariant text
// form and must be a tuple, so a single integer is "(0,)"; empty text means no arguments. True
// means that a reply came, whatever it holds: a method that answers false still counts as
// succeeded.
bool callAccessible(const AccessibleNode& node, const std::string& interface, const std::string& method, const std::string& argumentsText)
{
    bool succeeded = false;
    runBesideMainLoop([&] {
        Connection bus = openAccessibilityBus();
        if (!bus)
            return;
        GVariant* arguments = argumentsText.empty() ? nullptr : g_variant_parse(nullptr, argumentsText.c_str(), nullptr, nullptr, nullptr);
        succeeded = bool(call(bus.get(), node.busName, node.path, interface.c_str(), method.c_str(), arguments, nullptr));
    });
    return succeeded;
}

namespace {

// One connection for the reads of another process's tree, kept open.
GDBusConnection* readerBus()
{
    // Opened on first use and again if it was found closed. The pointer returned is borrowed and
    // may be null, so each caller asks for it anew and does not release it.
    static Connection bus;
    if (!bus || g_dbus_connection_is_closed(bus.get()))
        bus = openAccessibilityBus();
    return bus.get();
}

}

// The enumerator is the bit's number: for a state numbered 3, states of 8 (binary 1000) shifted
// right by 3 leave 1. It matches the layout statesFrom() builds.
bool hasState(uint64_t states, AtspiState state)
{
    return (states >> unsigned(state)) & 1;
}

// Waits for a window of exactly this name in another process and reads its tree with states,
// because that process's widgets cannot be inspected directly. It tries at least once, even with a
// time-out of zero, and blocks the calling thread while it polls.
std::optional<AccessibleNode> readProgramWindow(int pid, const std::string& windowName, double timeoutSeconds)
{
    GDBusConnection* bus = readerBus();
    if (!bus)
        return std::nullopt;
    gint64 end = g_get_monotonic_time() + gint64(timeoutSeconds * G_USEC_PER_SEC);
    do {
        if (std::optional<std::string> app = busNameOf(bus, guint32(pid))) {
            for (const auto& [windowBus, windowPath] : children(bus, *app, "/org/a11y/atspi/accessible/root")) {
                if (nameOf(bus, windowBus, windowPath) == windowName)
                    return readNode(bus, windowBus, windowPath, true);
            }
        }
        g_usleep(100000);
    } while (g_get_monotonic_time() < end);
    return std::nullopt;
}

std::optional<std::vector<std::string>> readProgramTopLevelNames(int pid, double timeoutSeconds)
{
    GDBusConnection* bus = readerBus();
    if (!bus)
        return std::nullopt;
    gint64 end = g_get_monotonic_time() + gint64(timeoutSeconds * G_USEC_PER_SEC);
    std::optional<std::string> app;
    // Only the application's arrival is waited for. The windows are listed once after that, so an
    // empty list means it had registered but showed no window yet, while nullopt means it was not
    // found.
    while (!(app = busNameOf(bus, guint32(pid))) && g_get_monotonic_time() < end)
        g_usleep(100000);
    if (!app)
        return std::nullopt;
    std::vector<std::string> names;
    for (const auto& [windowBus, windowPath] : children(bus, *app, "/org/a11y/atspi/accessible/root"))
        names.push_back(nameOf(bus, windowBus, windowPath));
    return names;
}

namespace {

// Joins name, description and ancestors with single spaces, skipping empty parts so that no double
// space appears. "Save" with no description and the ancestors "Toolbar" and "Editor" gives "Save
// Toolbar Editor".
std::string spokenFocus(const HeardFocus& focus, const std::vector<std::string>& ancestors)
{
    std::string text = focus.name;
    auto add = [&](const std::string& part) {
        if (part.empty())
            return;
        if (!text.empty())
            text += " ";
        text += part;
    };
    add(focus.description);
    for (const auto& ancestor : ancestors)
        add(ancestor);
    return text;
}

}

// Uses every named ancestor, nearest first, whether or not the focus was already inside it.
std::string HeardFocus::spoken() const
{
    return spokenFocus(*this, context);
}

// Uses only the named ancestors that the previous focus was not in, so moving within one group
// does not repeat the group's name.
std::string HeardFocus::spokenOnEntering() const
{
    return spokenFocus(*this, entered);
}

// Subscribes before any process is known, so a test can create the listener first and start the
// program afterwards. Signals arrive through the main context of the thread that constructs it, so
// that context has to be run for anything to be heard. The callback holds `this`, so the object
// must stay in place.
FocusListener::FocusListener()
{
    GDBusConnection* bus = readerBus();
    if (!bus)
        return;
    // Broadcast by the toolkit as the keyboard moves: "focused", 1 as it
    // comes, 0 as it goes.
    m_subscription = g_dbus_connection_signal_subscribe(bus, nullptr, "org.a11y.atspi.Event.Object", "StateChanged", nullptr, "focused",
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char* sender, const char* path, const char*, const char*, GVariant* parameters, gpointer data) {
            static_cast<FocusListener*>(data)->received(sender, path, parameters);
        },
        this, nullptr);
    // The bus takes the subscription before anything this connection asks
    // after it: once this answer is back, no event sent from now on is
    // missed, however soon a program started next gives its first focus.
    if (!call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", nullptr, "(s)")) {
        // Without the answer there is no certainty that the subscription took hold, so it is
        // withdrawn; zero tells the destructor there is nothing to undo.
        g_dbus_connection_signal_unsubscribe(bus, m_subscription);
        m_subscription = 0;
    }
}

FocusListener::FocusListener(int pid)
    : FocusListener()
{
    follow(pid);
}

FocusListener::~FocusListener()
{
    if (m_subscription)
        g_dbus_connection_signal_unsubscribe(readerBus(), m_subscription);
    // Events kept for a follow() that never came still hold their references.
    for (auto& pending : m_pending)
        g_variant_unref(pending.parameters);
}

void FocusListener::follow(int pid)
{
    // Set before the replay, so that received() handles the events instead of storing them again.
    m_pid = pid;
    // Moved out first, because received() may append to m_pending, which must not happen to the
    // vector being walked. Replaying in order keeps the heard list in the order the focus moved.
    std::vector<Pending> pending = std::move(m_pending);
    m_pending.clear();
    for (auto& event : pending) {
        received(event.sender.c_str(), event.path.c_str(), event.parameters);
        g_variant_unref(event.parameters);
    }
}

void FocusListener::received(const char* sender, const char* path, GVariant* parameters)
{
    // g_variant_get needs the format to fit the value, so a signal of another shape is dropped
    // before it is unpacked.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(siiva{sv})")))
        return;
    if (m_pid == 0) {
        // No process is followed yet, so it cannot be told whose event this is. The signal's
        // parameters belong to the delivery, hence the reference of its own, released in follow()
        // or the destructor.
        m_pending.push_back({ sender, path, g_variant_ref(parameters) });
        return;
    }
    const char* kind = nullptr;
    gint32 gained = 0;
    gint32 detail = 0;
    GVariant* data = nullptr;
    GVariant* properties = nullptr;
    // "@v" and "@a{sv}" return new references even though the values are not used; the holders
    // below release them. `kind` stays borrowed from `parameters`.
    g_variant_get(parameters, "(&sii@v@a{sv})", &kind, &gained, &detail, &data, &properties);
    Variant dataHolder(data);
    Variant propertiesHolder(properties);
    if (std::string(kind) != "focused" || gained != 1)
        return;
    GDBusConnection* bus = readerBus();
    // The first gain of focus from the followed process fixes its bus name, and later events are
    // only compared with it. Until then each sender is looked up. A failed lookup leaves pid at 0,
    // which cannot match, as m_pid is not 0 here.
    if (m_programBus.empty()) {
        Variant reply = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetConnectionUnixProcessID", g_variant_new("(s)", sender), "(u)");
        guint32 pid = 0;
        if (reply)
            g_variant_get(reply.get(), "(u)", &pid);
        if (int(pid) != m_pid)
            return;
        m_programBus = sender;
    }
    if (m_programBus != sender)
        return;
    // Reads a string property of an object in the followed program, giving an empty string when
    // there is no answer or the value is of another type.
    auto text = [&](const std::string& objectPath, const char* property) {
        Variant reply = call(bus, m_programBus, objectPath, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", accessibleInterface, property), "(v)");
        if (!reply)
            return std::string();
        GVariant* boxed = nullptr;
        g_variant_get(reply.get(), "(v)", &boxed);
        Variant value(boxed);
        return g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING) ? std::string(g_variant_get_string(value.get(), nullptr)) : std::string();
    };
    HeardFocus heard;
    heard.busName = m_programBus;
    heard.path = path;
    heard.name = text(path, "Name");
    heard.description = text(path, "Description");
    if (Variant role = call(bus, m_programBus, path, accessibleInterface, "GetRoleName", nullptr, "(s)")) {
        const char* roleName = nullptr;
        g_variant_get(role.get(), "(&s)", &roleName);
        heard.roleName = roleName;
    }
    // Up the parents to the application; a guard against a cycle.
    std::vector<std::string> paths { path };
    std::string current = path;
    for (int depth = 0; depth < 200; ++depth) {
        Variant reply = call(bus, m_programBus, current, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", accessibleInterface, "Parent"), "(v)");
        if (!reply)
            break;
        GVariant* boxed = nullptr;
        g_variant_get(reply.get(), "(v)", &boxed);
        Variant value(boxed);
        if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE("(so)")))
            break;
        const char* parentBus = nullptr;
        const char* parentPath = nullptr;
        g_variant_get(value.get(), "(&s&o)", &parentBus, &parentPath);
        // The climb ends where the parent belongs to another connection, is the application's
        // root, or is the null object; none of these becomes part of the context.
        if (parentBus != m_programBus || std::string(parentPath) == "/org/a11y/atspi/accessible/root" || std::string(parentPath) == "/org/a11y/atspi/null")
            break;
        current = parentPath;
        paths.push_back(current);
        if (std::string name = text(current, "Name"); !name.empty()) {
            heard.context.push_back(name);
            // Compared by path, not by name, so two groups with the same name stay distinct. If
            // the last focus was under /list and /window and the new one is under /bar and
            // /window, the context names both parents but `entered` only /bar's. For the first
            // focus heard, the two lists are equal.
            if (std::find(m_lastFocusPaths.begin(), m_lastFocusPaths.end(), current) == m_lastFocusPaths.end())
                heard.entered.push_back(name);
        }
    }
    // Replaced only after the climb, which compares against the previous focus. Unnamed ancestors
    // are kept here too.
    m_lastFocusPaths = std::move(paths);
    m_heard.push_back(std::move(heard));
}

std::optional<std::string> readProgramText(const std::string& busName, const std::string& path)
{
    GDBusConnection* bus = readerBus();
    if (!bus)
        return std::nullopt;
    // The toolkit clamps the end to the text: the largest offset asks for
    // all of it (-1, "to the end" elsewhere, gives nothing).
    Variant reply = call(bus, busName, path, "org.a11y.atspi.Text", "GetText", g_variant_new("(ii)", 0, G_MAXINT32), "(s)");
    // nullopt means no answer, for instance from an object without the Text interface; an empty
    // text comes back as an empty string.
    if (!reply)
        return std::nullopt;
    const char* text = nullptr;
    g_variant_get(reply.get(), "(&s)", &text);
    return std::string(text);
}

// One line for each focus heard from index `from` on, such as "  [button] Save Toolbar". A `from`
// at or past the end gives an empty string, so a test can note the count before a step and print
// only what followed.
std::string FocusListener::transcript(size_t from) const
{
    std::string text;
    for (size_t index = from; index < m_heard.size(); ++index)
        text += "  [" + m_heard[index].roleName + "] " + m_heard[index].spoken() + "\n";
    return text;
}

std::optional<uint64_t> readStates(const AccessibleNode& node)
{
    GDBusConnection* bus = readerBus();
    if (!bus)
        return std::nullopt;
    return statesOf(bus, node.busName, node.path);
}

// Asks for all the states in one batch instead of waiting for each in turn. Entry i belongs to
// nodes[i]; it stays nullopt if that node did not answer, and all entries do if there is no
// connection.
std::vector<std::optional<uint64_t>> readStates(const std::vector<AccessibleNode>& nodes)
{
    std::vector<std::optional<uint64_t>> states(nodes.size());
    GDBusConnection* bus = readerBus();
    if (!bus)
        return states;
    CallBatch batch(bus);
    for (size_t index = 0; index < nodes.size(); ++index) {
        // `states` has its full size before any call is queued, so the reference stays good, and
        // the index is copied because the loop variable moves on before the replies come.
        batch.add(nodes[index].busName, nodes[index].path, accessibleInterface, "GetState", nullptr, "(au)", [&states, index](GVariant* reply) {
            if (reply)
                states[index] = statesFrom(reply);
        });
    }
    batch.run();
    return states;
}

// Describes where a widget sits for a fault message. Each ancestor is put in front, so a button in
// a box reads "GtkBox < GtkButton"; the root is left out.
std::string widgetWhere(GtkWidget* widget)
{
    std::string where;
    for (GtkWidget* ancestor = widget; ancestor && !GTK_IS_ROOT(ancestor); ancestor = gtk_widget_get_parent(ancestor)) {
        // Only an existing C++ wrapper is looked up; none is created. With one, typeid gives its
        // dynamic class, so a subclass defined by the program appears under its own name; without
        // one, the GType name serves.
        Glib::ObjectBase* wrapper = Glib::ObjectBase::_get_current_wrapper(G_OBJECT(ancestor));
        std::string name = wrapper ? typeid(*wrapper).name() : G_OBJECT_TYPE_NAME(ancestor);
        // Returns null for a name that is not mangled, such as a plain GType name, which is then
        // kept. The buffer comes from malloc, hence free.
        if (int status = 0; char* readable = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status)) {
            name = readable;
            std::free(readable);
        }
        where = where.empty() ? name : name + " < " + where.substr(0, 400);
        if (where.size() > 600)
            break;
    }
    return where;
}

namespace {

// Decides whether a widget should have a node in the accessible tree. It must agree with what the
// toolkit lists, since pair() matches nodes and widgets by position alone.
bool presented(GtkWidget* widget)
{
    if (!gtk_widget_get_visible(widget) || gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widget)) == GTK_ACCESSIBLE_ROLE_NONE)
        return false;
    if (!gtk_test_accessible_has_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_HIDDEN))
        return true;
    // Having the hidden state set does not say whether it is true or false. The check returns null
    // when the value is FALSE, and otherwise a description of the mismatch that has to be freed.
    char* mismatch = gtk_test_accessible_check_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_HIDDEN, FALSE);
    bool shown = !mismatch;
    g_free(mismatch);
    return shown;
}


// The toolkit lists a widget's children as the accessible's, leaving out
// the hidden ones; a stack lists its pages, each holding its child.
void pair(AccessibleNode& node, GtkWidget* widget)
{
    node.showing = gtk_widget_get_mapped(widget);
    node.widgetPath = widgetWhere(widget);
    node.widget = widget;
    std::vector<GtkWidget*> shown;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (presented(child))
            shown.push_back(child);
    }
    // With different counts there is no telling which node belongs to which widget, so nothing
    // below this point is paired rather than paired wrongly. Those nodes keep what was read from
    // the bus, and findNode() does not find their widgets.
    if (shown.size() != node.children.size())
        return;
    for (size_t index = 0; index < shown.size(); ++index) {
        AccessibleNode& child = node.children[index];
        // A stack's page is an extra level with no widget of its own. The page takes only
        // `showing` from the page's widget, and the widget itself is paired with the page's single
        // child.
        if (GTK_IS_STACK(widget) && child.children.size() == 1 && child.name.find("Stack") != std::string::npos) {
            child.showing = gtk_widget_get_mapped(shown[index]);
            pair(child.children.front(), shown[index]);
        } else {
            pair(child, shown[index]);
        }
    }
}

}

// Must run on the thread that owns the widgets, and while the window still has the structure that
// was read, because the match goes by position.
void pairWithWidgets(AccessibleNode& tree, Gtk::Widget& window)
{
    pair(tree, window.gobj());
}

// Searches depth first by widget pointer, so the tree must have been paired before. The result
// points into `tree` and is good only as long as that is neither changed nor destroyed; null means
// no node was paired with the widget.
const AccessibleNode* findNode(const AccessibleNode& tree, const Gtk::Widget& widget)
{
    if (tree.widget == widget.gobj())
        return &tree;
    for (const auto& child : tree.children) {
        if (const AccessibleNode* found = findNode(child, widget))
            return found;
    }
    return nullptr;
}

// Visits parents before children. `where` names the ancestors but not the node itself: it is empty
// for the root and " > Main > (panel)" for something inside an unnamed panel in the window "Main".
void forEachNode(const AccessibleNode& tree, const std::function<void(const AccessibleNode&, const std::string& where)>& visit, bool showingOnly)
{
    std::function<void(const AccessibleNode&, const std::string&)> walk = [&](const AccessibleNode& node, const std::string& where) {
        // Returning here leaves out the whole subtree, so a node marked as showing below one that
        // is not is skipped as well.
        if (showingOnly && !node.showing)
            return;
        visit(node, where);
        std::string here = where + " > " + (node.name.empty() ? "(" + node.roleName + ")" : node.name);
        for (const auto& child : node.children)
            walk(child, here);
    };
    walk(tree, "");
}

std::vector<std::string> accessibilityFaults(const AccessibleNode& tree)
{
    // "Gtk", "gtkmm" and "__" count anywhere in a name, but "WebKit" and "Adw" only at its start,
    // so "About WebKit" passes.
    static const std::regex typeName("Gtk|gtkmm|__|^WebKit|^Adw");
    // The roles a user operates, where a missing name leaves nothing to announce. An unnamed node
    // of any other role, such as a plain container, is no fault.
    static const std::set<unsigned> controls = {
        unsigned(AtspiRole::PushButton), unsigned(AtspiRole::ToggleButton), unsigned(AtspiRole::CheckBox),
        unsigned(AtspiRole::RadioButton), unsigned(AtspiRole::MenuItem), unsigned(AtspiRole::CheckMenuItem),
        unsigned(AtspiRole::RadioMenuItem), unsigned(AtspiRole::Link), unsigned(AtspiRole::Slider),
        unsigned(AtspiRole::SpinButton), unsigned(AtspiRole::Text), unsigned(AtspiRole::Entry),
        unsigned(AtspiRole::PasswordText), unsigned(AtspiRole::ComboBox), unsigned(AtspiRole::PageTab),
    };
    std::vector<std::string> faults;
    forEachNode(tree, [&](const AccessibleNode& node, const std::string& where) {
        if (std::regex_search(node.name, typeName))
            faults.push_back("type name \"" + node.name + "\" (" + node.roleName + ") in" + where + (node.showing ? "" : " (hidden)") + "\n    widget " + node.widgetPath);
    });
    // Nameless controls are looked for only among what shows. Being a second walk, it puts all its
    // faults after those for type names.
    forEachNode(tree, [&](const AccessibleNode& node, const std::string& where) {
        if (node.name.empty() && controls.count(node.role))
            faults.push_back("nameless " + node.roleName + " in" + where + "\n    widget " + node.widgetPath);
    }, true);
    return faults;
}

std::vector<AccessibleNode> readAccessibleTopLevels()
{
    std::vector<AccessibleNode> topLevels;
    runBesideMainLoop([&] {
        Connection bus = openAccessibilityBus();
        if (!bus)
            return;
        std::optional<std::string> app;
        gint64 end = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
        // Waits up to 30 seconds for the program to register, then lists its windows once; a
        // window that appears later is not included.
        while (!(app = ownBusName(bus.get())) && g_get_monotonic_time() < end)
            g_usleep(50000);
        if (!app)
            return;
        for (const auto& [windowBus, windowPath] : children(bus.get(), *app, "/org/a11y/atspi/accessible/root")) {
            AccessibleNode node;
            node.busName = windowBus;
            node.path = windowPath;
            node.name = nameOf(bus.get(), windowBus, windowPath);
            // A window closed between the listing and this question (a
            // backdrop ending its fade) answers nothing: it is no top level.
            Variant role = call(bus.get(), windowBus, windowPath, accessibleInterface, "GetRole", nullptr, "(u)");
            if (!role)
                continue;
            g_variant_get(role.get(), "(u)", &node.role);
            if (Variant roleName = call(bus.get(), windowBus, windowPath, accessibleInterface, "GetRoleName", nullptr, "(s)")) {
                const char* text = nullptr;
                g_variant_get(roleName.get(), "(&s)", &text);
                node.roleName = text;
            }
            topLevels.push_back(std::move(node));
        }
    });
    return topLevels;
}

// Checks the list from readAccessibleTopLevels(). One window can add two faults: a nameless one
// with a role outside the set is reported for its name and again for its role.
std::vector<std::string> topLevelFaults(const std::vector<AccessibleNode>& topLevels)
{
    static const std::regex typeName("Gtk|gtkmm|__");
    static const std::set<unsigned> windows = { unsigned(AtspiRole::Frame), unsigned(AtspiRole::Dialog), unsigned(AtspiRole::Window) };
    std::vector<std::string> faults;
    for (const auto& node : topLevels) {
        std::string named = node.name.empty() ? "a nameless top level" : "the top level \"" + node.name + "\"";
        if (node.name.empty() || std::regex_search(node.name, typeName))
            faults.push_back(named + " (" + node.roleName + ")");
        if (!windows.count(node.role))
            faults.push_back(named + " has the role " + node.roleName + ", not a window's");
    }
    return faults;
}

}
