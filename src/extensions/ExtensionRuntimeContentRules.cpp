// chrome.declarativeContent: rules an extension gives once, which the
// runtime checks against every page of the tabs it presents (its address,
// and the CSS selectors asked for, looked up in the page from the
// extension's own world). A rule that matches shows the action in that tab
// (a version 3 extension with this permission has its action switched off
// elsewhere, as in Chrome), sets the action's icon while that tab is in
// front, or adds the extension's scripts and styles to the page when the
// extension may script it. The rules are kept in the extension's data
// folder for as long as it stays installed.
#include "extensions/ExtensionRuntime.h"

#include "browser/BrowserStore.h"
#include "extensions/ExtensionResources.h"
#include "extensions/ExtensionRuntimeParts.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "web/WebTabController.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::argument;
using extensionCall::failure;
using extensionCall::member;

// The cap holds both when the stored rules are read back and when new ones are added, so the list
// kept for one extension stays within it.
constexpr size_t maximumContentRules = 1000;
constexpr const char* contentRulesFile = "declarative-content.json";
// The largest icon an extension may give as pixels.
constexpr int maximumIconSide = 256;

// Turns a value into text that can be pasted into a script as a JavaScript literal, so quotes,
// backslashes and line breaks in a selector or a style sheet cannot end the string early.
std::string jsLiteral(const json& value)
{
    return value.dump(-1, ' ', true, json::error_handler_t::replace);
}

// The filter keys whose value must be a string. The list has to stay in step with the comparisons
// in urlFilterMatches: a key named here but not handled there would pass ruleError and then match
// every address.
const char* const stringFilterKeys[] = { "hostContains", "hostEquals", "hostPrefix", "hostSuffix", "pathContains", "pathEquals", "pathPrefix",
    "pathSuffix", "queryContains", "queryEquals", "queryPrefix", "querySuffix", "urlContains", "urlEquals", "urlPrefix", "urlSuffix", "urlMatches",
    "originAndPathMatches" };

bool isStringFilterKey(const std::string& key)
{
    return std::any_of(std::begin(stringFilterKeys), std::end(stringFilterKeys), [&](const char* known) { return key == known; });
}

// Searches for the pattern anywhere in the text; it has to carry its own ^ and $ to cover the
// whole of it. The pattern is compiled anew at each call and released before returning.
bool regexMatches(const std::string& pattern, const std::string& text)
{
    GRegex* regex = g_regex_new(pattern.c_str(), G_REGEX_DEFAULT, G_REGEX_MATCH_DEFAULT, nullptr);
    // ruleError has already refused patterns that do not compile, so this only keeps a null regex
    // from reaching g_regex_match. Such a pattern counts as not matching.
    if (!regex)
        return false;
    bool found = g_regex_match(regex, text.c_str(), G_REGEX_MATCH_DEFAULT, nullptr);
    g_regex_unref(regex);
    return found;
}

// A page address against a checked UrlFilter, as Chrome compares them: the
// address without its fragment, the host in lower case.
bool urlFilterMatches(const json& filter, const Url& url)
{
    std::string host = url.host().value_or(std::string());
    std::string path = url.path().empty() ? "/" : url.path();
    std::string query = url.query().value_or(std::string());
    // Without a '#', find gives npos and substr keeps the whole address.
    std::string bare = url.absoluteString().substr(0, url.absoluteString().find('#'));
    std::string origin = url.scheme() + "://" + host + (url.port() ? ":" + std::to_string(*url.port()) : std::string());
    // Searching backwards from position 0 can only find the part at the very start, so this is a
    // prefix test that does not scan the rest of the text.
    auto starts = [](const std::string& text, const std::string& part) { return text.rfind(part, 0) == 0; };
    auto ends = [](const std::string& text, const std::string& part) { return text.size() >= part.size() && text.compare(text.size() - part.size(), part.size(), part) == 0; };
    // The keys of one filter are joined by "and": the first that fails settles the answer, and an
    // empty filter matches every address.
    for (const auto& [key, value] : filter.items()) {
        bool matches = true;
        if (value.is_string()) {
            const std::string wanted = value.get<std::string>();
            if (key == "hostContains")
                matches = ("." + host).find(wanted) != std::string::npos;
            else if (key == "hostEquals")
                matches = host == wanted;
            else if (key == "hostPrefix")
                matches = starts(host, wanted);
            else if (key == "hostSuffix")
                matches = ends(host, wanted);
            else if (key == "pathContains")
                matches = path.find(wanted) != std::string::npos;
            else if (key == "pathEquals")
                matches = path == wanted;
            else if (key == "pathPrefix")
                matches = starts(path, wanted);
            else if (key == "pathSuffix")
                matches = ends(path, wanted);
            else if (key == "queryContains")
                matches = query.find(wanted) != std::string::npos;
            else if (key == "queryEquals")
                matches = query == wanted;
            else if (key == "queryPrefix")
                matches = starts(query, wanted);
            else if (key == "querySuffix")
                matches = ends(query, wanted);
            else if (key == "urlContains")
                matches = bare.find(wanted) != std::string::npos;
            else if (key == "urlEquals")
                matches = bare == wanted;
            else if (key == "urlPrefix")
                matches = starts(bare, wanted);
            else if (key == "urlSuffix")
                matches = ends(bare, wanted);
            else if (key == "urlMatches")
                matches = regexMatches(wanted, bare);
            else if (key == "originAndPathMatches")
                matches = regexMatches(wanted, origin + path);
        } else if (key == "schemes") {
            // The scheme is wrapped as JSON because the entries are JSON strings; one equal entry
            // is enough.
            matches = std::find(value.begin(), value.end(), json(url.scheme())) != value.end();
        } else if (key == "ports") {
            int port = url.port().value_or(url.scheme() == "https" ? 443 : url.scheme() == "http" ? 80 : 0);
            matches = std::any_of(value.begin(), value.end(), [&](const json& entry) {
                return entry.is_array() ? port >= entry[0].get<int>() && port <= entry[1].get<int>() : entry.get<int>() == port;
            });
        }
        if (!matches)
            return false;
    }
    return true;
}

// Checks a rule the extension gave and answers its error, naming the field.
std::optional<std::string> ruleError(const json& rule)
{
    // The first problem found is returned and nullopt means the rule is well formed. The same
    // check runs on rules handed over by the extension and on those read from disk, and the
    // matching code relies on it: it indexes "conditions", "actions" and "instanceType" and
    // converts their values without testing types again.
    const std::string api = "Error in invocation of declarativeContent.onPageChanged.addRules: ";
    auto wrong = [&](const std::string& field, const std::string& wanted) { return api + "'" + field + "' must be " + wanted + "."; };
    if (!rule.is_object())
        return wrong("rules", "an array of rules");
    // The id, the priority and the tags may be left out or null here; addRules fills them in
    // afterwards.
    if (!member(rule, "id").is_null() && !member(rule, "id").is_string())
        return wrong("id", "a string");
    if (!member(rule, "priority").is_null() && !member(rule, "priority").is_number_integer())
        return wrong("priority", "an integer");
    if (!member(rule, "tags").is_null()) {
        const json& tags = member(rule, "tags");
        if (!tags.is_array() || !std::all_of(tags.begin(), tags.end(), [](const json& tag) { return tag.is_string(); }))
            return wrong("tags", "an array of strings");
    }
    const json& conditions = member(rule, "conditions");
    if (!conditions.is_array() || conditions.empty())
        return wrong("conditions", "a non-empty array of declarativeContent.PageStateMatcher");
    for (const auto& condition : conditions) {
        // This comparison also turns away a condition that is not an object, before its items are
        // walked below.
        if (member(condition, "instanceType") != "declarativeContent.PageStateMatcher")
            return wrong("conditions", "a non-empty array of declarativeContent.PageStateMatcher");
        // Every key has to be known. One that was let through would be ignored by the matching,
        // and the rule would then apply to more pages than the extension asked for.
        for (const auto& [key, value] : condition.items()) {
            if (key == "instanceType")
                continue;
            if (key == "pageUrl") {
                if (!value.is_object())
                    return wrong("pageUrl", "an object");
                for (const auto& [filterKey, filterValue] : value.items()) {
                    std::string field = "pageUrl." + filterKey;
                    if (isStringFilterKey(filterKey)) {
                        if (!filterValue.is_string())
                            return wrong(field, "a string");
                        if ((filterKey == "urlMatches" || filterKey == "originAndPathMatches")) {
                            // The pattern is compiled only to learn whether it is valid and to
                            // pass GLib's message on to the extension. The compiled form is
                            // dropped, and regexMatches builds its own.
                            GError* error = nullptr;
                            GRegex* regex = g_regex_new(filterValue.get<std::string>().c_str(), G_REGEX_DEFAULT, G_REGEX_MATCH_DEFAULT, &error);
                            if (!regex) {
                                std::string message = error ? error->message : "invalid";
                                g_clear_error(&error);
                                return api + "'" + field + "' is not a valid regular expression: " + message;
                            }
                            g_regex_unref(regex);
                        }
                    } else if (filterKey == "schemes") {
                        if (!filterValue.is_array() || !std::all_of(filterValue.begin(), filterValue.end(), [](const json& entry) { return entry.is_string(); }))
                            return wrong(field, "an array of strings");
                    } else if (filterKey == "ports") {
                        // The value is read as 64 bits so that a huge number fails the range test
                        // instead of wrapping into a valid port. It also makes the later
                        // conversion to int in urlFilterMatches fit.
                        auto port = [](const json& entry) { return entry.is_number_integer() && entry.get<int64_t>() >= 0 && entry.get<int64_t>() <= 65535; };
                        // An entry is a single port or a pair of exactly two. The matching reads
                        // entry[0] and entry[1] directly, so a shorter array must not get through.
                        if (!filterValue.is_array() || !std::all_of(filterValue.begin(), filterValue.end(), [&](const json& entry) {
                                return port(entry) || (entry.is_array() && entry.size() == 2 && port(entry[0]) && port(entry[1]));
                            }))
                            return wrong(field, "an array of ports or port ranges");
                    } else {
                        return api + "'" + field + "' is not a known URL filter.";
                    }
                }
            } else if (key == "css") {
                if (!value.is_array() || !std::all_of(value.begin(), value.end(), [](const json& entry) { return entry.is_string(); }))
                    return wrong("css", "an array of strings");
            } else if (key == "isBookmarked") {
                if (!value.is_boolean())
                    return wrong("isBookmarked", "a boolean");
                if (value.get<bool>())
                    return std::string("Property 'isBookmarked' requires 'bookmarks' permission.");
            } else {
                return api + "'" + key + "' is not a property of declarativeContent.PageStateMatcher.";
            }
        }
    }
    const json& actions = member(rule, "actions");
    if (!actions.is_array() || actions.empty())
        return wrong("actions", "a non-empty array of declarativeContent actions");
    for (const auto& action : actions) {
        // An action whose type is missing or is not a string gets an empty type, fits none of the
        // cases below and falls to the error at the end of the loop.
        std::string type = member(action, "instanceType").is_string() ? member(action, "instanceType").get<std::string>() : std::string();
        if (type == "declarativeContent.ShowAction" || type == "declarativeContent.ShowPageAction")
            continue;
        if (type == "declarativeContent.SetIcon") {
            const json& image = member(action, "imageData");
            const json& path = member(action, "path");
            // Only the shape is looked at here. Whether the pixels or the file make a usable icon
            // is found out when the rule matches, and an icon that fails then is passed over.
            if (image.is_null() && path.is_null())
                return std::string("Either the path or imageData property must be specified.");
            if (!path.is_null() && !path.is_string() && !path.is_object())
                return wrong("path", "a string or an object");
            if (!image.is_null() && !image.is_object())
                return wrong("imageData", "an ImageData or an object of ImageData");
            continue;
        }
        if (type == "declarativeContent.RequestContentScript") {
            // Both lists may be absent, but each entry has to be a string because
            // injectRequestedScript converts them without asking.
            for (const char* key : { "css", "js" }) {
                const json& files = member(action, key);
                if (!files.is_null() && (!files.is_array() || !std::all_of(files.begin(), files.end(), [](const json& entry) { return entry.is_string(); })))
                    return wrong(key, "an array of strings");
            }
            for (const char* key : { "allFrames", "matchAboutBlank" }) {
                if (!member(action, key).is_null() && !member(action, key).is_boolean())
                    return wrong(key, "a boolean");
            }
            continue;
        }
        return wrong("actions", "a non-empty array of declarativeContent actions");
    }
    return std::nullopt;
}

// The pixels of one ImageData ({width, height, data: [r, g, b, a, …]}) as a
// PNG, or none when they are not a whole image of a sensible size.
std::optional<std::string> encodeImageData(const json& image)
{
    const json& width = member(image, "width");
    const json& height = member(image, "height");
    const json& data = member(image, "data");
    // The types are tested first because get<int64_t> throws on a value that is not a number.
    if (!width.is_number_integer() || !height.is_number_integer() || !data.is_array())
        return std::nullopt;
    int64_t columns = width.get<int64_t>();
    int64_t rows = height.get<int64_t>();
    // Both sides are bounded before they are multiplied, so the product cannot overflow. Four
    // values are needed for each pixel: a 16 by 16 icon must bring exactly 1024, and the largest
    // allowed 262144.
    if (columns <= 0 || rows <= 0 || columns > maximumIconSide || rows > maximumIconSide || static_cast<int64_t>(data.size()) != columns * rows * 4)
        return std::nullopt;
    // The pixbuf made below points into this vector and does not copy it, so the vector must stay
    // alive and unchanged until the pixbuf is released.
    std::vector<guchar> pixels;
    pixels.reserve(data.size());
    for (const auto& value : data) {
        if (!value.is_number_integer())
            return std::nullopt;
        // Values outside a byte are pulled to the nearest end, 300 to 255 and -5 to 0, where a
        // plain cast would wrap them around.
        pixels.push_back(static_cast<guchar>(std::clamp<int64_t>(value.get<int64_t>(), 0, 255)));
    }
    // Eight bits per sample with alpha, and rows that follow each other without padding: 16
    // columns make a stride of 64 bytes. No destroy function is given, since the vector owns the
    // memory.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(columns), static_cast<int>(rows),
        static_cast<int>(columns * 4), nullptr, nullptr);
    gchar* buffer = nullptr;
    gsize size = 0;
    bool saved = pixbuf && gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
    if (pixbuf)
        g_object_unref(pixbuf);
    if (!saved)
        return std::nullopt;
    // The size is passed because PNG data contains zero bytes, at which a plain C string would
    // stop. The buffer was allocated by GdkPixbuf and has to be given back with g_free once
    // copied.
    std::string bytes(buffer, size);
    g_free(buffer);
    return bytes;
}

}

// Sets the action's default state and reads the stored rules back. No page is checked here; that
// is left to checkContentRules.
void ExtensionRuntime::loadContentRules(Loaded& loaded)
{
    // This runs before the permission test so that every extension gets a default: off for version
    // 3 with the permission, on for all others.
    loaded.actionEnabled = !(loaded.manifest.manifestVersion >= 3 && loaded.grants->hasPermission("declarativeContent"));
    if (!loaded.grants->hasPermission("declarativeContent"))
        return;
    auto stored = readStoredJSON(joinPath(loaded.dataFolder, contentRulesFile), json::value_t::array);
    if (!stored)
        return;
    // The file may hold anything by the time it is read, so each rule goes through ruleError
    // again. An id is required as well, which ruleError leaves optional, because later code reads
    // rule["id"] as a string. Rules that fail are dropped one by one and the rest are kept.
    for (const auto& rule : *stored) {
        if (!ruleError(rule) && member(rule, "id").is_string() && loaded.contentRules.size() < maximumContentRules)
            loaded.contentRules.push_back(rule);
    }
}

void ExtensionRuntime::saveContentRules(const Loaded& loaded)
{
    writeStoredJSON(loaded.dataFolder, contentRulesFile, loaded.contentRules);
}

// Three answers in order of strength: a matching ShowAction rule turns the action on in this tab,
// even if it was switched off there; then comes the state set for this tab; then the extension's
// default. An unknown extension counts as off.
bool ExtensionRuntime::actionEnabledIn(const std::string& id, const BrowserTab& tab) const
{
    Loaded* loaded = find(id);
    if (!loaded)
        return false;
    if (loaded->contentPages.count(tab.id) && loaded->contentPages.at(tab.id).showAction)
        return true;
    if (auto set = loaded->actionTabs.find(tab.id); set != loaded->actionTabs.end())
        return set->second;
    return loaded->actionEnabled;
}

// Rebuilds the whole set of extensions whose action is off, judged by the tab in front. With no
// such tab, only each extension's default counts.
void ExtensionRuntime::publishActionStates()
{
    auto active = tabSync().activeTab();
    std::set<std::string> off;
    for (const auto& [id, loaded] : m_loaded) {
        if (active ? !actionEnabledIn(id, *active) : !loaded->actionEnabled)
            off.insert(id);
    }
    extensions().actionsOff.set(std::move(off));
}

// Checks one tab for every extension that holds the permission. One without rules is still visited
// if it has state left for the tab, because only a check can take that state back.
void ExtensionRuntime::checkContentRules(const std::shared_ptr<BrowserTab>& tab)
{
    if (!tab)
        return;
    for (auto& [id, loaded] : m_loaded) {
        if (loaded->grants->hasPermission("declarativeContent") && (!loaded->contentRules.empty() || loaded->contentPages.count(tab->id)))
            checkContentRules(*loaded, tab);
    }
}

// Works in two steps: the address is compared at once, and the page is asked only if a condition
// that passed names selectors. In that case the result is applied later, from the callback, so the
// tab's state may still be the old one when this returns.
void ExtensionRuntime::checkContentRules(Loaded& loaded, const std::shared_ptr<BrowserTab>& tab)
{
    const auto& url = tab->url.get();
    auto* controller = dynamic_cast<WebTabController*>(tab->controller.get());
    if (!url || !controller || !tabSync().isPresented(*tab) || loaded.contentRules.empty()) {
        // Applying an empty list is how a tab loses what earlier rules gave it: the action shown
        // by a rule and its icon are withdrawn.
        applyContentRules(loaded, tab, {}, std::string());
        return;
    }
    // The rules whose address part matches; their selectors are looked up
    // in the page.
    std::vector<const json*> candidates;
    // Selectors of all the conditions that passed are gathered into one list, so a single script
    // answers for every rule.
    std::vector<std::string> selectors;
    for (const auto& rule : loaded.contentRules) {
        for (const auto& condition : rule["conditions"]) {
            if (condition.contains("pageUrl") && !urlFilterMatches(condition["pageUrl"], *url))
                continue;
            // Only whether this list is empty matters below. A condition without "pageUrl" passes
            // for any address, and a missing "css" is null, which iterates as empty.
            candidates.push_back(&condition);
            for (const auto& selector : member(condition, "css"))
                selectors.push_back(selector.get<std::string>());
        }
    }
    std::string address = url->absoluteString();
    // Finds the rules that match, given the selectors present in the page. It takes the extension
    // as a parameter instead of capturing it because the callback runs later, with the extension
    // looked up again and perhaps with other rules.
    auto matching = [address](Loaded& loaded, const Url& url, const std::set<std::string>& present) {
        std::vector<json> matched;
        for (const auto& rule : loaded.contentRules) {
            for (const auto& condition : rule["conditions"]) {
                if (condition.contains("pageUrl") && !urlFilterMatches(condition["pageUrl"], url))
                    continue;
                const json& css = member(condition, "css");
                // Every selector of a condition must be present, and a condition with none passes
                // on its address alone.
                if (!std::all_of(css.begin(), css.end(), [&](const json& selector) { return present.count(selector.get<std::string>()); }))
                    continue;
                matched.push_back(rule);
                // The conditions of a rule are alternatives. Stopping at the first that holds
                // keeps the rule from being listed twice and its scripts from being added twice.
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
        // With no selector to look up, the page need not run anything and the rules apply at once.
        applyContentRules(loaded, tab, matching(loaded, *url, {}), address);
        return;
    }
    // querySelector throws on a selector it cannot parse, so each has its own try: a bad one
    // counts as absent without hiding the others. The list returns as a JSON string, which the
    // callback parses.
    std::string script = "(() => { const found = []; for (const selector of " + jsLiteral(selectors)
        + ") { try { if (document.querySelector(selector)) found.push(selector); } catch (error) {} } return JSON.stringify(found); })()";
    // By the time the page answers, the runtime, the extension or the tab may be gone. The
    // callback therefore holds weak pointers and the extension's host, never a reference to
    // loaded.
    std::weak_ptr<ExtensionRuntime*> alive = m_alive;
    std::string host = loaded.host;
    std::weak_ptr<BrowserTab> weakTab = tab;
    Url checked = *url;
    evaluate(controller->webView().webView(), script, loaded.world.c_str(), [alive, host, weakTab, checked, address, matching](std::optional<json> result) {
        auto runtime = alive.lock();
        Loaded* loaded = runtime ? (*runtime)->findByHost(host) : nullptr;
        auto tab = weakTab.lock();
        // The tab may have moved to another address while the script ran; what was found in the
        // old page must not decide for the new one.
        if (!loaded || !tab || !tab->url.get() || tab->url.get()->absoluteString() != address)
            return;
        std::set<std::string> present;
        // Parsing without exceptions gives a discarded value on bad text, which is not an array. A
        // failed lookup thus counts as no selector found, and rules that need none still match.
        json list = result && result->is_string() ? json::parse(result->get<std::string>(), nullptr, false) : json();
        if (list.is_array()) {
            for (const auto& entry : list) {
                if (entry.is_string())
                    present.insert(entry.get<std::string>());
            }
        }
        (*runtime)->applyContentRules(*loaded, tab, matching(*loaded, checked, present), address);
    });
}

// Builds the tab's new state from the matched rules, compares it with the previous one and
// announces only what changed. The state starts out blank, so whatever no rule asks for any more
// disappears by itself.
void ExtensionRuntime::applyContentRules(Loaded& loaded, const std::shared_ptr<BrowserTab>& tab, const std::vector<json>& matched, const std::string& address)
{
    ContentPageState state;
    std::optional<int> iconPriority;
    std::vector<json> scripts;
    for (const auto& rule : matched) {
        int priority = member(rule, "priority").is_number_integer() ? rule["priority"].get<int>() : 100;
        for (const auto& action : rule["actions"]) {
            std::string type = action["instanceType"].get<std::string>();
            if (type == "declarativeContent.ShowAction" || type == "declarativeContent.ShowPageAction")
                state.showAction = true;
            else if (type == "declarativeContent.SetIcon" && (!iconPriority || priority > *iconPriority)) {
                // The priority is recorded only once an icon was really obtained, so a broken one
                // leaves the place to a lower rule. On a tie the earlier rule wins: with
                // priorities 100, 200 and 200, the first 200 gives the icon.
                if (auto icon = contentRuleIcon(loaded, action)) {
                    state.icon = std::move(icon);
                    iconPriority = priority;
                }
            } else if (type == "declarativeContent.RequestContentScript")
                scripts.push_back(action);
        }
    }
    // The old values are copied out before the entry is overwritten or erased below. The address
    // last given scripts is carried into the new state, so checking the same address again does
    // not add them a second time.
    auto previous = loaded.contentPages.find(tab->id);
    bool wasShown = previous != loaded.contentPages.end() && previous->second.showAction;
    std::optional<std::string> oldIcon = previous != loaded.contentPages.end() ? previous->second.icon : std::nullopt;
    state.injectedAddress = previous != loaded.contentPages.end() ? previous->second.injectedAddress : std::string();
    // Scripts go into a page once.
    if (!scripts.empty() && state.injectedAddress != address && mayScriptTab(loaded, *tab)) {
        // The address is noted only when the extension may script the tab. If it may not, nothing
        // is noted, and a later check can still add the scripts.
        state.injectedAddress = address;
        for (const auto& action : scripts)
            injectRequestedScript(loaded, tab, action);
    }
    // An entry with nothing to remember is removed, which also lets checkContentRules skip the tab
    // once the extension has no rules left.
    if (!state.showAction && !state.icon && state.injectedAddress.empty()) {
        if (previous != loaded.contentPages.end())
            loaded.contentPages.erase(previous);
    } else {
        loaded.contentPages[tab->id] = state;
    }
    if (wasShown != state.showAction)
        m_actionChanged.emit(loaded.record.id);
    if (oldIcon != state.icon)
        showContentIcon(loaded);
}

// Gives the bytes of the icon a SetIcon action asks for, or nothing when it cannot be made. Pixels
// come before the path, and the path is not tried when the pixels turn out to be unusable.
std::optional<std::string> ExtensionRuntime::contentRuleIcon(Loaded& loaded, const json& action)
{
    const json& image = member(action, "imageData");
    if (image.is_object()) {
        // One ImageData, or several by size (the one nearest 32 pixels).
        if (image.contains("width"))
            return encodeImageData(image);
        const json* nearest = nullptr;
        int best = 0;
        // The keys are sizes written as text. With "19" and "38" the distances to 32 are 13 and 6,
        // so 38 is taken; with "16" and "48" both are 16 and the first stays. A key that is not a
        // number counts as 0.
        for (const auto& [size, entry] : image.items()) {
            int side = std::atoi(size.c_str());
            if (!nearest || std::abs(side - 32) < std::abs(best - 32)) {
                nearest = &entry;
                best = side;
            }
        }
        return nearest ? encodeImageData(*nearest) : std::nullopt;
    }
    return iconFile(loaded, member(action, "path")).bytes;
}

// The icon a rule set for the tab in front, else the extension's own.
void ExtensionRuntime::showContentIcon(Loaded& loaded)
{
    // Icons are kept per tab but shown once per extension, so only the tab in front decides. A
    // change in a tab behind leaves the shown icon alone.
    auto active = tabSync().activeTab();
    std::optional<std::string> icon;
    if (active) {
        auto page = loaded.contentPages.find(active->id);
        if (page != loaded.contentPages.end())
            icon = page->second.icon;
    }
    // Skips the work when the shown icon is already right, including when neither has a rule's
    // icon.
    if (icon == loaded.shownContentIcon)
        return;
    loaded.shownContentIcon = icon;
    if (!icon) {
        // No rule sets an icon any more, so the extension's own is read again to replace the one a
        // rule had put in the store.
        readIcon(loaded);
        return;
    }
    ExtensionStore& store = extensions();
    auto icons = store.icons.get();
    icons[loaded.record.id] = *icon;
    store.icons.set(std::move(icons));
}

// Joins the action's style sheets and scripts into one piece of code and runs it in the tab,
// styles first. A file that does not resolve inside the extension or cannot be read is skipped,
// and the others still go in.
void ExtensionRuntime::injectRequestedScript(Loaded& loaded, const std::shared_ptr<BrowserTab>& tab, const json& action)
{
    std::string sheet;
    for (const auto& file : member(action, "css")) {
        auto resolved = resolveExtensionResource(loaded.record.folder, file.get<std::string>());
        if (auto text = resolved ? readRegularFile(*resolved, maximumInjectedFileBytes) : std::nullopt)
            sheet += *text + "\n";
    }
    std::string code;
    if (!sheet.empty()) {
        // The joined sheets are set as the text of a style element, in a function of their own so
        // that its variable stays out of the scripts that follow. The root element serves when the
        // page has no head yet.
        code += "(() => { const style = document.createElement('style'); style.textContent = " + jsLiteral(sheet)
            + "; (document.head || document.documentElement).appendChild(style); })();\n";
    }
    for (const auto& file : member(action, "js")) {
        auto resolved = resolveExtensionResource(loaded.record.folder, file.get<std::string>());
        if (auto text = resolved ? readRegularFile(*resolved, maximumInjectedFileBytes) : std::nullopt)
            code += *text + "\n;\n";
    }
    if (code.empty())
        return;
    // Ending on "undefined" keeps the value of the extension's last statement from becoming the
    // script's result, which the empty callback ignores anyway.
    runScript(loaded, tab, code + "undefined", false, false, [](Expected<json>) { });
}

// Answers the three rule functions. Adding and removing save the list, reply and then go on to the
// new check at the end; reading and every error return before it.
void ExtensionRuntime::callContentRules(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    if (!loaded.grants->hasPermission("declarativeContent"))
        return reply(failure("The \"declarativeContent\" permission is required."));
    auto& rules = loaded.contentRules;
    // Reads the optional list of ids. No list gives an empty optional, meaning all the rules,
    // whereas an empty list gives an empty set, meaning none of them.
    auto wanted = [&](const json& ids, const std::string& function) -> Expected<std::optional<std::set<std::string>>> {
        if (ids.is_null())
            return std::optional<std::set<std::string>>();
        if (!ids.is_array() || !std::all_of(ids.begin(), ids.end(), [](const json& id) { return id.is_string(); }))
            return extensionCall::wrongType("declarativeContent.onPageChanged." + function, "ruleIdentifiers", "an array of strings");
        std::set<std::string> set;
        for (const auto& id : ids)
            set.insert(id.get<std::string>());
        return std::optional<std::set<std::string>>(std::move(set));
    };

    if (api == "declarativeContent.addRules") {
        const json& given = argument(arguments, 0);
        if (!given.is_array())
            return reply(extensionCall::wrongType("declarativeContent.onPageChanged.addRules", "rules", "an array of rules"));
        // New rules are collected apart and join the list only after all of them passed, so one
        // bad rule leaves the stored ones untouched.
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
                // The counter may land on an id already taken by a stored rule or one from this
                // batch, so it moves on until one is free: with "_3_" in use, 3 is passed over and
                // "_4_" is given.
                do
                    id = "_" + std::to_string(loaded.nextContentRule++) + "_";
                while (ids.count(id));
                rule["id"] = id;
            }
            if (ids.count(rule["id"].get<std::string>()))
                return reply(failure("Duplicate rule ID: " + rule["id"].get<std::string>()));
            // Recording the id at once also catches two rules of the same call that share one.
            ids.insert(rule["id"].get<std::string>());
            if (!rule.contains("priority") || rule["priority"].is_null())
                rule["priority"] = 100;
            if (!rule.contains("tags") || rule["tags"].is_null())
                rule["tags"] = json::array();
            added.push_back(std::move(rule));
        }
        // The batch is refused as a whole: with 998 rules kept, adding 3 would make 1001 and none
        // is taken.
        if (rules.size() + added.size() > maximumContentRules)
            return reply(failure("This extension has too many declarativeContent rules."));
        // The rules are copied, not moved, because the reply returns them with the ids and
        // defaults filled in.
        rules.insert(rules.end(), added.begin(), added.end());
        saveContentRules(loaded);
        reply(json(added));
    } else if (api == "declarativeContent.removeRules") {
        auto ids = wanted(argument(arguments, 0), "removeRules");
        if (!ids)
            return reply(ids.error());
        // The outer value is known to hold a result here; the inner one is empty when no ids were
        // given, and then every rule goes. Ids that match no rule are ignored.
        std::erase_if(rules, [&](const json& rule) { return !*ids || (*ids)->count(rule["id"].get<std::string>()); });
        saveContentRules(loaded);
        reply(json());
    } else if (api == "declarativeContent.getRules") {
        auto ids = wanted(argument(arguments, 0), "getRules");
        if (!ids)
            return reply(ids.error());
        json list = json::array();
        for (const auto& rule : rules) {
            if (!*ids || (*ids)->count(rule["id"].get<std::string>()))
                list.push_back(rule);
        }
        return reply(list);
    } else {
        return reply(failure("chrome." + api + " is not supported by this browser."));
    }
    // Every presented tab is checked again under the new rules.
    for (const auto& tab : tabSync().presentedTabs())
        checkContentRules(loaded, tab);
}

}
