/*
 * Answers chrome.history from the shared HistoryStore and tells extensions of its changes. Each
 * function checks its arguments first and replies with the first error it finds, so a refused call
 * changes nothing. The store keeps single visits, newest first, while extensions are shown pages,
 * so searches and events group the visits by address with `pagesOf`. Functions that change the
 * history send no events themselves: those come from the store's signals, which are connected when
 * the first extension joins and disconnected in the destructor.
 */
#include "extensions/runtime/HistoryHandler.h"

#include "extensions/runtime/HandlerTerms.h"
#include "extensions/runtime/HistoryPages.h"
#include "library/HistoryStore.h"
#include "platform/TextSearch.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

using namespace handlerTerms;
using namespace historyPages;

// Used when a search gives no maxResults.
constexpr size_t defaultSearchResults = 100;

// The value stays a double, fractions of a millisecond included, until the cast to Date's own
// unit. Callers pass only what `timeField` has checked.
Date dateFromMilliseconds(double value)
{
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double, std::milli>(value)));
}

// A time an extension gave, in milliseconds since 1970.
Expected<std::optional<Date>> timeField(const json& details, const char* key, const std::string& api)
{
    // There are three outcomes: an error for a bad value, an empty optional for a missing one, and
    // a date. Callers have to tell the first two apart, since a missing time is allowed in some
    // functions.
    const json& value = member(details, key);
    if (value.is_null())
        return std::optional<Date>();
    // Infinite values, NaN and anything beyond 1e15 either way are refused. Zero and negative
    // numbers pass, as times up to 1970.
    if (!value.is_number() || !std::isfinite(value.get<double>()) || std::abs(value.get<double>()) > 1e15)
        return wrongType(api, key, "a number");
    return std::optional<Date>(dateFromMilliseconds(value.get<double>()));
}

// A "url" that isn't a string and a string that doesn't parse give different errors.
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

// The details every function but deleteAll is given.
std::optional<Error> detailsMissing(const ExtensionCall& call)
{
    // A returned value is the error to reply with; nothing means that the details can be read.
    if (!call.argument(0).is_object())
        return failure("Error in invocation of " + call.api + ": the details must be an object.");
    return std::nullopt;
}

// The page getVisits, addUrl and deleteUrl are given: the details object's
// "url", checked.
Expected<Url> pageAddress(const ExtensionCall& call)
{
    if (auto error = detailsMissing(call))
        return *error;
    return urlField(call.argument(0), call.api);
}

// Splits a search text into lowercase words at spaces, tabs and newlines. The folding is the one
// `search` applies to titles and addresses, which makes the plain substring comparison there work.
std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> list;
    std::string folded = lowercasedForSearch(text);
    size_t start = 0;
    while (start < folded.size()) {
        size_t end = folded.find_first_of(" \t\n", start);
        if (end == std::string::npos)
            end = folded.size();
        // Skips the empty piece between two separators. In "Foo  bar" the first word is 0 to 3,
        // the next piece starts and ends at 4 and is dropped, and "bar" is 5 to 8.
        if (end > start)
            list.push_back(folded.substr(start, end - start));
        start = end + 1;
    }
    return list;
}

}

// The connected lambdas hold `this`, and the shared store could still signal a change after the
// handler is gone.
HistoryHandler::~HistoryHandler()
{
    m_visits.disconnect();
    m_removals.disconnect();
}

std::vector<NamespaceHandler::Row> HistoryHandler::functions()
{
    return {
        row("history.deleteAll", this, &HistoryHandler::deleteAll),
        row("history.search", this, &HistoryHandler::search),
        row("history.getVisits", this, &HistoryHandler::getVisits),
        row("history.addUrl", this, &HistoryHandler::addUrl),
        row("history.deleteUrl", this, &HistoryHandler::deleteUrl),
        row("history.deleteRange", this, &HistoryHandler::deleteRange),
    };
}

std::optional<Error> HistoryHandler::admit(const ExtensionCall& call)
{
    if (!call.extension.grants->hasPermission("history"))
        return failure("The \"history\" permission is required.");
    return std::nullopt;
}

void HistoryHandler::extensionJoined(Loaded&)
{
    watchVisits();
}

void HistoryHandler::watchVisits()
{
    // Each extension that joins gets here, but one connection serves them all. A second would send
    // each event twice.
    if (m_visits.connected())
        return;
    auto& history = HistoryStore::shared();
    m_visits = history.visitRecorded().connect([this](const HistoryEntry& entry) {
        guarded("a recorded visit", [&] { visitRecorded(entry); });
    });
    m_removals = history.visitsRemoved().connect([this](const std::vector<HistoryEntry>& removed) {
        guarded("removed visits", [&] { visitsRemoved(removed); });
    });
}

void HistoryHandler::visitRecorded(const HistoryEntry& entry)
{
    // Spares grouping the whole history on each visit when no extension would receive the event.
    if (core().holdersOf("history").empty())
        return;
    Pages pages = pagesOf(HistoryStore::shared().entries.get());
    // The event describes the page as a whole, so it is built from the store's current list and
    // not from the one visit. Nothing is sent if the address is no longer there.
    auto found = pages.byAddress.find(entry.url.absoluteString());
    if (found == pages.byAddress.end())
        return;
    json item = historyItem(found->second);
    core().dispatchToHolders("history", "history.onVisited", json::array({ item }));
}

void HistoryHandler::visitsRemoved(const std::vector<HistoryEntry>& removed)
{
    const auto& list = HistoryStore::shared().entries.get();
    json details;
    // An empty history is reported as wholly removed, with no addresses listed, even if what
    // emptied it was the deletion of a single page.
    if (list.empty()) {
        details = { { "allHistory", true }, { "urls", json::array() } };
    } else {
        // Only addresses left without any visit are gone from the history.
        Pages left = pagesOf(list);
        json urls = json::array();
        std::set<std::string> listed;
        for (const auto& entry : removed) {
            const std::string& address = entry.url.absoluteString();
            // `insert` reports false for an address already listed, so each appears once. With
            // removed visits to a, a and b, and another visit to b remaining, only a is listed.
            if (!left.byAddress.count(address) && listed.insert(address).second)
                urls.push_back(address);
        }
        // Each removed visit belonged to a page that still has others, so no page has left the
        // history and no event is sent.
        if (urls.empty())
            return;
        details = { { "allHistory", false }, { "urls", urls } };
    }
    core().dispatchToHolders("history", "history.onVisitRemoved", json::array({ details }));
}

void HistoryHandler::deleteAll(const ExtensionCall&, Reply reply)
{
    HistoryStore::shared().clear();
    reply(json());
}

// Walks the visits from the newest and collects each matching page once, until the limit is
// reached. A text without words matches each page in the span.
void HistoryHandler::search(const ExtensionCall& call, Reply reply)
{
    if (auto error = detailsMissing(call))
        return reply(*error);
    const std::string& api = call.api;
    const json& details = call.argument(0);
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
        if (!limitValue.is_number_integer() || limitValue.get<int64_t>() < 0)
            return reply(wrongType(api, "maxResults", "a non-negative integer"));
        // Zero asks for every match.
        limit = limitValue.get<int64_t>() == 0 ? SIZE_MAX : static_cast<size_t>(std::min<int64_t>(limitValue.get<int64_t>(), INT32_MAX));
    }
    // Without a start, the last day.
    Date from = start->value_or(now() - std::chrono::hours(24));
    std::optional<Date> to = *end;
    std::vector<std::string> terms = words(text.get<std::string>());

    const auto& list = HistoryStore::shared().entries.get();
    Pages pages = pagesOf(list);
    json results = json::array();
    std::set<std::string> taken;
    // Newest visit first: each page once, ranked by its newest visit in
    // the span.
    for (const auto& entry : list) {
        if (results.size() >= limit)
            break;
        // The start belongs to the span and the end doesn't: from 1000 to 2000, a visit at 1000
        // counts and one at 2000 is left out.
        if (entry.date < from || (to && entry.date >= *to))
            continue;
        const std::string& address = entry.url.absoluteString();
        // Only pages already in the results are noted here. A page that failed the words is tested
        // again at its next visit with the same outcome, as the test reads the page and not the
        // visit.
        if (taken.count(address))
            continue;
        const Page& page = pages.byAddress.at(address);
        if (!terms.empty()) {
            // The title is that of the page's newest visit overall, even when that visit lies
            // outside the span and an older one brought the page here.
            std::string title = lowercasedForSearch(page.newest->title);
            std::string folded = lowercasedForSearch(address);
            // Each word must occur somewhere, but not all in the same place: for "news sport",
            // "news" may be in the title and "sport" in the address.
            bool all = std::all_of(terms.begin(), terms.end(),
                [&](const std::string& term) { return title.find(term) != std::string::npos || folded.find(term) != std::string::npos; });
            if (!all)
                continue;
        }
        taken.insert(address);
        results.push_back(historyItem(page));
    }
    reply(results);
}

void HistoryHandler::getVisits(const ExtensionCall& call, Reply reply)
{
    auto url = pageAddress(call);
    if (!url)
        return reply(url.error());
    const auto& list = HistoryStore::shared().entries.get();
    Pages pages = pagesOf(list);
    json visits = json::array();
    auto found = pages.byAddress.find(url->absoluteString());
    // An address without visits is no error and gives an empty list.
    if (found == pages.byAddress.end())
        return reply(visits);
    // All visits of a page share one page id, taken from the oldest visit the history still has,
    // while "visitId" is the visit's own.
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
    reply(visits);
}

// Records a visit to an http or https page. The checks all come before the store is touched.
void HistoryHandler::addUrl(const ExtensionCall& call, Reply reply)
{
    const std::string& api = call.api;
    const json& details = call.argument(0);
    HistoryStore& history = HistoryStore::shared();
    auto url = pageAddress(call);
    if (!url)
        return reply(url.error());
    if (url->scheme() != "http" && url->scheme() != "https")
        return reply(failure("Only http and https addresses are kept in the history."));
    const json& titleValue = member(details, "title");
    if (!titleValue.is_null() && !titleValue.is_string())
        return reply(wrongType(api, "title", "a string"));
    const json& transition = member(details, "transition");
    if (!transition.is_null() && !transition.is_string())
        return reply(wrongType(api, "transition", "a string"));
    auto when = timeField(details, "visitTime", api);
    if (!when)
        return reply(when.error());
    std::string title;
    // A title that was given is used as it is, even an empty one; only a missing title is looked
    // up.
    if (titleValue.is_string()) {
        title = titleValue.get<std::string>();
    } else {
        // The page keeps the title it last had.
        for (const auto& entry : history.entries.get()) {
            // The list starts with the newest visit, so the first match has the latest title. A
            // page not in the history yet gets an empty one.
            if (entry.url.absoluteString() == url->absoluteString()) {
                title = entry.title;
                break;
            }
        }
    }
    // Without a visitTime the visit is dated now. The store can turn a visit down, and the caller
    // is told instead of getting a silent success.
    if (!history.addVisit(*url, title, when->value_or(now())))
        return reply(failure("The visit is older than every visit the history keeps."));
    reply(json());
}

void HistoryHandler::deleteUrl(const ExtensionCall& call, Reply reply)
{
    auto url = pageAddress(call);
    if (!url)
        return reply(url.error());
    // The reply is the same whether or not the history had the address.
    HistoryStore::shared().removeURL(*url);
    reply(json());
}

void HistoryHandler::deleteRange(const ExtensionCall& call, Reply reply)
{
    if (auto error = detailsMissing(call))
        return reply(*error);
    const std::string& api = call.api;
    const json& details = call.argument(0);
    auto start = timeField(details, "startTime", api);
    if (!start)
        return reply(start.error());
    auto end = timeField(details, "endTime", api);
    if (!end)
        return reply(end.error());
    // `start` itself tells whether the value was valid, and `*start` whether there was one. A
    // search may leave out either end, but a deletion must name both, so that a forgotten time
    // can't widen what is removed.
    if (!*start)
        return reply(wrongType(api, "startTime", "a number"));
    if (!*end)
        return reply(wrongType(api, "endTime", "a number"));
    // The double dereference goes through the checked result and then the optional, both known to
    // hold a value by now.
    HistoryStore::shared().removeRange(**start, **end);
    reply(json());
}

}
