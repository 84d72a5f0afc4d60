// What an extension's own views (background, popup) may reach of the
// machine through the web platform, by its permissions: the clipboard
// ("clipboardRead": WebKit's clipboard access for scripts, copy and paste,
// execCommand and navigator.clipboard, without a click; "clipboardWrite"
// alone: copying only, which its pages' functions send to ClipboardHandler,
// since WebKit's access would let them read as well) and the position
// ("geolocation": granted without asking; without it, refused without
// asking).
#include "extensions/ExtensionRuntime.h"

#include "extensions/ExtensionRuntimeParts.h"

#include <gdk/gdk.h>

namespace vantrel {

void ExtensionRuntime::allowDeviceAccess(const Loaded& loaded, WebKitSettings* settings)
{
    // WebKitGTK's one setting lets scripts paste as well as copy.
    webkit_settings_set_javascript_can_access_clipboard(settings, loaded.grants->hasPermission("clipboardRead"));
}

void ExtensionRuntime::answerPermissionRequests(const Loaded& loaded, WebKitWebView* view)
{
    std::weak_ptr<ExtensionRuntime*> alive = m_alive;
    using Binding = std::pair<std::weak_ptr<ExtensionRuntime*>, std::string>;
    g_signal_connect_data(view, "permission-request",
        G_CALLBACK((+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer data) -> gboolean {
            if (!WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request))
                return FALSE;
            auto* binding = static_cast<Binding*>(data);
            auto runtime = binding->first.lock();
            Loaded* loaded = runtime ? (*runtime)->findByHost(binding->second) : nullptr;
            // The grant is read when the page asks: one given or taken
            // back later counts.
            if (loaded && loaded->grants->hasPermission("geolocation"))
                webkit_permission_request_allow(request);
            else
                webkit_permission_request_deny(request);
            return TRUE;
        })),
        new Binding(alive, loaded.host), +[](gpointer data, GClosure*) { delete static_cast<Binding*>(data); }, GConnectFlags(0));
}

}
