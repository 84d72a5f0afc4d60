// chrome.history, chrome.topSites and chrome.sessions over the browser's own
// stores: the visit history (one entry per visit, never of a private or
// ghost tab, which record none) and the Logbook of closed tabs, reopened as
// the browser's own reopen command does. The history keeps no typed count
// nor how a page was reached: typedCount is 0 and every visit a "link".
#include "extensions/ExtensionRuntime.h"

#include "browser/BrowserStore.h"
#include "browser/BrowserTab.h"
#include "extensions/ExtensionRuntimeParts.h"
#include "library/HistoryStore.h"
#include "library/LogbookStore.h"
#include "platform/TextSearch.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::argument;
using extensionCall::failure;
using extensionCall::member;
using extensionCall::wrongType;

// Used when a search gives no maxResults; an explicit 0 lifts the limit instead.
constexpr size_t defaultSearchResults = 100;
constexpr size_t maximumTopSites = 20;
// Both the default and the highest maxResults for closed tabs. The error text in callSessions
// spells the number out, so the two must change together.
constexpr int maximumSessionResults = 25;

double milliseconds(Date date)
{
    return std::chrono::duration<double, std::milli>(date.time_since_epoch()).count();
}

// The value must already be in range, as the cast to whole ticks does not check for overflow;
// timeField does that for values from extensions.
Date dateFromMilliseconds(double value)
{
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double, std::milli>(value)));
}

// What the history holds of one address.
struct Page {
    // Both pointers lead into the list given to pagesOf and own nothing, so a page must not be
    // used after that list changes.
    const HistoryEntry* newest { nullptr };
    const HistoryEntry* oldest { nullptr };
    size_t visits { 0 };
};

// The pages of the history by address, with the addresses newest first.
struct Pages {
    std::unordered_map<std::string, Page> byAddress;
    std::vector<std::string> order;
};

// Groups the visits in one pass and relies on the list running newest first. For visits A, B, A
// the order is A, B; A has two visits, its newest being the first entry and its oldest the last.
Pages pagesOf(const std::vector<HistoryEntry>& list)
{
    Pages pages;
    for (const auto& entry : list) {
        const std::string& address = entry.url.absoluteString();
        // Adds an empty page only for an address not met before; `added` therefore marks that
        // page's newest visit.
        auto [found, added] = pages.byAddress.try_emplace(address);
        Page& page = found->second;
        if (added) {
            page.newest = &entry;
            pages.order.push_back(address);
        }
        // The list runs newest first.
        page.oldest = &entry;
        ++page.visits;
    }
    return pages;
}

// A page's id stays the same while its first kept visit does.
json historyItem(const Page& page)
{
    // Needs a page filled by pagesOf, where both pointers are set. If the oldest visit is removed,
    // the id becomes that of the next oldest one kept.
    return {
        { "id", page.oldest->id.text() },
        { "url", page.newest->url.absoluteString() },
        { "title", page.newest->title },
        { "lastVisitTime", milliseconds(page.newest->date) },
        { "visitCount", page.visits },
        { "typedCount", 0 },
    };
}

// A time an extension gave, in milliseconds since 1970.
Expected<std::optional<Date>> timeField(const json& details, const char* key, const std::string& api)
{
    const json& value = member(details, key);
    // Null is no error but an empty time, and each caller decides what that means: a search starts
    // a day back, addUrl takes the present, and deleteRange refuses.
    if (value.is_null())
        return std::optional<Date>();
    // The bound keeps the later conversion from overflowing: 1e15 milliseconds are 1e18
    // nanoseconds, still below the roughly 9.2e18 that a signed 64-bit count holds.
    if (!value.is_number() || !std::isfinite(value.get<double>()) || std::abs(value.get<double>()) > 1e15)
        return wrongType(api, key, "a number");
    return std::optional<Date>(dateFromMilliseconds(value.get<double>()));
}

// Gives the parsed address, or an error that callers pass straight to the reply: one for a value
// that is not a string, another for a string that does not parse.
Expected<Url> urlField(const json& details, const std::string& api)
{
    const json& value = member(details, "url");
    if (!value.is_string())
        return wrongType(api, "url", "a string");
    auto url = Url::parse(value.get<std::string>());
    if (!url)
        return failure("Url is invalid.");
    return *url;
}

// Splits the folded text at spaces, tabs and newlines. Empty or blank text gives no words, which
// the search takes as matching every page.
std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> list;
    std::string folded = lowercasedForSearch(text);
    size_t start = 0;
    while (start < folded.size()) {
        size_t end = folded.find_first_of(" \t\n", start);
        if (end == std::string::npos)
            end = folded.size();
        // Two separators in a row enclose nothing and are skipped. In "foo  bar" the words are cut
        // at 0 to 3 and 5 to 8, and the empty stretch at 4 is dropped.
        if (end > start)
            list.push_back(folded.substr(start, end - start));
        start = end + 1;
    }
    return list;
}

}

// The shared store serves only when no provider was set. A provider may itself return null, so
// callers must check the result.
LogbookStore* ExtensionRuntime::logbook() const
{
    return m_dependencies.logbook ? m_dependencies.logbook() : &LogbookStore::shared();
}

// Can be called again and again: it connects only what is not connected yet. The history and
// session calls run it first, so the handlers are in place before such a call changes a store.
void ExtensionRuntime::watchVisits()
{
    if (!m_libraryWatch)
        m_libraryWatch = std::make_unique<LibraryWatch>();
    LibraryWatch& watch = *m_libraryWatch;
    // The removal handler is connected together with the visit handler, so this one test stands
    // for both.
    if (!watch.visits.connected()) {
        auto& history = HistoryStore::shared();
        watch.visits = history.visitRecorded().connect([this](const HistoryEntry& entry) {
            guarded("a recorded visit", [&] { visitRecorded(entry); });
        });
        watch.removals = history.visitsRemoved().connect([this](const std::vector<HistoryEntry>& removed) {
            guarded("removed visits", [&] { visitsRemoved(removed); });
        });
    }
    // The Logbook is reached only for an extension that may see it.
    if (holdersOf("sessions").empty())
        return;
    LogbookStore* logbook = this->logbook();
    // The provider may return another store than last time, so the old connection is dropped
    // before the new store is followed. With no store nothing is connected, and the next call
    // tries again.
    if (logbook != watch.logbook || !watch.closedTabs.connected()) {
        watch.closedTabs.disconnect();
        watch.logbook = logbook;
        if (logbook) {
            watch.closedTabs = logbook->entries.changed().connect([this] {
                guarded("closed tabs", [&] { dispatchToHolders("sessions", "sessions.onChanged", json::array()); });
            });
        }
    }
}

// Tells the holders of "history" about the whole page, not the single visit, so it looks the
// address up in the store's list. It counts on the entry being in that list already and sends
// nothing if the address is not found.
void ExtensionRuntime::visitRecorded(const HistoryEntry& entry)
{
    // Checked first because grouping walks the entire history, which would be wasted on each visit
    // when nobody listens.
    if (holdersOf("history").empty())
        return;
    Pages pages = pagesOf(HistoryStore::shared().entries.get());
    auto found = pages.byAddress.find(entry.url.absoluteString());
    if (found == pages.byAddress.end())
        return;
    json item = historyItem(found->second);
    dispatchToHolders("history", "history.onVisited", json::array({ item }));
}

// Runs on the list as it stands after the removal. If one of two visits to A and the only visit to
// B were removed, only B is reported; if every removed address still has a visit, no event is
// sent.
void ExtensionRuntime::visitsRemoved(const std::vector<HistoryEntry>& removed)
{
    const auto& list = HistoryStore::shared().entries.get();
    json details;
    // An empty history is reported as wholly cleared, however it became empty, and the separate
    // addresses are not listed.
    if (list.empty()) {
        details = { { "allHistory", true }, { "urls", json::array() } };
    } else {
        // Only addresses left without any visit are gone from the history.
        Pages left = pagesOf(list);
        json urls = json::array();
        std::set<std::string> listed;
        for (const auto& entry : removed) {
            const std::string& address = entry.url.absoluteString();
            // Several removed visits may share an address; the set lets it into the event once.
            if (!left.byAddress.count(address) && listed.insert(address).second)
                urls.push_back(address);
        }
        if (urls.empty())
            return;
        details = { { "allHistory", false }, { "urls", urls } };
    }
    dispatchToHolders("history", "history.onVisitRemoved", json::array({ details }));
}

// Answers each call exactly once, on success or failure. The permission comes first, then the form
// of the arguments, and a store is changed only when all checks have passed.
void ExtensionRuntime::callHistory(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    if (!loaded.grants->hasPermission("history"))
        return reply(failure("The \"history\" permission is required."));
    watchVisits();
    HistoryStore& history = HistoryStore::shared();

    // Handled before the details are checked, since this call takes none.
    if (api == "history.deleteAll") {
        history.clear();
        return reply(json());
    }
    const json& details = argument(arguments, 0);
    if (!details.is_object())
        return reply(failure("Error in invocation of " + api + ": the details must be an object."));

    if (api == "history.search") {
        const json& text = member(details, "text");
        if (!text.is_string())
            return reply(wrongType(api, "text", "a string"));
        auto start = timeField(details, "startTime", api);
        if (!start)
            return reply(start.error());
        auto end = timeField(details, "endTime", api);
        if (!end)
            return reply(end.error());
        const json& limitValue = member(details, "maxResults");
        size_t limit = defaultSearchResults;
        if (!limitValue.is_null()) {
            // Fractions and negative numbers are refused. Values above INT32_MAX are lowered to
            // it, so 5 stays 5 while 0 becomes the largest size_t.
            if (!limitValue.is_number_integer() || limitValue.get<int64_t>() < 0)
                return reply(wrongType(api, "maxResults", "a non-negative integer"));
            // Zero asks for every match.
            limit = limitValue.get<int64_t>() == 0 ? SIZE_MAX : static_cast<size_t>(std::min<int64_t>(limitValue.get<int64_t>(), INT32_MAX));
        }
        // Without a start, the last day.
        Date from = start->value_or(now() - std::chrono::hours(24));
        std::optional<Date> to = *end;
        std::vector<std::string> terms = words(text.get<std::string>());

        const auto& list = history.entries.get();
        Pages pages = pagesOf(list);
        json results = json::array();
        std::set<std::string> taken;
        // Newest visit first: each page once, ranked by its newest visit in
        // the span.
        for (const auto& entry : list) {
            if (results.size() >= limit)
                break;
            // The start belongs to the span and the end does not: a visit exactly at endTime is
            // left out.
            if (entry.date < from || (to && entry.date >= *to))
                continue;
            const std::string& address = entry.url.absoluteString();
            if (taken.count(address))
                continue;
            // The page is built from the whole history, not the span. A page visited on day 10 and
            // day 20 is found by a search ending on day 15, yet its lastVisitTime is day 20 and
            // its visitCount is 2.
            const Page& page = pages.byAddress.at(address);
            if (!terms.empty()) {
                std::string title = lowercasedForSearch(page.newest->title);
                std::string folded = lowercasedForSearch(address);
                // Each word must occur in the title or in the address, not necessarily all in the
                // same one: "news example" matches a page titled "News" at example.com.
                bool all = std::all_of(terms.begin(), terms.end(),
                    [&](const std::string& term) { return title.find(term) != std::string::npos || folded.find(term) != std::string::npos; });
                if (!all)
                    continue;
            }
            // Marked only once it has passed every test, so an older visit in the span can no
            // longer add the page again.
            taken.insert(address);
            results.push_back(historyItem(page));
        }
        return reply(results);
    }
    if (api == "history.getVisits") {
        auto url = urlField(details, api);
        if (!url)
            return reply(url.error());
        const auto& list = history.entries.get();
        Pages pages = pagesOf(list);
        json visits = json::array();
        auto found = pages.byAddress.find(url->absoluteString());
        // An address without visits is answered with an empty array, not an error.
        if (found == pages.byAddress.end())
            return reply(visits);
        // The same id that a search gives for the page. It comes from the oldest visit, so in the
        // first item of the answer id and visitId are equal.
        std::string pageID = found->second.oldest->id.text();
        // Oldest first.
        for (auto entry = list.rbegin(); entry != list.rend(); ++entry) {
            if (entry->url.absoluteString() != url->absoluteString())
                continue;
            visits.push_back({
                { "id", pageID },
                { "visitId", entry->id.text() },
                { "visitTime", milliseconds(entry->date) },
                { "referringVisitId", "0" },
                { "transition", "link" },
                { "isLocal", true },
            });
        }
        return reply(visits);
    }
    if (api == "history.addUrl") {
        auto url = urlField(details, api);
        if (!url)
            return reply(url.error());
        if (url->scheme() != "http" && url->scheme() != "https")
            return reply(failure("Only http and https addresses are kept in the history."));
        const json& titleValue = member(details, "title");
        if (!titleValue.is_null() && !titleValue.is_string())
            return reply(wrongType(api, "title", "a string"));
        // Only the type of the transition is checked; the value is not handed to the store.
        const json& transition = member(details, "transition");
        if (!transition.is_null() && !transition.is_string())
            return reply(wrongType(api, "transition", "a string"));
        auto when = timeField(details, "visitTime", api);
        if (!when)
            return reply(when.error());
        std::string title;
        // A title given as an empty string is taken as it is; only a missing one is looked up. The
        // first match is the newest visit, and an address not seen before ends up with an empty
        // title.
        if (titleValue.is_string()) {
            title = titleValue.get<std::string>();
        } else {
            // The page keeps the title it last had.
            for (const auto& entry : history.entries.get()) {
                if (entry.url.absoluteString() == url->absoluteString()) {
                    title = entry.title;
                    break;
                }
            }
        }
        if (!history.addVisit(*url, title, when->value_or(now())))
            return reply(failure("The visit is older than every visit the history keeps."));
        return reply(json());
    }
    if (api == "history.deleteUrl") {
        auto url = urlField(details, api);
        if (!url)
            return reply(url.error());
        history.removeURL(*url);
        return reply(json());
    }
    if (api == "history.deleteRange") {
        auto start = timeField(details, "startTime", api);
        if (!start)
            return reply(start.error());
        auto end = timeField(details, "endTime", api);
        if (!end)
            return reply(end.error());
        // timeField accepts a missing time, but a range needs both ends. These two checks also
        // make the double dereference below valid, once for the result and once for the time.
        if (!*start)
            return reply(wrongType(api, "startTime", "a number"));
        if (!*end)
            return reply(wrongType(api, "endTime", "a number"));
        history.removeRange(**start, **end);
        return reply(json());
    }
    reply(failure("chrome." + api + " is not supported by this browser."));
}

// Ranks the pages by visits over the whole history and gives at most twenty.
void ExtensionRuntime::callTopSites(const Caller& caller, const std::string& api, const json&, Reply reply)
{
    Loaded& loaded = *caller.extension;
    if (!loaded.grants->hasPermission("topSites"))
        return reply(failure("The \"topSites\" permission is required."));
    if (api != "topSites.get")
        return reply(failure("chrome." + api + " is not supported by this browser."));
    Pages pages = pagesOf(HistoryStore::shared().entries.get());
    // The most visited first; between equals the one visited last.
    std::vector<const Page*> ranked;
    // The pointers lead into `pages`, which must stay alive and unchanged until the reply is
    // built.
    for (const auto& address : pages.order)
        ranked.push_back(&pages.byAddress.at(address));
    // The stable sort keeps the newest-first order among equals: with A, B, C having 3, 5 and 3
    // visits, the result is B, A, C.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Page* a, const Page* b) { return a->visits > b->visits; });
    json sites = json::array();
    for (const Page* page : ranked) {
        if (sites.size() >= maximumTopSites)
            break;
        sites.push_back({ { "url", page->newest->url.absoluteString() }, { "title", page->newest->title } });
    }
    reply(sites);
}

// Lists closed tabs or reopens one; closedTab shapes the answer for both. The Logbook may be null,
// which counts as having no closed tabs.
void ExtensionRuntime::callSessions(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    if (!loaded.grants->hasPermission("sessions"))
        return reply(failure("The \"sessions\" permission is required."));
    watchVisits();
    if (api == "sessions.getDevices")
        return reply(json::array());
    LogbookStore* logbook = this->logbook();

    // A closed tab as Chrome gives it: its address and title only where the
    // extension may read them.
    auto closedTab = [&](const LogbookEntry& entry) {
        json tab = {
            { "sessionId", entry.id.text() },
            { "index", 0 },
            { "windowId", ZelthExtWindow::identifier },
            { "active", false },
            { "highlighted", false },
            { "pinned", false },
            { "selected", false },
            { "discarded", false },
            { "autoDiscardable", true },
            { "incognito", false },
            { "groupId", -1 },
        };
        // An entry may have no address, and then the title is held back too. With one, the "tabs"
        // permission or access to that site is enough.
        if (entry.url && (loaded.grants->hasPermission("tabs") || loaded.grants->allowsSite(*entry.url))) {
            tab["url"] = entry.url->absoluteString();
            tab["title"] = entry.title;
        }
        // Given in whole seconds, unlike the milliseconds of the history calls: 12999 milliseconds
        // become 12.
        return json { { "lastModified", std::floor(milliseconds(entry.closedAt) / 1000.0) }, { "tab", tab } };
    };

    if (api == "sessions.getRecentlyClosed") {
        const json& filter = argument(arguments, 0);
        if (!filter.is_null() && !filter.is_object())
            return reply(failure("Error in invocation of sessions.getRecentlyClosed: the filter must be an object."));
        const json& limitValue = member(filter, "maxResults");
        int limit = maximumSessionResults;
        if (!limitValue.is_null()) {
            // Here a larger number is refused instead of lowered, and 0 means no results, not all
            // of them.
            if (!limitValue.is_number_integer() || limitValue.get<int64_t>() < 0 || limitValue.get<int64_t>() > maximumSessionResults)
                return reply(wrongType(api, "maxResults", "an integer from 0 to 25"));
            limit = static_cast<int>(limitValue.get<int64_t>());
        }
        json sessions = json::array();
        if (logbook) {
            for (const auto& entry : logbook->entries.get()) {
                if (static_cast<int>(sessions.size()) >= limit)
                    break;
                sessions.push_back(closedTab(entry));
            }
        }
        return reply(sessions);
    }
    if (api == "sessions.restore") {
        const json& sessionID = argument(arguments, 0);
        if (!sessionID.is_null() && !sessionID.is_string())
            return reply(wrongType(api, "sessionId", "a string"));
        // Stands in for the list when there is no Logbook. Both branches below then answer with an
        // error, so `logbook` is not null once reopen is reached.
        const std::vector<LogbookEntry> none;
        const auto& entries = logbook ? logbook->entries.get() : none;
        const LogbookEntry* chosen = nullptr;
        if (sessionID.is_string()) {
            for (const auto& entry : entries) {
                if (entry.id.text() == sessionID.get<std::string>())
                    chosen = &entry;
            }
            if (!chosen)
                return reply(failure("Invalid session id: \"" + sessionID.get<std::string>() + "\"."));
        } else {
            if (entries.empty())
                return reply(failure("There are no recently closed sessions."));
            // Without an id the first entry is taken, the same one that getRecentlyClosed lists
            // first.
            chosen = &entries.front();
        }
        // A tab reopened now would be private, which extensions never touch.
        if (browser().privateMode.get())
            return reply(failure("Closed tabs cannot be restored while the browser is in private mode."));
        // Copied because the answer still needs the entry after reopen, which may change the list
        // that `chosen` points into.
        LogbookEntry entry = *chosen;
        logbook->reopen(entry, browser());
        // The active tab is taken to be the one just reopened. The sync has to come before
        // isPresented and extTab, which ask about that new tab.
        auto tab = browser().activeTab();
        tabSync().syncTabs();
        json session = closedTab(entry);
        session["lastModified"] = std::floor(milliseconds(now()) / 1000.0);
        // If the tab is not presented to extensions, the answer keeps the closed tab's
        // description, with only lastModified moved to the present.
        if (tab && tabSync().isPresented(*tab))
            session["tab"] = tabFor(loaded, tabSync().extTab(tab));
        return reply(session);
    }
    reply(failure("chrome." + api + " is not supported by this browser."));
}

}
