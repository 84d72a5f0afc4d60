// chrome.identity: an extension's sign-in with a site of its own choosing
// (OAuth and the like). launchWebAuthFlow opens the site's address in a
// small window over the profile's network session; once that page goes to
// the extension's redirect address ("https://<id>.chromiumapp.org/…") the
// navigation stops, the window closes and the call answers that address.
// A call that is not interactive loads the page unseen and answers only if
// it redirects without the person. Google account tokens are Chrome's own
// and answered with Chrome's errors.
#pragma once

#include "extensions/runtime/NamespaceHandler.h"

#include <map>

namespace vantrel {

class IdentityHandler final : public NamespaceHandler {
public:
    explicit IdentityHandler(ExtensionCore& core);
    ~IdentityHandler() override;

    std::string name() const override { return "identity"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;
    // Its sign-in windows close, their calls refused.
    void extensionUnloaded(Loaded& loaded) override;

private:
    struct AuthFlow;
    void finishAuthFlow(int id, Expected<nlohmann::json> result);
    // The handler and the flow a sign-in view's signal was bound to; nulls
    // once either went.
    static std::pair<IdentityHandler*, AuthFlow*> boundAuthFlow(void* binding);

    void getAuthToken(const ExtensionCall& call, Reply reply);
    void getProfileUserInfo(const ExtensionCall& call, Reply reply);
    void removeCachedAuthToken(const ExtensionCall& call, Reply reply);
    void getAccounts(const ExtensionCall& call, Reply reply);
    void launchWebAuthFlow(const ExtensionCall& call, Reply reply);

    // Sign-in windows open now, by number.
    std::map<int, std::shared_ptr<AuthFlow>> m_authFlows;
    int m_nextAuthFlow { 1 };
};

}
