// chrome.idle: whether the person is at the computer, from the desktop's
// idle time and screen lock (platform/IdleMonitor). The desktop is asked
// over and over only while one of the extensions' pages listens to
// idle.onStateChanged; each extension hears the changes seen through its
// own detection interval.
#pragma once

#include "extensions/runtime/NamespaceHandler.h"

#include <sigc++/connection.h>
#include <webkit/webkit.h>

#include <map>
#include <set>

namespace vantrel {

class IdleMonitor;

class IdleHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;
    ~IdleHandler() override;

    std::string name() const override { return "idle"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;
    void extensionUnloaded(Loaded& loaded) override;

private:
    // An extension's detection interval, the state it last heard, and its
    // pages that listen to idle.onStateChanged.
    struct Extension {
        int interval { 60 };
        std::string state { "active" };
        std::set<WebKitWebView*> watchers;
    };
    IdleMonitor& idleMonitor() const;
    void updateIdleWatch();
    void idleSampled(double idleSeconds, bool locked);

    void queryState(const ExtensionCall& call, Reply reply);
    void setDetectionInterval(const ExtensionCall& call, Reply reply);
    void getAutoLockDelay(const ExtensionCall& call, Reply reply);
    void watch(const ExtensionCall& call, Reply reply);

    // By the host of the extension's pages.
    std::map<std::string, Extension> m_extensions;
    // The idle watch while a page listens, and its connection.
    std::shared_ptr<void> m_idleWatch;
    sigc::connection m_idleSampled;
};

}
