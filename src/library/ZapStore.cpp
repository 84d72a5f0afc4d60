/*
 * Holds the rules in memory after one read at construction; each change edits a copy of the list,
 * sets it, then saves, because save writes whatever the list holds at that moment.
 */
#include "library/ZapStore.h"

#include "platform/FileSystem.h"
#include "platform/Url.h"
#include "storage/DataFolders.h"
#include "storage/SaveJSON.h"

#include <algorithm>

namespace vantrel {

ZapStore& ZapStore::shared()
{
    static ZapStore* instance = new ZapStore(Dependencies { dataRoot() });
    return *instance;
}

ZapStore::ZapStore(Dependencies dependencies)
    : m_filePath(joinPath(dependencies.dataFolder, zapsFileName))
    , m_clock(dependencies.clock ? std::move(dependencies.clock) : Clock(now))
{
    rules.setSilently(loadJSONFrom(m_filePath, decodeZaps, maximumFileBytes).value_or(std::vector<ZapRule>()));
}

void ZapStore::add(const std::string& host, const std::string& selector)
{
    std::string site = siteHostOfHost(host);
    const auto& current = rules.get();
    // Selectors are compared as text, so two spellings of the same selector make two rules.
    bool known = std::any_of(current.begin(), current.end(), [&](const ZapRule& rule) { return rule.host == site && rule.selector == selector; });
    if (known)
        return;
    auto list = current;
    list.push_back({ Uuid::random(), std::move(site), selector, m_clock() });
    rules.set(std::move(list));
    save();
}

void ZapStore::remove(const Uuid& id)
{
    auto list = rules.get();
    // An unknown id leaves the list equal, yet the file is still written.
    std::erase_if(list, [&](const ZapRule& rule) { return rule.id == id; });
    rules.set(std::move(list));
    save();
}

std::vector<std::string> ZapStore::selectors(const std::optional<std::string>& host) const
{
    std::vector<std::string> result;
    if (!host)
        return result;
    std::string site = siteHostOfHost(*host);
    for (const auto& rule : rules.get()) {
        // The added dot keeps the match on whole labels: a rule for "example.com" covers
        // "news.example.com" but not "notexample.com".
        bool applies = site == rule.host || (site.size() > rule.host.size() && site.ends_with("." + rule.host));
        if (applies)
            result.push_back(rule.selector);
    }
    return result;
}

void ZapStore::save() const
{
    saveJSONTo(rules.get(), m_filePath);
}

}
