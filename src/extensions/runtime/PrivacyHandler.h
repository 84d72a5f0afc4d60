// chrome.privacy: the settings an extension may read and, where the browser
// has a true counterpart, change while it is loaded: third-party cookies,
// the profile's cookie acceptance (never a private session's). They are
// ChromeSetting objects (ChromeSettings, which this handler owns and
// chrome.proxy and chrome.fontSettings share): the extension installed last
// among those that set a value controls it; the person's own choice comes
// back when none has, and is never written into the stored preferences.
// The other settings answer their fixed value as not controllable:
// WebKitGTK 2.50's DNS prefetching and hyperlink auditing settings no
// longer do anything (it follows a page's own dns-prefetch links and always
// sends a link's pings), and the browser has no counterpart of the others.
#pragma once

#include "extensions/runtime/ChromeSettings.h"
#include "extensions/runtime/NamespaceHandler.h"

namespace vantrel {

class PrivacyHandler final : public NamespaceHandler {
public:
    explicit PrivacyHandler(ExtensionCore& core);
    ~PrivacyHandler() override;

    std::string name() const override { return "privacy"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;
    // The extension's values of every kind go with it.
    void extensionUnloaded(Loaded& loaded) override;

    ChromeSettings& settings() { return *m_settings; }

private:
    // privacy.*.get, set and clear, by the setting's name.
    void call(const ExtensionCall& call, Reply reply);
    std::optional<ChromeSetting> setting(const std::string& key) const;

    std::unique_ptr<ChromeSettings> m_settings;
};

}
