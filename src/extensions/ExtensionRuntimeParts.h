// The runtime's own records, shared by its source files: one loaded
// extension, one content manager it serves, one context that sent a call,
// and a message waiting for its answer.
#pragma once

#include "extensions/ExtensionGrants.h"
#include "extensions/ExtensionManifest.h"
#include "extensions/ExtensionMessages.h"
#include "extensions/ExtensionRuntime.h"
#include "extensions/ExtensionStorageArea.h"
#include "web/GObjectPtr.h"

#include <set>

namespace vantrel {

// The page channel shared by every extension's pages: its messages carry
// the key of the extension whose page sent them.
inline constexpr const char* extensionPageChannel = "vantrelExtensionPage";
// Messages larger than this are dropped unread.
inline constexpr size_t maximumExtensionMessageBytes = 8u << 20;

struct UserScriptHolder {
    WebKitUserScript* script { nullptr };
    explicit UserScriptHolder(WebKitUserScript* made)
        : script(made)
    {
    }
    ~UserScriptHolder() { webkit_user_script_unref(script); }
    UserScriptHolder(const UserScriptHolder&) = delete;
    UserScriptHolder& operator=(const UserScriptHolder&) = delete;
};

struct UserStyleHolder {
    WebKitUserStyleSheet* sheet { nullptr };
    explicit UserStyleHolder(WebKitUserStyleSheet* made)
        : sheet(made)
    {
    }
    ~UserStyleHolder() { webkit_user_style_sheet_unref(sheet); }
    UserStyleHolder(const UserStyleHolder&) = delete;
    UserStyleHolder& operator=(const UserStyleHolder&) = delete;
};

struct ExtensionRuntime::Loaded {
    InstalledExtension record;
    ExtensionManifest manifest;
    // The host of its pages, which is also its chrome.runtime.id.
    std::string host;
    std::string contextIdentifier;
    // Its script world and the channel registered in it.
    std::string world;
    std::string channel;
    // What its own documents send on the page channel to prove the sender.
    std::string token;
    std::unique_ptr<ExtensionGrants> grants;
    std::unique_ptr<ExtensionStorageArea> local;
    std::unique_ptr<ExtensionStorageArea> sync;
    std::unique_ptr<ExtensionStorageArea> session;
    ExtensionMessages messages;
    std::string contentBridge;
    std::string pageBridge;
    // Scripts and styles added to every ordinary view's manager.
    std::vector<std::unique_ptr<UserScriptHolder>> scripts;
    std::vector<std::unique_ptr<UserStyleHolder>> styles;
    // The page bridge alone, for the extension's own views.
    std::unique_ptr<UserScriptHolder> pageScript;
    GObjectPtr<WebKitWebView> background;
    // Action state set by the extension.
    std::optional<std::string> popup;
    std::optional<std::string> title;
    std::optional<std::string> badge;
    std::string badgeColor { "#D93025" };
    bool actionEnabled { true };
    // The tab the person invoked the extension on ("activeTab"), with the
    // address it had then.
    std::optional<Uuid> activeTab;
    std::optional<std::string> activeTabAddress;
    // Views whose content world said hello (storage changes go there).
    std::set<WebKitWebView*> contentViews;
    std::string dataFolder;
    bool backgroundReady { false };
};

// A content manager of a view that runs extensions.
struct ExtensionRuntime::Manager {
    WebKitUserContentManager* manager { nullptr };
    // An ordinary tab's (as opposed to an extension's own view).
    bool ordinary { true };
    std::vector<gulong> handlers;
};

struct ExtensionRuntime::Caller {
    enum class Kind { background, popup, page, content };
    Loaded* extension { nullptr };
    Kind kind { Kind::page };
    GObjectPtr<WebKitWebView> view;
    // The tab of a content script or of an extension page shown in a tab.
    std::shared_ptr<BrowserTab> tab;
    std::string address;
};

struct ExtensionRuntime::PendingCall {
    std::string extensionHost;
    Reply reply;
    // The contexts the message went to that have not said they will not
    // answer.
    std::set<std::string> receivers;
    bool anyReceiver { false };
};

// Lets go of the extension scheme if `runtime` serves it.
void releaseExtensionScheme(ExtensionRuntime* runtime);

// More access an extension asked for, waiting for the person's answer.
struct ExtensionRuntime::AccessQuestion {
    std::string host;
    ExtensionGrants::Request request;
    Reply reply;
};

// The key of a receiving context: its view and world.
inline std::string receiverKey(WebKitWebView* view, bool content)
{
    return std::to_string(reinterpret_cast<uintptr_t>(view)) + (content ? ":content" : ":page");
}

}
