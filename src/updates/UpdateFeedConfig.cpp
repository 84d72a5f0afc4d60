/*
 * Builds the fixed feed settings, decoding the signing key from hexadecimal text, and answers
 * whether a host is on the download list.
 */
#include "updates/UpdateFeedConfig.h"

#include <glib.h>

#include <algorithm>

#ifndef VANTREL_UPDATE_PUBLIC_KEY
#define VANTREL_UPDATE_PUBLIC_KEY ""
#endif

namespace vantrel {

std::string publicKeyFromHex(const std::string& hex)
{
    // Two digits make one byte, so 64 digits give exactly 32 bytes.
    if (hex.size() != 64)
        return {};
    std::string bytes;
    for (size_t index = 0; index < hex.size(); index += 2) {
        // Gives -1 for a character that is not a hexadecimal digit; one such character voids the
        // whole key.
        int high = g_ascii_xdigit_value(hex[index]);
        int low = g_ascii_xdigit_value(hex[index + 1]);
        if (high < 0 || low < 0)
            return {};
        // For example "af" gives 10 * 16 + 15 = 175.
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

UpdateFeedConfig UpdateFeedConfig::official()
{
    UpdateFeedConfig config;
    config.rawHost = "raw.githubusercontent.com";
    config.apiHost = "api.github.com";
    config.repositories = { "quilm-studio/vantrel", "quilm-studio/vantrel-releases" };
    config.officialHosts = {
        "github.com",
        "raw.githubusercontent.com",
        "objects.githubusercontent.com",
        "release-assets.githubusercontent.com",
        "github-releases.githubusercontent.com",
    };
    // The release signing key, pinned when the program is built.
    config.publicKey = publicKeyFromHex(VANTREL_UPDATE_PUBLIC_KEY);
    return config;
}

bool UpdateFeedConfig::isOfficialHost(const std::string& host) const
{
    std::string lowered = host;
    // Folds ASCII letters only, whatever the locale. The list is not folded, so its entries must
    // be lower-case.
    for (auto& c : lowered)
        c = static_cast<char>(g_ascii_tolower(c));
    return std::find(officialHosts.begin(), officialHosts.end(), lowered) != officialHosts.end();
}

}
