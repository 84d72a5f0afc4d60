#include "browser/OutsideAddresses.h"

#include "browser/BrowserStore.h"
#include "platform/CountedText.h"
#include "platform/Localize.h"

namespace vantrel {

namespace {

// A scheme is letters, digits, "+", "-" and "."; anything longer or odder
// is not shown as it came.
std::string shownScheme(const std::string& scheme)
{
    std::string shown;
    for (char c : scheme) {
        if (shown.size() >= 24)
            return shown + "…";
        bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!plain)
            return shown.empty() ? std::string() : shown + "…";
        shown += c;
    }
    return shown;
}

}

bool isOpenableFromOutside(const Url& url)
{
    const auto& scheme = url.scheme();
    return scheme == "http" || scheme == "https" || scheme == "file" || scheme == "about";
}

OutsideAddresses sortOutsideAddresses(const std::vector<std::string>& addresses)
{
    OutsideAddresses sorted;
    for (const auto& text : addresses) {
        auto url = Url::parse(text);
        if (url && isOpenableFromOutside(*url))
            sorted.accepted.push_back(*url);
        else
            sorted.refusedSchemes.push_back(url ? url->scheme() : std::string());
    }
    return sorted;
}

Toast refusedOutsideAddressesToast(const std::vector<std::string>& refusedSchemes)
{
    size_t count = refusedSchemes.size();
    std::string scheme = count ? shownScheme(refusedSchemes.front()) : std::string();
    std::string subtitle = scheme.empty()
        ? std::string(L("Seules les adresses web, les fichiers et les pages about: s'ouvrent depuis un autre programme."))
        : std::string(L("Les adresses « ")) + scheme + L(": » ne s'ouvrent pas depuis un autre programme.");
    return Toast {
        .icon = "exclamationmark.shield.fill",
        .title = count > 1 ? countedL(static_cast<int64_t>(count), "%d adresse refusée", "%d adresses refusées") : std::string(L("Adresse refusée")),
        .subtitle = subtitle,
        .tint = "orange",
        .duration = 5.0,
    };
}

std::vector<Url> admitOutsideAddresses(BrowserStore& store, const std::vector<std::string>& addresses)
{
    auto sorted = sortOutsideAddresses(addresses);
    if (!sorted.refusedSchemes.empty())
        store.showToast(refusedOutsideAddressesToast(sorted.refusedSchemes));
    return sorted.accepted;
}

}
