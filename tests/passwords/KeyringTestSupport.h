// What the keyring tests share: the keyring of scripts/with-keyring.sh
// locked for a while, as a person's would be after a timeout.
#pragma once

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::test {

// Locks every collection of the keyring for its lifetime. No one can type
// the keyring's password here (there is no prompter), so whatever needs it
// unlocked fails; the holder unlocks with the test keyring's password the
// way the daemon's own unlock does.
class LockedKeyring {
public:
    LockedKeyring()
        : m_bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr))
    {
        // Plain D-Bus: the store's own libsecret connection is left as the
        // program uses it.
        GVariant* collections = call("org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.freedesktop.Secret.Service", "Collections"), G_VARIANT_TYPE("(v)"));
        GVariant* paths = nullptr;
        g_variant_get(collections, "(v)", &paths);
        GVariantIter iterator;
        const char* path = nullptr;
        g_variant_iter_init(&iterator, paths);
        while (g_variant_iter_next(&iterator, "&o", &path))
            m_paths.emplace_back(path);
        GVariant* locked = call("org.freedesktop.Secret.Service", "Lock", g_variant_new("(@ao)", g_variant_ref(paths)), nullptr);
        g_variant_unref(locked);
        g_variant_unref(paths);
        g_variant_unref(collections);
    }

    ~LockedKeyring()
    {
        GVariant* opened = call("org.freedesktop.Secret.Service", "OpenSession", g_variant_new("(sv)", "plain", g_variant_new_string("")), G_VARIANT_TYPE("(vo)"));
        if (!g_variant_is_of_type(opened, G_VARIANT_TYPE("(vo)"))) {
            g_variant_unref(opened);
            g_object_unref(m_bus);
            return;
        }
        GVariant* output = nullptr;
        const char* session = nullptr;
        g_variant_get(opened, "(v&o)", &output, &session);
        constexpr std::string_view password = "vantrel-test"; // scripts/with-keyring.sh
        for (const auto& path : m_paths) {
            GVariant* secret = g_variant_new("(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.data(), password.size(), 1), "text/plain");
            g_variant_unref(call("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
                g_variant_new("(o@(oayays))", path.c_str(), secret), nullptr));
        }
        g_variant_unref(output);
        g_variant_unref(opened);
        g_object_unref(m_bus);
    }

    LockedKeyring(const LockedKeyring&) = delete;
    LockedKeyring& operator=(const LockedKeyring&) = delete;

private:
    GVariant* call(const char* interface, const char* method, GVariant* arguments, const GVariantType* replyType)
    {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(m_bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", interface, method, arguments,
            replyType, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        if (!reply) {
            ADD_FAILURE() << method << ": " << error->message;
            g_error_free(error);
            return g_variant_ref_sink(g_variant_new("()"));
        }
        return reply;
    }

    GDBusConnection* m_bus;
    std::vector<std::string> m_paths;
};

}
