#include "web/WebConfigFactory.h"

#include "platform/RendererChoice.h"
#include "web/PageScripts.h"
#include "web/ProfileWebsiteData.h"

#include <cctype>
#include <sstream>

namespace vantrel {

namespace {

GObjectPtr<WebKitNetworkSession>& privateSession()
{
    static GObjectPtr<WebKitNetworkSession> session;
    return session;
}

ShieldRuleListsInstaller& shieldInstaller()
{
    static ShieldRuleListsInstaller installer;
    return installer;
}

ShieldScriptsInstaller& shieldScriptsInstaller()
{
    static ShieldScriptsInstaller installer;
    return installer;
}

NetworkSessionPreparer& networkSessionPreparer()
{
    static NetworkSessionPreparer preparer;
    return preparer;
}

ExtensionControllerAttacher& extensionAttacher()
{
    static ExtensionControllerAttacher attacher;
    return attacher;
}

ExtensionRuleListsInstaller& extensionRuleListsInstaller()
{
    static ExtensionRuleListsInstaller installer;
    return installer;
}

struct PageScript {
    const char* fileName;
    WebKitUserScriptInjectionTime injection;
    WebKitUserContentInjectedFrames frames;
};

void addScript(WebKitUserContentManager* manager, const PageScript& script)
{
    std::string text = pageScriptText(script.fileName);
    if (text.empty())
        return;
    WebKitUserScript* userScript = webkit_user_script_new_for_world(text.c_str(), script.frames, script.injection, programScriptWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, userScript);
    webkit_user_script_unref(userScript);
}

}

std::string browserUserAgent()
{
    static const std::string agent = [] {
        WebKitSettings* defaults = webkit_settings_new();
        std::string standard = webkit_settings_get_user_agent(defaults);
        g_object_unref(defaults);
        // WebKitGTK closes its agent with a "Version/x Safari/y" of its own
        // (read by hand: a regular expression costs the start-up 15 ms).
        while (!standard.empty() && std::isspace(static_cast<unsigned char>(standard.back())))
            standard.pop_back();
        if (size_t version = standard.rfind("Version/"); version != std::string::npos && (version == 0 || std::isspace(static_cast<unsigned char>(standard[version - 1])))) {
            std::istringstream tail(standard.substr(version));
            std::string first, second, extra;
            tail >> first >> second;
            bool closing = !second.empty() && second.rfind("Safari/", 0) == 0 && second.size() > 7 && first.size() > 8 && !(tail >> extra);
            if (closing) {
                standard.erase(version);
                while (!standard.empty() && std::isspace(static_cast<unsigned char>(standard.back())))
                    standard.pop_back();
            }
        }
        return standard + " " + userAgentSuffix;
    }();
    return agent;
}

GObjectPtr<WebKitSettings> makeWebViewSettings()
{
    auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_user_agent(settings.get(), browserUserAgent().c_str());
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    webkit_settings_set_enable_fullscreen(settings.get(), TRUE);
    webkit_settings_set_enable_javascript(settings.get(), TRUE);
    // In a window drawn with cairo (chosen under a software rasteriser, or
    // by the user), pages composited through OpenGL would be read back at
    // every frame and cost every web process its own GL buffers and driver
    // state: pages are painted in memory instead. Composited under the
    // software rasteriser, a held Page Down shows a tenth to a fifth more
    // frames a second, but twenty tabs take twice the memory. A window
    // drawn with GL takes them composited, whatever draws the GL.
    if (RendererChoice::drawsWithCairo())
        webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    return settings;
}

GObjectPtr<WebKitUserContentManager> makeUserContentManager()
{
    auto manager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    // The scripts in their fixed order. The navigation-intent script comes
    // first, in every frame: the policy needs it before any page script runs.
    static const PageScript scripts[] = {
        { "navigation-intent.js", WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES },
        { "quilm.js", WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME },
        { "agent.js", WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME },
    };
    for (const auto& script : scripts)
        addScript(manager.get(), script);
    if (shieldScriptsInstaller())
        shieldScriptsInstaller()(manager.get());
    installShieldRuleLists(manager.get());
    return manager;
}

WebKitNetworkSession* sharedPrivateNetworkSession()
{
    auto& session = privateSession();
    if (!session)
        session = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    return session.get();
}

void resetSharedPrivateSession()
{
    privateSession() = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
}

std::shared_ptr<WebViewConfiguration> makeWebViewConfiguration(bool ghost, bool isPrivate)
{
    auto configuration = std::make_shared<WebViewConfiguration>();
    if (ghost)
        configuration->networkSession = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    else if (isPrivate)
        configuration->networkSession = GObjectPtr<WebKitNetworkSession>::retain(sharedPrivateNetworkSession());
    else
        configuration->networkSession = GObjectPtr<WebKitNetworkSession>::retain(profileNetworkSession());
    if (networkSessionPreparer())
        networkSessionPreparer()(configuration->networkSession.get());
    configuration->settings = makeWebViewSettings();
    configuration->userContentManager = makeUserContentManager();
    if (!ghost && !isPrivate)
        attachExtensionController(*configuration);
    return configuration;
}

void setShieldRuleListsInstaller(ShieldRuleListsInstaller installer)
{
    shieldInstaller() = std::move(installer);
}

void installShieldRuleLists(WebKitUserContentManager* manager)
{
    // The shield's own switch is read by the installer, which adds nothing
    // while the shield is off.
    if (shieldInstaller())
        shieldInstaller()(manager);
}

void setShieldScriptsInstaller(ShieldScriptsInstaller installer)
{
    shieldScriptsInstaller() = std::move(installer);
}

void setNetworkSessionPreparer(NetworkSessionPreparer preparer)
{
    networkSessionPreparer() = std::move(preparer);
}

void setExtensionControllerAttacher(ExtensionControllerAttacher attacher)
{
    extensionAttacher() = std::move(attacher);
}

void attachExtensionController(WebViewConfiguration& configuration)
{
    if (extensionAttacher())
        extensionAttacher()(configuration);
}

void setExtensionRuleListsInstaller(ExtensionRuleListsInstaller installer)
{
    extensionRuleListsInstaller() = std::move(installer);
}

void installExtensionRuleLists(WebKitUserContentManager* manager)
{
    if (extensionRuleListsInstaller())
        extensionRuleListsInstaller()(manager);
}

}
