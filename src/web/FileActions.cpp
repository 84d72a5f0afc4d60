/*
 * Hands paths to the desktop as file URIs, without blocking the caller. Opening a file and opening
 * a folder share launchDefault, which starts the default application for the URI. Revealing takes
 * two steps, connecting to the session bus and then calling ShowItems, and falls back to launching
 * the parent folder when either step fails. The caller's callback travels through these steps in a
 * heap object passed as user data, which the receiving function owns until it frees it or passes
 * it on.
 */
#include "web/FileActions.h"

#include "platform/UserLanguages.h"

#include <gio/gio.h>

#include <memory>

namespace vantrel {

namespace {

struct Pending {
    std::function<void(bool)> done;
};

void launchDefault(const std::string& path, std::function<void(bool)> done)
{
    GFile* file = g_file_new_for_path(path.c_str());
    char* uri = g_file_get_uri(file);
    g_object_unref(file);
    auto context = userLaunchContext();
    g_app_info_launch_default_for_uri_async(uri, context->gobj(), nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GError* error = nullptr;
            bool launched = g_app_info_launch_default_for_uri_finish(result, &error);
            g_clear_error(&error);
            if (pending->done)
                pending->done(launched);
        },
        new Pending { std::move(done) });
    g_free(uri);
}

}

void FileActions::open(const std::string& path, std::function<void(bool)> done)
{
    launchDefault(path, std::move(done));
}

void FileActions::openFolder(const std::string& path, std::function<void(bool)> done)
{
    launchDefault(path, std::move(done));
}

namespace {

struct Reveal {
    std::string path;
    std::function<void(bool)> done;
};

// No file manager answered: the folder that holds the file opens instead.
void openHoldingFolder(std::unique_ptr<Reveal> pending)
{
    char* folder = g_path_get_dirname(pending->path.c_str());
    // The launch result is dropped, so done gets false whether or not the folder opened.
    launchDefault(folder, [done = std::move(pending->done)](bool) {
        if (done)
            done(false);
    });
    g_free(folder);
}

void showItemsAnswered(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Reveal> pending(static_cast<Reveal*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    g_clear_error(&error);
    // A null reply covers a missing service, an error answer and the 5000 ms timeout alike.
    if (!reply) {
        openHoldingFolder(std::move(pending));
        return;
    }
    g_variant_unref(reply);
    if (pending->done)
        pending->done(true);
}

void busReady(GObject*, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Reveal> pending(static_cast<Reveal*>(data));
    GDBusConnection* bus = g_bus_get_finish(result, nullptr);
    if (!bus) {
        openHoldingFolder(std::move(pending));
        return;
    }
    GFile* file = g_file_new_for_path(pending->path.c_str());
    char* uri = g_file_get_uri(file);
    g_object_unref(file);
    const char* uris[] = { uri, nullptr };
    // The variant copies the URI array, so uri can be freed below while the call is still running.
    // release() gives the Reveal to showItemsAnswered, which must free it.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
        g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, showItemsAnswered, pending.release());
    g_free(uri);
    g_object_unref(bus);
}

}

void FileActions::reveal(const std::string& path, std::function<void(bool)> done)
{
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, busReady, new Reveal { path, std::move(done) });
}

}
