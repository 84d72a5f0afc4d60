// chrome.cookies: the profile's cookies through WebKit's cookie manager,
// for the sites the extension was granted only (a cookie of another site is
// neither read, written nor removed). Private and ghost tabs keep their
// cookies in sessions of their own that extensions never reach.
#pragma once

#include "extensions/runtime/NamespaceHandler.h"
#include "platform/Url.h"

#include <webkit/webkit.h>

namespace vantrel {

class CookiesHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;

    std::string name() const override { return "cookies"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;

private:
    // The details every function but getAllCookieStores is given, checked.
    struct Details {
        nlohmann::json details;
        std::optional<Url> url;
        std::string name;
    };
    // Whether the details must name an address (every function but getAll).
    enum class Address { required, optional };
    Expected<Details> readDetails(const ExtensionCall& call, Address address) const;
    WebKitCookieManager* cookieManager() const;

    void getAllCookieStores(const ExtensionCall& call, Reply reply);
    // What a query does with the cookies it finds.
    enum class Query { get, getAll, remove };
    void query(const ExtensionCall& call, Reply reply, Query kind);
    void set(const ExtensionCall& call, Reply reply);
};

}
