/*
 * Keeps each extension's declarativeContent rules and brings their effects on tabs up to date as
 * pages, tabs and rules change. Tab events and rule changes lead to checkContentRules, which
 * compares addresses and, if selectors are involved, asks the page about them. The matched rules
 * go to applyContentRules, which works out the tab's new state, stores it and announces what
 * differs from the old one. All of this shares m_rules, keyed by extension host. The page answers
 * later, so the callback finds the extension, tab and rules afresh instead of keeping references.
 */
#include "extensions/runtime/ContentRulesHandler.h"

#include "browser/BrowserStore.h"
#include "extensions/ExtensionResources.h"
#include "extensions/ExtensionTabSync.h"
#include "extensions/JsLiteral.h"
#include "extensions/runtime/ContentRuleChecks.h"
#include "extensions/runtime/HandlerTerms.h"
#include "platform/FileSystem.h"
#include "web/WebTabController.h"

#include <algorithm>

namespace vantrel {

using namespace handlerTerms;
using namespace contentRules;

namespace {

// The limit holds for one extension's whole list, both when rules are added and when they are read
// back from disk.
constexpr size_t maximumContentRules = 1000;
constexpr const char* contentRulesFile = "declarative-content.json";

}

std::vector<NamespaceHandler::Row> ContentRulesHandler::functions()
{
    return {
        row("declarativeContent.addRules", this, &ContentRulesHandler::addRules),
        row("declarativeContent.removeRules", this, &ContentRulesHandler::removeRules),
        row("declarativeContent.getRules", this, &ContentRulesHandler::getRules),
    };
}

std::optional<Error> ContentRulesHandler::admit(const ExtensionCall& call)
{
    if (!call.extension.grants->hasPermission("declarativeContent"))
        return failure("The \"declarativeContent\" permission is required.");
    return std::nullopt;
}

void ContentRulesHandler::extensionLoaded(Loaded& loaded)
{
    // This is set before the permission check returns, so every loaded extension gets a value. It
    // is false only for manifest version 3 or later together with the permission; such an action
    // depends on showsAction for each tab.
    loaded.actionEnabled = !(loaded.manifest.manifestVersion >= 3 && loaded.grants->hasPermission("declarativeContent"));
    if (!loaded.grants->hasPermission("declarativeContent"))
        return;
    auto stored = readStoredJSON(joinPath(loaded.dataFolder, contentRulesFile), json::value_t::array, StoredRecordBytes::contentRules);
    if (!stored)
        return;
    for (const auto& rule : *stored) {
        auto& rules = m_rules[loaded.host].rules;
        // Stored rules go through the same check as new ones, and a bad one is dropped without
        // losing the rest. The string id is required as well, because addRules, removeRules and
        // getRules read it without checking.
        if (!ruleError(rule) && member(rule, "id").is_string() && rules.size() < maximumContentRules)
            rules.push_back(rule);
    }
}

void ContentRulesHandler::extensionJoined(Loaded& loaded)
{
    // Tabs that were already open bring no change event of their own, so the stored rules are run
    // against them here.
    for (const auto& tab : core().tabSync().presentedTabs())
        checkContentRules(loaded, tab);
}

void ContentRulesHandler::extensionUnloaded(Loaded& loaded)
{
    // Only the state in memory goes; the stored file is left for the next load.
    m_rules.erase(loaded.host);
}

bool ContentRulesHandler::showsAction(const Loaded& loaded, const Uuid& tab) const
{
    // A lookup with find keeps this const and adds no empty entry for an extension without rules.
    auto rules = m_rules.find(loaded.host);
    if (rules == m_rules.end())
        return false;
    auto page = rules->second.pages.find(tab);
    return page != rules->second.pages.end() && page->second.showAction;
}

void ContentRulesHandler::tabChanged(const std::shared_ptr<BrowserTab>& tab)
{
    if (!tab)
        return;
    for (Loaded* loaded : core().loadedExtensions()) {
        auto rules = m_rules.find(loaded->host);
        // A tab with remembered state is checked even when no rules are left, so that what earlier
        // rules did there can be taken back.
        bool concerned = rules != m_rules.end() && (!rules->second.rules.empty() || rules->second.pages.count(tab->id));
        if (loaded->grants->hasPermission("declarativeContent") && concerned)
            checkContentRules(*loaded, tab);
    }
}

void ContentRulesHandler::tabClosed(const Uuid& tab)
{
    for (auto& [host, rules] : m_rules)
        rules.pages.erase(tab);
}

void ContentRulesHandler::tabActivated()
{
    for (Loaded* loaded : core().loadedExtensions()) {
        auto rules = m_rules.find(loaded->host);
        // shownIcon counts by itself: once the tab that had the icon is closed, pages may be empty
        // while the rule's icon is still on show and has to be replaced.
        if (rules != m_rules.end() && (!rules->second.pages.empty() || rules->second.shownIcon))
            showContentIcon(*loaded);
    }
}

void ContentRulesHandler::saveContentRules(const Loaded& loaded)
{
    writeStoredJSON(loaded.dataFolder, contentRulesFile, m_rules[loaded.host].rules);
}

void ContentRulesHandler::checkContentRules(Loaded& loaded, const std::shared_ptr<BrowserTab>& tab)
{
    const auto& url = tab->url.get();
    auto* controller = dynamic_cast<WebTabController*>(tab->controller.get());
    const auto& rules = m_rules[loaded.host].rules;
    // Applying an empty match, instead of simply returning, clears an action or icon left over
    // from an earlier page or from removed rules.
    if (!url || !controller || !core().tabSync().isPresented(*tab) || rules.empty()) {
        applyContentRules(loaded, tab, {}, std::string());
        return;
    }
    // The rules whose address part matches; their selectors are looked up
    // in the page.
    std::vector<const json*> candidates;
    std::vector<std::string> selectors;
    for (const auto& rule : rules) {
        for (const auto& condition : rule["conditions"]) {
            // A condition without pageUrl applies to every address.
            if (condition.contains("pageUrl") && !urlFilterMatches(condition["pageUrl"], *url))
                continue;
            candidates.push_back(&condition);
            // Selectors of all fitting conditions are collected, so a single script run in the
            // page answers for every rule.
            for (const auto& selector : member(condition, "css"))
                selectors.push_back(selector.get<std::string>());
        }
    }
    std::string address = url->absoluteString();
    // The lambda captures nothing and takes all it needs as arguments, so it can be copied into
    // the callback and run there on newer rules.
    auto matching = [](const std::vector<json>& rules, const Url& url, const std::set<std::string>& present) {
        std::vector<json> matched;
        for (const auto& rule : rules) {
            for (const auto& condition : rule["conditions"]) {
                if (condition.contains("pageUrl") && !urlFilterMatches(condition["pageUrl"], url))
                    continue;
                const json& css = member(condition, "css");
                // Within a condition every selector must be present: with css ["video", "form"]
                // and only "video" found, it fails. A condition without css passes, since there is
                // nothing to test.
                if (!std::all_of(css.begin(), css.end(), [&](const json& selector) { return present.count(selector.get<std::string>()); }))
                    continue;
                matched.push_back(rule);
                // One fitting condition is enough. Stopping here also keeps a rule from being
                // listed twice and its scripts from being injected twice.
                break;
            }
        }
        return matched;
    };
    if (candidates.empty()) {
        applyContentRules(loaded, tab, {}, address);
        return;
    }
    if (selectors.empty()) {
        // Without selectors the address alone decides, so the result is applied at once and the
        // page is not asked.
        applyContentRules(loaded, tab, matching(rules, *url, {}), address);
        return;
    }
    // Each selector has its own try, so one with bad syntax is left out without spoiling the
    // others. The list comes back as JSON text in a single string.
    std::string script = "(() => { const found = []; for (const selector of " + jsLiteral(selectors)
        + ") { try { if (document.querySelector(selector)) found.push(selector); } catch (error) {} } return JSON.stringify(found); })()";
    // The handler, the extension or the tab may be gone by the time the page answers, so the
    // callback holds only weak pointers and the host name.
    std::weak_ptr<char> alive = this->alive();
    std::string host = loaded.host;
    std::weak_ptr<BrowserTab> weakTab = tab;
    Url checked = *url;
    core().evaluate(controller->webView().webView(), script, loaded.world.c_str(), [this, alive, host, weakTab, checked, address, matching](std::optional<json> result) {
        // The alive test must come before core(), which is reached through this. The address
        // comparison below then drops an answer meant for a page the tab has since left.
        Loaded* loaded = alive.expired() ? nullptr : core().findByHost(host);
        auto tab = weakTab.lock();
        if (!loaded || !tab || !tab->url.get() || tab->url.get()->absoluteString() != address)
            return;
        std::set<std::string> present;
        // Parsing is told not to throw. A failed run or unreadable answer leaves present empty,
        // and rules that need no selector still apply.
        json list = result && result->is_string() ? json::parse(result->get<std::string>(), nullptr, false) : json();
        if (list.is_array()) {
            for (const auto& entry : list) {
                if (entry.is_string())
                    present.insert(entry.get<std::string>());
            }
        }
        applyContentRules(*loaded, tab, matching(m_rules[host].rules, checked, present), address);
    });
}

void ContentRulesHandler::applyContentRules(Loaded& loaded, const std::shared_ptr<BrowserTab>& tab, const std::vector<json>& matched, const std::string& address)
{
    PageState state;
    std::optional<int> iconPriority;
    std::vector<json> scripts;
    for (const auto& rule : matched) {
        int priority = member(rule, "priority").is_number_integer() ? rule["priority"].get<int>() : 100;
        for (const auto& action : rule["actions"]) {
            std::string type = action["instanceType"].get<std::string>();
            if (type == "declarativeContent.ShowAction" || type == "declarativeContent.ShowPageAction")
                state.showAction = true;
            else if (type == "declarativeContent.SetIcon" && (!iconPriority || priority > *iconPriority)) {
                // The highest priority wins and the earlier action wins a tie: with 100, 200 and
                // 200, the second is kept. The priority is recorded only once an icon was
                // obtained, so an unusable one does not block a lower rule.
                if (auto icon = contentRuleIcon(loaded, action)) {
                    state.icon = std::move(icon);
                    iconPriority = priority;
                }
            } else if (type == "declarativeContent.RequestContentScript")
                scripts.push_back(action);
        }
    }
    auto& pages = m_rules[loaded.host].pages;
    auto previous = pages.find(tab->id);
    // The old values are copied out now, because the entry is erased or overwritten before they
    // are compared at the end.
    bool wasShown = previous != pages.end() && previous->second.showAction;
    std::optional<std::string> oldIcon = previous != pages.end() ? previous->second.icon : std::nullopt;
    state.injectedAddress = previous != pages.end() ? previous->second.injectedAddress : std::string();
    // Scripts go into a page once.
    if (!scripts.empty() && state.injectedAddress != address && core().mayScriptTab(loaded, *tab)) {
        // The address is recorded only when the extension may script the tab, so after a refusal a
        // later check can still inject.
        state.injectedAddress = address;
        for (const auto& action : scripts)
            injectRequestedScript(loaded, tab, action);
    }
    if (!state.showAction && !state.icon && state.injectedAddress.empty()) {
        if (previous != pages.end())
            pages.erase(previous);
    } else {
        pages[tab->id] = state;
    }
    // The new state is already stored at this point, so showsAction and showContentIcon read the
    // current values when the change is announced.
    if (wasShown != state.showAction)
        core().actionChanged(loaded.record.id);
    if (oldIcon != state.icon)
        showContentIcon(loaded);
}

std::optional<std::string> ContentRulesHandler::contentRuleIcon(Loaded& loaded, const json& action)
{
    const json& image = member(action, "imageData");
    if (image.is_object()) {
        // One ImageData, or several by size (the one nearest 32 pixels).
        if (image.contains("width"))
            return encodeImageData(image);
        const json* nearest = nullptr;
        int best = 0;
        for (const auto& [size, entry] : image.items()) {
            int side = std::atoi(size.c_str());
            // On a tie the size seen first stays, and keys come in text order. For "128", "16" and
            // "48" the distances are 96, 16 and 16, so 16 is chosen.
            if (!nearest || std::abs(side - 32) < std::abs(best - 32)) {
                nearest = &entry;
                best = side;
            }
        }
        return nearest ? encodeImageData(*nearest) : std::nullopt;
    }
    return ExtensionCore::iconFile(loaded, member(action, "path")).bytes;
}

// The icon a rule set for the tab in front, else the extension's own.
void ContentRulesHandler::showContentIcon(Loaded& loaded)
{
    auto active = core().tabSync().activeTab();
    Rules& rules = m_rules[loaded.host];
    std::optional<std::string> icon;
    if (active) {
        auto page = rules.pages.find(active->id);
        if (page != rules.pages.end())
            icon = page->second.icon;
    }
    // Equal icons end the call, so switching between tabs without a rule icon does not touch the
    // store.
    if (icon == rules.shownIcon)
        return;
    rules.shownIcon = icon;
    if (!icon) {
        core().showOwnIcon(loaded);
        return;
    }
    ExtensionStore& store = core().extensions();
    auto icons = store.icons.get();
    icons[loaded.record.id] = *icon;
    store.icons.set(std::move(icons));
}

void ContentRulesHandler::injectRequestedScript(Loaded& loaded, const std::shared_ptr<BrowserTab>& tab, const json& action)
{
    std::string sheet;
    for (const auto& file : member(action, "css")) {
        // A file that cannot be resolved or read is skipped, and the others still go in.
        auto resolved = resolveExtensionResource(loaded.record.folder, file.get<std::string>());
        if (auto text = resolved ? readRegularFile(*resolved, maximumInjectedFileBytes) : std::nullopt)
            sheet += *text + "\n";
    }
    std::string code;
    if (!sheet.empty()) {
        // Styles are added by script, as a style element placed ahead of the extension's own code.
        // The root element stands in when the document has no head yet.
        code += "(() => { const style = document.createElement('style'); style.textContent = " + jsLiteral(sheet)
            + "; (document.head || document.documentElement).appendChild(style); })();\n";
    }
    for (const auto& file : member(action, "js")) {
        auto resolved = resolveExtensionResource(loaded.record.folder, file.get<std::string>());
        // The line break and semicolon after each file keep a closing line comment or a missing
        // semicolon from running into the next one.
        if (auto text = resolved ? readRegularFile(*resolved, maximumInjectedFileBytes) : std::nullopt)
            code += *text + "\n;\n";
    }
    if (code.empty())
        return;
    // The trailing undefined becomes the script's value, whatever the last file evaluates to. The
    // result is ignored.
    core().runScript(loaded, tab, code + "undefined", false, false, [](Expected<json>) { });
}

namespace {

// The rule ids a removeRules or getRules call names (none: every rule).
Expected<std::optional<std::set<std::string>>> wantedRules(const json& ids, const std::string& function)
{
    // Null gives an empty optional, meaning every rule, while an empty array gives an empty set,
    // which names none. Callers must keep the two apart.
    if (ids.is_null())
        return std::optional<std::set<std::string>>();
    if (!ids.is_array() || !std::all_of(ids.begin(), ids.end(), [](const json& id) { return id.is_string(); }))
        return wrongType("declarativeContent.onPageChanged." + function, "ruleIdentifiers", "an array of strings");
    std::set<std::string> set;
    for (const auto& id : ids)
        set.insert(id.get<std::string>());
    return std::optional<std::set<std::string>>(std::move(set));
}

}

void ContentRulesHandler::addRules(const ExtensionCall& call, Reply reply)
{
    Loaded& loaded = call.extension;
    Rules& state = m_rules[loaded.host];
    auto& rules = state.rules;
    const json& given = call.argument(0);
    if (!given.is_array())
        return reply(wrongType("declarativeContent.onPageChanged.addRules", "rules", "an array of rules"));
    // New rules are gathered here and join the kept ones only after all have passed, so an error
    // in the third leaves the first two out as well.
    std::vector<json> added;
    std::set<std::string> ids;
    for (const auto& rule : rules)
        ids.insert(rule["id"].get<std::string>());
    for (const auto& entry : given) {
        if (auto error = ruleError(entry))
            return reply(failure(*error));
        json rule = entry;
        if (!rule.contains("id") || rule["id"].is_null()) {
            std::string id;
            // The counter starts at 0 again after a load, so stored ids may already be taken: with
            // "_0_" and "_1_" in use, the loop settles on "_2_".
            do
                id = "_" + std::to_string(state.nextRule++) + "_";
            while (ids.count(id));
            rule["id"] = id;
        }
        if (ids.count(rule["id"].get<std::string>()))
            return reply(failure("Duplicate rule ID: " + rule["id"].get<std::string>()));
        // Adding the id here makes the test above catch a repeat within the same call, not only
        // one among the kept rules.
        ids.insert(rule["id"].get<std::string>());
        if (!rule.contains("priority") || rule["priority"].is_null())
            rule["priority"] = 100;
        if (!rule.contains("tags") || rule["tags"].is_null())
            rule["tags"] = json::array();
        added.push_back(std::move(rule));
    }
    // Kept and new rules count together: 990 kept and 11 new make 1001, and none of the 11 is
    // added.
    if (rules.size() + added.size() > maximumContentRules)
        return reply(failure("This extension has too many declarativeContent rules."));
    rules.insert(rules.end(), added.begin(), added.end());
    saveContentRules(loaded);
    // The reply carries the completed rules, so the extension learns the ids generated for it.
    reply(json(added));
    checkPresentedTabs(loaded);
}

void ContentRulesHandler::removeRules(const ExtensionCall& call, Reply reply)
{
    auto ids = wantedRules(call.argument(0), "removeRules");
    if (!ids)
        return reply(ids.error());
    // Ids that fit no rule are passed over without an error.
    std::erase_if(m_rules[call.extension.host].rules, [&](const json& rule) { return !*ids || (*ids)->count(rule["id"].get<std::string>()); });
    saveContentRules(call.extension);
    reply(json());
    // The new check takes back what the removed rules had shown in open tabs.
    checkPresentedTabs(call.extension);
}

void ContentRulesHandler::getRules(const ExtensionCall& call, Reply reply)
{
    auto ids = wantedRules(call.argument(0), "getRules");
    if (!ids)
        return reply(ids.error());
    // Starting from an array makes the answer [] and not null when nothing fits.
    json list = json::array();
    for (const auto& rule : m_rules[call.extension.host].rules) {
        if (!*ids || (*ids)->count(rule["id"].get<std::string>()))
            list.push_back(rule);
    }
    reply(list);
}

void ContentRulesHandler::checkPresentedTabs(Loaded& loaded)
{
    // Every presented tab is checked again under the new rules.
    for (const auto& tab : core().tabSync().presentedTabs())
        checkContentRules(loaded, tab);
}
}
