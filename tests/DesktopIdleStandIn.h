// A private D-Bus bus with stand-ins for the desktop's idle and
// lock services, each present only when asked for: GNOME's Mutter idle
// monitor, GNOME's and the freedesktop screen saver, and logind's session.
// The tests set what they answer.
#pragma once

#include "PrivateBus.h"

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::test {

// Puts up to four fake services on a private bus and answers their idle and lock questions from
// public fields that a test may change at will. The constructor opens two connections, then
// registers an object and takes a bus name for each flag given; code under test asks through
// connection(). Calls arrive as GDBus callbacks, so the main context must run for an answer to go
// out. The fields are read when a question arrives, and every question raises one shared counter.
// Since the callbacks hold a pointer to the instance, its destructor withdraws names and objects
// before it closes the bus side.
class DesktopIdleStandIn {
public:
    // One bit per service, so they combine with |: mutter | login is 9, which has bits 1 and 8 set
    // and leaves both screen savers absent from the bus.
    enum Service : unsigned { mutter = 1, gnomeScreenSaver = 2, freedesktopScreenSaver = 4, login = 8 };

    explicit DesktopIdleStandIn(unsigned services)
    {
        // The bus is only for the connections made here: the process's
        // session bus stays what it was.
        m_service = m_bus.connect();
        // Kept apart from the service connection, so that questions travel over the bus as they
        // would between two programs. It must exist before the first serve(), because own() asks
        // through it.
        m_client = m_bus.connect();
        if (services & mutter)
            serve("org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core", "org.gnome.Mutter.IdleMonitor", "GetIdletime", "t");
        if (services & gnomeScreenSaver)
            serve("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "GetActive", "b");
        if (services & freedesktopScreenSaver) {
            serve("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "GetSessionIdleTime", "u",
                "GetActive", "b");
        }
        if (services & login)
            serveLogin();
    }

    ~DesktopIdleStandIn()
    {
        // Names go first, then objects, while m_service is still open. Unregistering also lets
        // GDBus run the destroy callback that frees each Method.
        for (unsigned id : m_owned)
            g_bus_unown_name(id);
        for (unsigned id : m_registered)
            g_dbus_connection_unregister_object(m_service, id);
        g_object_unref(m_client);
        g_dbus_connection_close_sync(m_service, nullptr, nullptr);
        g_object_unref(m_service);
    }

    // A copy would give up the same names and references twice, and the registered callbacks would
    // still point at the first instance.
    DesktopIdleStandIn(const DesktopIdleStandIn&) = delete;
    DesktopIdleStandIn& operator=(const DesktopIdleStandIn&) = delete;

    // A connection to the private bus for the program's side.
    GDBusConnection* connection() const { return m_client; }

    // What the services answer.
    uint64_t idleMilliseconds { 0 };
    // Serves both GetActive of the screen savers and LockedHint of the logind session, so the lock
    // answers agree whichever service is asked.
    bool locked { false };
    // How many questions reached any service.
    unsigned questions { 0 };

private:
    // What one registered object answers: one method or two, with the D-Bus type of each reply. An
    // empty second means there is just one. The registration owns it and deletes it when the
    // object is unregistered.
    struct Method {
        DesktopIdleStandIn* self;
        std::string name;
        std::string type;
        std::string second;
        std::string secondType;
    };

    // Picks the reply by type rather than by method name: "t" and "u" give the idle time, anything
    // else gives the lock state. For "u" the time is cut to 32 bits, so 4294967301 ms is sent as
    // 5. A question counts even when it is then refused as unknown.
    static void answer(Method* method, const char* name, GDBusMethodInvocation* invocation)
    {
        DesktopIdleStandIn& self = *method->self;
        ++self.questions;
        bool first = method->name == name;
        const std::string& type = first ? method->type : method->secondType;
        if (!first && method->second != name)
            return g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", "unknown");
        if (type == "t")
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(t)", static_cast<guint64>(self.idleMilliseconds)));
        else if (type == "u")
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", static_cast<guint32>(self.idleMilliseconds)));
        else
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", self.locked));
    }

    void registerObject(const std::string& xml, const char* path, const char* interface, Method* method)
    {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
        // One table serves all objects registered here; what differs between them travels in the
        // Method passed as user data.
        static const GDBusInterfaceVTable table {
            [](GDBusConnection*, const char*, const char*, const char*, const char* name, GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
                answer(static_cast<Method*>(data), name, invocation);
            },
            nullptr, nullptr, {}
        };
        m_registered.push_back(g_dbus_connection_register_object(m_service, path, g_dbus_node_info_lookup_interface(node, interface), &table, method,
            [](gpointer data) { delete static_cast<Method*>(data); }, nullptr));
        // The registration holds its own reference to the interface description, so the parsed
        // node can be let go here.
        g_dbus_node_info_unref(node);
    }

    // Takes the name and waits until the bus confirms it, so a call made right after construction
    // finds the service. It tries at most 500 times, turning the default main context without
    // blocking between tries; other sources pending there may therefore run during construction.
    void own(const char* name)
    {
        bool owned = false;
        m_owned.push_back(g_bus_own_name_on_connection(m_service, name, G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr, nullptr));
        // The name is the bus's once a call to it can be routed: ask the bus.
        for (int attempt = 0; attempt < 500 && !owned; ++attempt) {
            GVariant* reply = g_dbus_connection_call_sync(m_client, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            if (reply) {
                gboolean has = FALSE;
                g_variant_get(reply, "(b)", &has);
                owned = has;
                g_variant_unref(reply);
            }
            if (!owned)
                g_main_context_iteration(nullptr, FALSE);
        }
    }

    void serve(const char* name, const char* path, const char* interface, const char* method, const char* type, const char* second = nullptr,
        const char* secondType = nullptr)
    {
        // The description GDBus needs to accept calls. With "GetActive" and "b" it holds one
        // method without input and a single boolean output; a second method is added the same way.
        std::string xml = std::string("<node><interface name='") + interface + "'><method name='" + method + "'><arg type='" + type
            + "' direction='out'/></method>";
        if (second)
            xml += std::string("<method name='") + second + "'><arg type='" + secondType + "' direction='out'/></method>";
        xml += "</interface></node>";
        registerObject(xml, path, interface, new Method { this, method, type, second ? second : "", secondType ? secondType : "" });
        own(name);
    }

    // logind's lock state is a property, not a method, so the Properties interface itself is
    // registered, with Get alone. The user data is the instance, which GDBus must not free, hence
    // no destroy callback.
    void serveLogin()
    {
        const char* xml = "<node><interface name='org.freedesktop.DBus.Properties'><method name='Get'><arg type='s' direction='in'/>"
                          "<arg type='s' direction='in'/><arg type='v' direction='out'/></method></interface></node>";
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable table {
            [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, GDBusMethodInvocation* invocation,
                gpointer data) {
                auto* self = static_cast<DesktopIdleStandIn*>(data);
                ++self->questions;
                const char* interface = nullptr;
                const char* property = nullptr;
                // The & makes both strings point into parameters instead of being copied, so they
                // need no freeing.
                g_variant_get(parameters, "(&s&s)", &interface, &property);
                if (std::string(interface) != "org.freedesktop.login1.Session" || std::string(property) != "LockedHint")
                    return g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs", "no such property");
                // Get returns a variant, so the boolean is wrapped once more: "(v)" around it, not
                // "(b)".
                g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", g_variant_new_boolean(self->locked)));
            },
            nullptr, nullptr, {}
        };
        m_registered.push_back(g_dbus_connection_register_object(m_service, "/org/freedesktop/login1/session/auto",
            g_dbus_node_info_lookup_interface(node, "org.freedesktop.DBus.Properties"), &table, this, nullptr, nullptr));
        g_dbus_node_info_unref(node);
        own("org.freedesktop.login1");
    }

    // As a member it is destroyed after the destructor's body, so the bus is still there while
    // names are given up and the connection is closed.
    PrivateBus m_bus;
    GDBusConnection* m_service { nullptr };
    GDBusConnection* m_client { nullptr };
    std::vector<unsigned> m_registered;
    std::vector<unsigned> m_owned;
};

}
