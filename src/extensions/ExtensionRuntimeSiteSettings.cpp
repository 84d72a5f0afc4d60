// chrome.contentSettings: an extension's rules for what sites may do, for
// the kinds the browser can honour per site in its ordinary tabs (never a
// private or ghost one):
// - javascript, images and popups: the view's own WebKit settings,
//   decided for the page's address when its main frame starts loading (and
//   again at each redirect), so a rule counts from the next load on;
// - location, notifications, camera and microphone: the sites' permission
//   requests, answered at once by a rule; without one the browser answers as
//   it always does (it refuses, asking nobody).
// "ask" is refused: the browser puts no such questions to the person. The
// other kinds are refused with why (see unsupportedReason). The most
// specific primary pattern wins, then the most specific secondary one, then
// the extension loaded last. Rules are kept in the extension's data folder
// and count only while it is loaded.
#include "extensions/ExtensionRuntime.h"

#include "extensions/ExtensionRuntimeParts.h"
#include "extensions/runtime/SiteRules.h"
#include "platform/SerialQueue.h"
#include "platform/Url.h"
#include "web/WebConfigFactory.h"

namespace vantrel {

namespace {

// What the program's own view settings give a page.
WebKitSettings* browserViewSettings()
{
    static GObjectPtr<WebKitSettings> settings = makeWebViewSettings();
    return settings.get();
}

struct SiteBinding {
    std::weak_ptr<ExtensionRuntime*> alive;
};

}

std::optional<std::string> ExtensionRuntime::siteRuleFor(const std::string& kind, const std::string& primaryAddress, const std::string& secondaryAddress) const
{
    return siteRules::ruleFor(holdersOf("contentSettings"), kind, primaryAddress, secondaryAddress);
}

void ExtensionRuntime::applySiteSettings(WebKitWebView* view, const std::string& address)
{
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    if (!settings)
        return;
    auto decided = [&](const char* kind, bool standard) {
        auto rule = siteRuleFor(kind, address, address);
        return rule ? *rule == "allow" : standard;
    };
    WebKitSettings* browser = browserViewSettings();
    bool javascript = decided("javascript", webkit_settings_get_enable_javascript(browser));
    bool images = decided("images", webkit_settings_get_auto_load_images(browser));
    bool popups = decided("popups", webkit_settings_get_javascript_can_open_windows_automatically(browser));
    if (webkit_settings_get_enable_javascript(settings) != javascript)
        webkit_settings_set_enable_javascript(settings, javascript);
    if (webkit_settings_get_auto_load_images(settings) != images)
        webkit_settings_set_auto_load_images(settings, images);
    if (webkit_settings_get_javascript_can_open_windows_automatically(settings) != popups)
        webkit_settings_set_javascript_can_open_windows_automatically(settings, popups);
}

void ExtensionRuntime::watchSiteSettings(WebKitWebView* view)
{
    static const char* const watchedKey = "vantrel-site-settings-watch";
    if (g_object_get_data(G_OBJECT(view), watchedKey))
        return;
    g_object_set_data(G_OBJECT(view), watchedKey, GINT_TO_POINTER(1));
    auto destroy = +[](gpointer data, GClosure*) { delete static_cast<SiteBinding*>(data); };
    g_signal_connect_data(view, "load-changed",
        G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
            if (event != WEBKIT_LOAD_REDIRECTED)
                return;
            auto runtime = static_cast<SiteBinding*>(data)->alive.lock();
            const char* address = webkit_web_view_get_uri(view);
            if (runtime && address)
                guarded("a redirect's site settings", [&] { (*runtime)->applySiteSettings(view, address); });
        }),
        new SiteBinding { m_alive }, destroy, GConnectFlags(0));
    g_signal_connect_data(view, "permission-request",
        G_CALLBACK(+[](WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) -> gboolean {
            auto runtime = static_cast<SiteBinding*>(data)->alive.lock();
            if (!runtime)
                return FALSE;
            gboolean handled = FALSE;
            guarded("a site's permission request", [&] { handled = (*runtime)->answerSitePermission(view, request); });
            return handled;
        }),
        new SiteBinding { m_alive }, destroy, GConnectFlags(0));
}

bool ExtensionRuntime::answerSitePermission(WebKitWebView* view, WebKitPermissionRequest* request)
{
    const char* current = webkit_web_view_get_uri(view);
    if (!current)
        return false;
    std::vector<const char*> kinds;
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request))
        kinds.push_back("location");
    else if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request))
        kinds.push_back("notifications");
    else if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        if (webkit_user_media_permission_is_for_display_device(media))
            return false;
        if (webkit_user_media_permission_is_for_audio_device(media))
            kinds.push_back("microphone");
        if (webkit_user_media_permission_is_for_video_device(media))
            kinds.push_back("camera");
    }
    if (kinds.empty())
        return false;
    // One blocked device refuses the whole request; it is granted only when
    // every device it asks for is allowed.
    bool allAllowed = true;
    for (const char* kind : kinds) {
        auto rule = siteRuleFor(kind, current, current);
        if (rule == "block") {
            webkit_permission_request_deny(request);
            return true;
        }
        allAllowed = allAllowed && rule == "allow";
    }
    if (!allAllowed)
        return false;
    webkit_permission_request_allow(request);
    return true;
}

}
