/*
 * Loads and saves an extension's site rules and picks the one setting that applies to a pair of
 * addresses across several extensions. ruleFor() reads the keys of each rule without checking
 * them, so rules must be well formed before they enter the list; load() sees to that for stored
 * ones.
 */
#include "extensions/runtime/SiteRules.h"

#include "platform/FileSystem.h"

namespace vantrel::siteRules {

void load(ExtensionRuntime::Loaded& loaded)
{
    auto parsed = readStoredJSON(joinPath(loaded.dataFolder, siteRulesFileName), json::value_t::array, StoredRecordBytes::siteRules);
    if (!parsed)
        return;
    for (const auto& rule : *parsed) {
        // A malformed rule is skipped alone, and rules past the maximum are dropped.
        if (loaded.siteRules.size() < maximumSiteRules && wellFormedRule(rule))
            loaded.siteRules.push_back(rule);
    }
}

void save(const ExtensionRuntime::Loaded& loaded)
{
    writeStoredJSON(loaded.dataFolder, siteRulesFileName, loaded.siteRules);
}

std::optional<std::string> ruleFor(const std::vector<ExtensionRuntime::Loaded*>& holders, const std::string& kind, const std::string& primaryAddress,
    const std::string& secondaryAddress)
{
    auto primary = Url::parse(primaryAddress);
    if (!primary)
        return std::nullopt;
    auto secondary = Url::parse(secondaryAddress);
    using Rank = std::tuple<std::tuple<int, size_t, int, int, int>, std::tuple<int, size_t, int, int, int>, unsigned>;
    std::optional<Rank> best;
    std::optional<std::string> chosen;
    for (const auto* loaded : holders) {
        if (loaded->siteRules.empty() || !loaded->grants->hasPermission("contentSettings"))
            continue;
        for (const auto& rule : loaded->siteRules) {
            if (rule["type"] != kind)
                continue;
            auto primaryPattern = SitePattern::parse(rule["primaryPattern"].get<std::string>());
            auto secondaryPattern = SitePattern::parse(rule["secondaryPattern"].get<std::string>());
            if (!primaryPattern || !secondaryPattern || !primaryPattern->matches(*primary))
                continue;
            // When the secondary address does not parse, only rules whose secondary pattern ranks
            // like a default-constructed one can apply.
            if (secondary ? !secondaryPattern->matches(*secondary) : secondaryPattern->rank() != SitePattern().rank())
                continue;
            // Compared from left to right: the primary pattern decides first, the secondary only
            // on a tie, and the load serial after both. A rule with the higher primary rank wins
            // even against an extension with a higher serial.
            Rank rank { primaryPattern->rank(), secondaryPattern->rank(), static_cast<unsigned>(loaded->loadSerial) };
            // Among equals, the rule set last in the list (a later set of
            // the same patterns replaces the earlier one anyway).
            if (!best || rank >= *best) {
                best = rank;
                chosen = rule["setting"].get<std::string>();
            }
        }
    }
    return chosen;
}

}
