/*
 * Answers whether the desktop is dark by asking it anew on each call, and tells listeners when to
 * ask again. One shared object holds the session bus connection and a subscription to the portal's
 * change signal. isDark() tries the portal, then GSettings, then settles for light; each reader
 * returns an empty optional for "no answer", which is what moves the search on. The change signal
 * carries no value, so a listener has to call isDark() itself.
 */
#include "platform/SystemAppearance.h"

#include <gio/gio.h>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace vantrel {

struct SystemAppearance::Connection {
    GDBusConnection* bus { nullptr };
    guint subscription { 0 };
    // Unsubscribing needs a live connection, so it comes before the reference is dropped. Both
    // members stay zero when no bus was found.
    ~Connection()
    {
        if (bus && subscription)
            g_dbus_connection_signal_unsubscribe(bus, subscription);
        if (bus)
            g_object_unref(bus);
    }
};

namespace {

// The portal answers 0 (no preference), 1 (dark) or 2 (light).
std::optional<bool> darkFromPortalValue(GVariant* value)
{
    // Read() wraps the value twice (v of v); ReadOne() once.
    GVariant* inner = value;
    while (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT))
        inner = g_variant_get_variant(inner);
    // Empty means the value was no 32-bit number, and GSettings is asked next. Any number is an
    // answer: 1 gives true, while 0 and 2 both give false and end the search.
    std::optional<bool> result;
    if (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32))
        result = g_variant_get_uint32(inner) == 1;
    if (inner && inner != value)
        g_variant_unref(inner);
    return result;
}

std::optional<bool> readPortal(GDBusConnection* bus)
{
    if (!bus)
        return std::nullopt;
    // Blocks the caller for at most 300 ms, and does not launch a portal that is not running. An
    // error, a timeout or a reply of another type all come back as null.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Settings", "Read", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 300, nullptr, nullptr);
    if (!reply)
        return std::nullopt;
    GVariant* value = g_variant_get_child_value(reply, 0);
    auto dark = darkFromPortalValue(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    return dark;
}

std::optional<bool> readGSettings()
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return std::nullopt;
    // g_settings_new() aborts the program when a schema is not installed, and reading an unknown
    // key aborts too, so both are looked up first.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (!schema)
        return std::nullopt;
    std::optional<bool> result;
    if (g_settings_schema_has_key(schema, "color-scheme")) {
        GSettings* settings = g_settings_new("org.gnome.desktop.interface");
        gchar* scheme = g_settings_get_string(settings, "color-scheme");
        result = std::strcmp(scheme, "prefer-dark") == 0;
        g_free(scheme);
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return result;
}

}

SystemAppearance& SystemAppearance::shared()
{
    // Never deleted, so the `this` given to the D-Bus subscription stays valid until the process
    // ends.
    static auto* appearance = new SystemAppearance();
    return *appearance;
}

SystemAppearance::SystemAppearance()
    : m_connection(std::make_shared<Connection>())
{
    connect();
}

void SystemAppearance::connect()
{
    // Without a session bus there is no portal; don't let GIO try to start one.
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return;
    m_connection->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!m_connection->bus)
        return;
    // The last string matches the signal's first argument, the settings namespace, so a change to
    // another key of that namespace is announced as well. The callback runs in the main context of
    // the thread that first called shared().
    m_connection->subscription = g_dbus_connection_signal_subscribe(m_connection->bus, "org.freedesktop.portal.Desktop",
        "org.freedesktop.portal.Settings", "SettingChanged", "/org/freedesktop/portal/desktop", "org.freedesktop.appearance",
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer userData) {
            static_cast<SystemAppearance*>(userData)->m_changed.emit();
        },
        this, nullptr);
}

bool SystemAppearance::isDark() const
{
    return readNow();
}

bool SystemAppearance::readNow() const
{
    if (auto dark = readPortal(m_connection->bus))
        return *dark;
    if (auto dark = readGSettings())
        return *dark;
    return false;
}

}
