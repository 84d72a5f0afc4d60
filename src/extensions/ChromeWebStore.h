// The extension store the browser installs from: where its packages are
// downloaded and which host its web pages live on, in one place so tests
// can point both at a local server. Also the one reading of an extension id
// out of a link or a page address.
#pragma once

#include "platform/Url.h"

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

struct ChromeWebStore {
    // Scheme and host of the package download endpoint, without a path.
    std::string packageBase;
    // The host of the store's web pages, compared exactly.
    std::string webHost;

    // The real store.
    static const ChromeWebStore& standard();

    // The package download address of an extension id.
    std::string packageURL(const std::string& id) const;
    // The store's extensions category page.
    std::string categoryPageURL() const;
    // The extension id of a store page shown in a tab: an https address on
    // the store's web host holding an id. None otherwise.
    std::optional<std::string> extensionIDOfPage(const std::optional<Url>& url) const;
};

// The first run of exactly 32 letters from "a" to "p" between word
// boundaries in the text (case-sensitive); none when there is none.
std::optional<std::string> extensionIDInText(std::string_view text);

// The text without blanks and line ends at either end.
std::string trimmedLink(std::string_view text);

}
