#include "web/HttpsUpgrade.h"

namespace vantrel {

namespace {

// WEBKIT_NETWORK_ERROR_CANCELLED: how WebKit reports a load stopped by the
// user, the program or a new navigation.
constexpr int webKitNetworkErrorCancelled = 302;

}

bool isExemptFromHttpsUpgrade(std::string_view host, const std::set<std::string>& exceptions)
{
    if (exceptions.contains(std::string(host)))
        return true;
    return host.starts_with("localhost") || host.starts_with("127.") || host.starts_with("192.168.") || host.ends_with(".local");
}

std::optional<Url> httpsUpgradeOf(const Url& url, const std::set<std::string>& exceptions)
{
    if (url.scheme() != "http" || !url.host())
        return std::nullopt;
    if (isExemptFromHttpsUpgrade(*url.host(), exceptions))
        return std::nullopt;
    const std::string& text = url.absoluteString();
    size_t colon = text.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    return Url::parse("https" + text.substr(colon));
}

LoadFailureKind classifyLoadFailure(std::string_view domain, int code)
{
    if (domain == "WebKitPolicyError")
        return LoadFailureKind::policy;
    if (domain == "WebKitNetworkError")
        return code == webKitNetworkErrorCancelled ? LoadFailureKind::cancelled : LoadFailureKind::network;
    // The network stack's own errors. A GIO "cancelled" here is the
    // connection giving up (a server that does not speak TLS, say): WebKit
    // reports a stopped load as its own cancellation above.
    if (domain == "g-io-error-quark")
        return LoadFailureKind::network;
    if (domain == "g-tls-error-quark")
        return LoadFailureKind::tls;
    if (domain == "g-resolver-error-quark" || domain.starts_with("soup"))
        return LoadFailureKind::network;
    return LoadFailureKind::other;
}

bool shouldFallBackToHttp(std::string_view failingAddress, std::string_view upgradedAddress, LoadFailureKind failure)
{
    if (upgradedAddress.empty() || failingAddress != upgradedAddress)
        return false;
    return failure == LoadFailureKind::network || failure == LoadFailureKind::tls;
}

}
