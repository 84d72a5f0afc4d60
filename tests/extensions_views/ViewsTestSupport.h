// What the extension views' display tests share: the toolkit with the
// extension stylesheet, the settings world (browser and settings stores),
// a fresh extension store whose package endpoint is an HTTPS server on
// 127.0.0.1 serving the checked-in package, and small waits.
#pragma once

#include "ExtensionStoreWorld.h"
#include "SettingsTestSupport.h"
#include "TestServer.h"

#include "extensions/ExtensionsStylesheet.h"

#include <gdk/x11/gdkx.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/native.h>

namespace vantrel::test {

inline void ensureExtensionViews()
{
    ensureToolkit();
    static bool installed = installExtensionsStylesheet();
    (void)installed;
}

class PackageServer {
public:
    PackageServer()
    {
        trustTestServerCertificate();
        server.handle("/service/update2/crx", [this](const TestServer::Request& request) {
            TestServer::Response response;
            response.contentType = "application/x-chrome-extension";
            if (request.query.find(std::string("id%3D") + helloExtensionID) != std::string::npos && !missing)
                response.body = readBytes(fixturePath("hello-extension.crx"));
            else
                response.status = 404;
            ++requests;
            return response;
        });
    }

    std::string base() const { return "https://127.0.0.1:" + std::to_string(server.port()); }

    TestServer server { TestServer::Address::ipv4, TestServer::Security::tls };
    bool missing { false };
    int requests { 0 };
};

// Saves a picture of the widget's window as <name>.png in the folder that
// VANTREL_EXTENSION_PICTURES names, when it names one: a way to look at the
// views as a person sees them ("import" of ImageMagick).
inline void pictureIfAsked(Gtk::Widget& widget, const std::string& name)
{
    const char* folder = g_getenv("VANTREL_EXTENSION_PICTURES");
    auto* native = widget.get_native();
    if (!folder || !native)
        return;
    GdkSurface* surface = gtk_native_get_surface(native->gobj());
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return;
    std::string window = std::to_string(gdk_x11_surface_get_xid(surface));
    std::string path = std::string(folder) + "/" + name + ".png";
    runFor(0.3);
    const char* argv[] = { "import", "-window", window.c_str(), path.c_str(), nullptr };
    g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The visible text of a button (its label, or the first label inside it).
inline std::string buttonText(Gtk::Button& button)
{
    if (!button.get_label().empty())
        return button.get_label();
    auto labels = descendants<Gtk::Label>(button);
    return labels.empty() ? std::string() : std::string(labels.front()->get_text());
}

}
