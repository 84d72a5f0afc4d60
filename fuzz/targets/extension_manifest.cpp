// An extension's "manifest.json" and the site patterns it holds, as the
// runtime reads them when it loads an extension from a package or a
// developer's folder. Nothing crashes; every pattern the manifest's lists
// give parses as the runtime reads it, covers itself, and gives WebKit at
// least one form; the icon chosen is one the manifest names; the warning
// lists only permissions the manifest asks for.
#include "FuzzSupport.h"
#include "extensions/ExtensionCompatibility.h"
#include "extensions/ExtensionManifest.h"
#include "extensions/MatchPattern.h"

#include <algorithm>

using namespace vantrel;

namespace {

void checkPattern(std::string_view text)
{
    auto pattern = MatchPattern::parse(text);
    if (!pattern)
        return;
    fuzz::check(pattern->text() == text, "a pattern does not keep its text");
    fuzz::check(pattern->isCoveredBy(*pattern), "a pattern does not cover itself");
    fuzz::check(!pattern->webKitPatterns().empty(), "a pattern gives WebKit nothing");
    fuzz::check(!pattern->regexSource().empty(), "a pattern has no test");
    pattern->matches(text);
    if (auto all = MatchPattern::parse("<all_urls>"))
        pattern->isCoveredBy(*all);
}

bool listed(const std::vector<std::string>& list, const std::string& entry)
{
    return std::find(list.begin(), list.end(), entry) != list.end();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text = fuzz::text(data, size);
    if (size < 512) {
        checkPattern(text);
        globMatches(text, text);
        globRegexSource(text);
    }

    auto manifest = ExtensionManifest::parse(std::string(text));
    if (!manifest)
        return 0;
    for (const auto& pattern : manifest->requiredHostPatterns())
        checkPattern(pattern);
    for (const auto& pattern : manifest->optionalHostPatterns())
        checkPattern(pattern);
    for (const auto& script : manifest->contentScripts) {
        fuzz::check(!script.matches.empty() && (!script.js.empty() || !script.css.empty()), "a content script that can never run");
        for (const auto& glob : script.includeGlobs)
            globRegexSource(glob);
    }
    if (auto icon = manifest->iconNearest(32)) {
        bool named = std::any_of(manifest->icons.begin(), manifest->icons.end(), [&](const auto& entry) { return entry.second == *icon; })
            || std::any_of(manifest->actionIcons.begin(), manifest->actionIcons.end(), [&](const auto& entry) { return entry.second == *icon; });
        fuzz::check(named, "an icon the manifest does not name");
    }
    for (const auto& permission : unsupportedPermissionsOf(*manifest))
        fuzz::check(listed(manifest->permissions, permission) || listed(manifest->optionalPermissions, permission), "a warning about a permission not asked for");
    fuzz::check(!manifest->contentSecurityPolicy.empty(), "extension pages without a policy");
    return 0;
}
