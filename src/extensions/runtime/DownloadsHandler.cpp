/*
 * Answers the downloads calls from the download store and WebKit's downloads, and tells the
 * holders of the permission what changes. The store knows items by Uuid, extensions by number, and
 * numberOf() keeps the two maps between them. Once watchStore() has connected, each change of the
 * store runs downloadsChanged(), which compares the items with the copies last told and derives
 * the events. Functions about one download find it through entry(), while search and erase share
 * matching(); private downloads are passed over by all of these.
 */
#include "extensions/runtime/DownloadsHandler.h"

#include "extensions/ExtensionResources.h"
#include "extensions/ExtensionsStylesheet.h"
#include "extensions/QuestionWindow.h"
#include "extensions/runtime/DownloadFiles.h"
#include "extensions/runtime/HandlerTerms.h"
#include "library/DownloadStore.h"
#include "platform/Date.h"
#include "platform/Localize.h"
#include "storage/StoredLimits.h"
#include "web/FileActions.h"
#include "web/WebDownloads.h"

#include <gtkmm/window.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

using namespace handlerTerms;
using namespace downloadFiles;

constexpr const char* invalidID = "Invalid downloadId";

const char* stateName(DownloadItem::State state)
{
    switch (state) {
    case DownloadItem::State::Active:
        return "in_progress";
    case DownloadItem::State::Done:
        return "complete";
    case DownloadItem::State::Failed:
        return "interrupted";
    }
    return "interrupted";
}

// Whether a text field matches a GRegex pattern (PCRE2 with its match
// limits, so a hostile pattern only fails).
Expected<GRegex*> compiled(const std::string& pattern, const std::string& api, const char* key)
{
    GError* error = nullptr;
    GRegex* regex = g_regex_new(pattern.c_str(), G_REGEX_DEFAULT, G_REGEX_MATCH_DEFAULT, &error);
    if (!regex) {
        g_clear_error(&error);
        return failure("Error in invocation of " + api + ": '" + key + "' is not a valid regular expression.");
    }
    // The caller owns the regex and has to unreference it, as matching() does.
    return regex;
}

}

std::vector<NamespaceHandler::Row> DownloadsHandler::functions()
{
    return {
        row("downloads.download", this, &DownloadsHandler::download),
        row("downloads.search", this, &DownloadsHandler::search),
        row("downloads.erase", this, &DownloadsHandler::erase),
        row("downloads.setUiOptions", this, &DownloadsHandler::setUiOptions),
        row("downloads.showDefaultFolder", this, &DownloadsHandler::showDefaultFolder),
        row("downloads.pause", this, &DownloadsHandler::pause),
        row("downloads.resume", this, &DownloadsHandler::resume),
        row("downloads.cancel", this, &DownloadsHandler::cancel),
        row("downloads.acceptDanger", this, &DownloadsHandler::acceptDanger),
        row("downloads.getFileIcon", this, &DownloadsHandler::getFileIcon),
        row("downloads.show", this, &DownloadsHandler::show),
        row("downloads.removeFile", this, &DownloadsHandler::removeFile),
        row("downloads.open", this, &DownloadsHandler::open),
    };
}

std::optional<Error> DownloadsHandler::admit(const ExtensionCall& call)
{
    if (!call.extension.grants->hasPermission("downloads"))
        return failure("The \"downloads\" permission is required.");
    // As in Chrome, only the extension's own pages reach it, never a
    // script it put in a tab.
    if (call.caller.kind == Caller::Kind::content)
        return failure("chrome.downloads is not available to content scripts.");
    // The functions below use store() and webDownloads() without testing them for null, relying on
    // this check.
    if (!store() || !webDownloads())
        return failure("chrome." + call.api + " is not available: the downloads are not open.");
    // A store opened after the extensions joined is followed from the
    // first call on.
    watchStore();
    return std::nullopt;
}

void DownloadsHandler::extensionJoined(Loaded&)
{
    // The store may not be open yet; watchStore() then does nothing, and admit() tries again at a
    // later call.
    watchStore();
}

void DownloadsHandler::extensionUnloaded(Loaded& loaded)
{
    // Lifts the hiding this extension asked for in setUiOptions(); otherwise the flyer would stay
    // hidden on behalf of an extension that is gone.
    if (DownloadStore* store = this->store())
        store->setFlyerHiddenBy(loaded.host, false);
}

// Both the source and what it returns may be null. It is asked afresh each time, so a store opened
// later is found without any notice.
DownloadStore* DownloadsHandler::store() const
{
    return core().dependencies().downloads ? core().dependencies().downloads() : nullptr;
}

WebDownloads* DownloadsHandler::webDownloads() const
{
    return core().dependencies().webDownloads ? core().dependencies().webDownloads() : nullptr;
}

void DownloadsHandler::watchStore()
{
    // Connects once. The flag is set only after a store was found, so an early attempt does not
    // prevent a later one.
    if (m_watched)
        return;
    DownloadStore* store = this->store();
    if (!store)
        return;
    // This must be set before the first downloadsChanged() below, which returns at once while it
    // is false.
    m_watched = true;
    m_connections += store->items.changed().connect([this] { guarded("downloads changed", [&] { downloadsChanged(); }); });
    // What the store holds now is what later changes compare to.
    m_silent = true;
    // Fills the copies and numbers without sending anything: downloads that were already there
    // raise no onCreated, yet their next change has something to be compared with.
    downloadsChanged();
    m_silent = false;
}

// operator[] makes a 0 for an unknown item, so 0 means "no number yet" and the counter has to
// start above it. Numbers are kept after an item leaves the store, which lets onErased still name
// it and keeps an old number from pointing to a new download.
int DownloadsHandler::numberOf(const Uuid& item)
{
    auto& number = m_downloadIDs[item];
    if (!number) {
        number = m_nextDownload++;
        m_downloadEntries[number] = item;
    }
    return number;
}

// Turns the difference between the store and m_downloadsTold into onCreated, onChanged and
// onErased. Events are collected first and sent together at the end, once the copies are up to
// date and the store's list is no longer being walked.
void DownloadsHandler::downloadsChanged()
{
    DownloadStore* store = this->store();
    if (!store || !m_watched)
        return;
    std::vector<std::pair<std::string, json>> events;
    std::set<Uuid> seen;
    const auto& items = store->items.get();
    // Oldest first, so that onCreated comes in the order they started.
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        // Leaving before the item is marked as seen or given a number keeps private downloads out
        // of all three events.
        if (item->isPrivate)
            continue;
        seen.insert(item->id);
        int number = numberOf(item->id);
        auto told = m_downloadsTold.find(item->id);
        // A first sighting is told in full by onCreated, with no onChanged beside it. An active or
        // finished item counts as existing here, without a look at the disk.
        if (told == m_downloadsTold.end()) {
            m_downloadsTold[item->id] = *item;
            m_downloadsExist[item->id] = item->state != DownloadItem::State::Failed;
            events.emplace_back("downloads.onCreated", json::array({ downloadJSON(*item) }));
            continue;
        }
        json delta = { { "id", number } };
        // A reference to the stored copy, not a copy of its own: every comparison with it has to
        // come before told->second is overwritten below.
        const DownloadItem& before = told->second;
        if (before.state != item->state) {
            delta["state"] = { { "previous", stateName(before.state) }, { "current", stateName(item->state) } };
            // cancel() marks the item before it stops the download, so the mark is already there
            // when the store reports the failure.
            if (item->state == DownloadItem::State::Failed)
                delta["error"] = { { "current", m_cancelled.count(item->id) ? "USER_CANCELED" : "NETWORK_FAILED" } };
            if (item->state == DownloadItem::State::Done) {
                // The end is the moment this change is noticed. The previous sizes of -1 are what
                // downloadJSON() shows for a download that is not finished.
                delta["endTime"] = { { "current", iso8601(now()) } };
                delta["totalBytes"] = { { "previous", -1 }, { "current", item->bytes } };
                delta["fileSize"] = { { "previous", -1 }, { "current", item->bytes } };
            }
        }
        if (before.path != item->path)
            delta["filename"] = { { "previous", before.path }, { "current", item->path } };
        bool existed = m_downloadsExist[item->id];
        // For a finished item the disk is looked at only if removeFile() marked it; otherwise the
        // last answer stands. An active item exists and a failed one does not. After a removal,
        // existed is true and the file is gone, so the delta says previous true, current false.
        bool exists = item->state == DownloadItem::State::Done ? (m_recheckExists.count(item->id) ? regularFileThere(item->path) : existed) : item->state == DownloadItem::State::Active;
        if (exists != existed) {
            delta["exists"] = { { "previous", existed }, { "current", exists } };
            m_downloadsExist[item->id] = exists;
        }
        told->second = *item;
        // The id is always in the delta, so more than one entry means a real change. Progress in
        // bytes alone updates the copy but sends no event.
        if (delta.size() > 1)
            events.emplace_back("downloads.onChanged", json::array({ delta }));
    }
    // The marks hold for one pass; the result now lives in m_downloadsExist.
    m_recheckExists.clear();
    // What was told before but not seen in this pass has left the store. The entry in
    // m_downloadsExist goes first, as its key is read from the element erased next, and erase()
    // gives the iterator to go on from.
    for (auto told = m_downloadsTold.begin(); told != m_downloadsTold.end();) {
        if (seen.count(told->first)) {
            ++told;
            continue;
        }
        events.emplace_back("downloads.onErased", json::array({ m_downloadIDs[told->first] }));
        m_downloadsExist.erase(told->first);
        told = m_downloadsTold.erase(told);
    }
    if (!m_silent)
        core().dispatchToHolders("downloads", events);
}

// The one description of a download, used by search, onCreated and the filters of matching(). An
// item without a number gets one here. Sizes are -1 until it is done: 500 bytes received so far
// show as bytesReceived 500 and totalBytes -1. For a finished item, exists looks at the disk.
json DownloadsHandler::downloadJSON(const DownloadItem& item)
{
    int number = numberOf(item.id);
    bool done = item.state == DownloadItem::State::Done;
    json object = {
        { "id", number },
        { "url", item.url },
        { "finalUrl", item.url },
        { "referrer", "" },
        { "filename", item.path },
        { "incognito", false },
        { "danger", "safe" },
        { "mime", "" },
        { "startTime", iso8601(item.date) },
        { "state", stateName(item.state) },
        { "paused", false },
        { "canResume", false },
        { "bytesReceived", item.bytes },
        { "totalBytes", done ? item.bytes : -1 },
        { "fileSize", done ? item.bytes : -1 },
        { "exists", done ? regularFileThere(item.path) : item.state == DownloadItem::State::Active },
    };
    if (item.state == DownloadItem::State::Failed)
        object["error"] = m_cancelled.count(item.id) ? "USER_CANCELED" : "NETWORK_FAILED";
    // The starter is named only while it is loaded, since its name is read from its manifest;
    // otherwise both fields are left out.
    if (auto by = m_startedBy.find(item.id); by != m_startedBy.end()) {
        if (Loaded* starter = core().findByHost(by->second)) {
            object["byExtensionId"] = starter->host;
            object["byExtensionName"] = starter->manifest.name;
        }
    }
    return object;
}


// Finds the download a call names by number and returns a copy, so the item stays valid while the
// caller changes the store.
Expected<DownloadItem> DownloadsHandler::entry(const ExtensionCall& call)
{
    const json& value = call.argument(0);
    if (!value.is_number_integer())
        return wrongType(call.api, "downloadId", "an integer");
    // Clamping keeps a large id from wrapping onto a real one: 5000000000 becomes 2147483647,
    // where a plain cast to 32 bits would give 705032704.
    auto found = m_downloadEntries.find(static_cast<int>(std::clamp<int64_t>(value.get<int64_t>(), INT32_MIN, INT32_MAX)));
    if (found == m_downloadEntries.end())
        return failure(invalidID);
    // A number outlives its item, so knowing it is not enough: the item must still be in the
    // store. An erased or private one gets the same error as an unknown number.
    for (const auto& item : store()->items.get()) {
        if (item.id == found->second && !item.isPrivate)
            return item;
    }
    return failure(invalidID);
}

// Checks every option before WebKit is asked for anything, so a call refused for its arguments
// starts no download. On success the reply is the number that the other functions take.
void DownloadsHandler::download(const ExtensionCall& call, Reply reply)
{
    const std::string& api = call.api;
    Loaded& loaded = call.extension;
    const json& options = call.argument(0);
    if (!options.is_object())
        return reply(wrongType(api, "options", "an object"));
    auto address = stringField(options, "url", api);
    auto filename = stringField(options, "filename", api);
    auto conflict = stringField(options, "conflictAction", api);
    auto saveAs = booleanField(options, "saveAs", api);
    auto method = stringField(options, "method", api);
    auto body = stringField(options, "body", api);
    // Each good field gives null and each bad one the address of its error, so the first failure
    // in this order is reported. The pointers lead into the locals above and must not outlive
    // them.
    for (const Error* error : { address ? nullptr : &address.error(), filename ? nullptr : &filename.error(), conflict ? nullptr : &conflict.error(),
             saveAs ? nullptr : &saveAs.error(), method ? nullptr : &method.error(), body ? nullptr : &body.error() }) {
        if (error)
            return reply(*error);
    }
    if (!*address)
        return reply(wrongType(api, "url", "a string"));
    const json& headers = member(options, "headers");
    if (!headers.is_null() && !headers.is_array())
        return reply(wrongType(api, "headers", "an array"));
    // An address over the length limit is not parsed at all and gets the same error as a malformed
    // one.
    auto url = (*address)->size() <= StoredLimits::address ? Url::parse(**address) : std::nullopt;
    if (!url)
        return reply(failure("Invalid URL"));
    const std::string& scheme = url->scheme();
    if (scheme == "http" || scheme == "https") {
        if (!loaded.grants->allowsSite(*url))
            return reply(failure("This extension may not download from " + url->host().value_or("this site") + ": its site is not among the extension's host permissions."));
    } else if (scheme == "blob") {
        // blob:<origin>/<key>: the extension's own, or of a site it may
        // reach.
        auto inner = Url::parse(url->absoluteString().substr(5));
        bool own = inner && inner->scheme() == extensionScheme && inner->host() == loaded.host;
        if (!own && !(inner && (inner->scheme() == "http" || inner->scheme() == "https") && loaded.grants->allowsSite(*inner)))
            return reply(failure("This extension may not download this blob address."));
    } else if (scheme != "data") {
        // A data address has passed without a site check, as it names no site. Every other scheme
        // ends here.
        return reply(failure("Invalid URL"));
    }
    if (*filename && !isSafeRelativeName(**filename))
        return reply(failure("Invalid filename"));
    // Of the three accepted words only "overwrite" changes what setRequestedName() is told below;
    // the other two pass false.
    std::string conflictAction = conflict->value_or("uniquify");
    if (conflictAction != "uniquify" && conflictAction != "overwrite" && conflictAction != "prompt")
        return reply(failure("Error in invocation of downloads.download: 'conflictAction' must be one of uniquify, overwrite, prompt."));
    if (saveAs->value_or(false))
        return reply(failure("saveAs is not supported by this browser: files go to the downloads folder."));
    if (*method && **method != "GET" && **method != "POST")
        return reply(failure("Error in invocation of downloads.download: 'method' must be one of GET, POST."));
    // Options that would change the request are refused rather than silently dropped. Those that
    // ask for nothing special pass: method "GET", or an empty array of headers. A body is refused
    // even when it is an empty string.
    if ((*method && **method == "POST") || *body || (headers.is_array() && !headers.empty()))
        return reply(failure("This browser downloads an address as a plain GET: method, headers and body are not supported."));

    // WebKit starts a download from a view: the calling page's if it has one, else the extension's
    // background page.
    WebKitWebView* view = call.caller.view ? call.caller.view.get() : loaded.background.get();
    if (!view)
        return reply(failure("The extension has no page to download from."));
    WebDownloads* web = webDownloads();
    WebKitDownload* download = webkit_web_view_download_uri(view, url->absoluteString().c_str());
    if (!download)
        return reply(failure("The download could not start."));
    // WebDownloads takes the download over first; the requested name is handed on and the item
    // asked for after that.
    web->adopt(download);
    if (*filename)
        web->setRequestedName(download, **filename, conflictAction == "overwrite");
    auto item = web->itemOf(download);
    // WebKit gave us a reference of our own. It is released only after the last use of the
    // download, and before the test, so that both ways out are covered.
    g_object_unref(download);
    if (!item)
        return reply(failure("The download could not start."));
    // Kept by host, so that downloadJSON() can name the extension later without holding on to it.
    m_startedBy[*item] = loaded.host;
    reply(json(numberOf(*item)));
}

// Reads the query shared by search and erase and returns copies of the items that pass every
// filter given. An empty query matches all that are not private, up to the limit.
Expected<std::vector<DownloadItem>> DownloadsHandler::matching(const ExtensionCall& call)
{
    const std::string& api = call.api;
    const json& query = call.argument(0);
    if (!query.is_object())
        return wrongType(api, "query", "an object");
    std::vector<std::string> terms;
    if (const json& value = member(query, "query"); !value.is_null()) {
        if (!value.is_array() || !std::all_of(value.begin(), value.end(), [](const json& term) { return term.is_string(); }))
            return wrongType(api, "query", "an array of strings");
        for (const auto& term : value)
            terms.push_back(term.get<std::string>());
    }
    auto id = integerField(query, "id", api);
    auto url = stringField(query, "url", api);
    auto filename = stringField(query, "filename", api);
    auto state = stringField(query, "state", api);
    auto urlRegex = stringField(query, "urlRegex", api);
    auto filenameRegex = stringField(query, "filenameRegex", api);
    auto exists = booleanField(query, "exists", api);
    auto paused = booleanField(query, "paused", api);
    auto limit = integerField(query, "limit", api);
    for (const Error* error : { id ? nullptr : &id.error(), url ? nullptr : &url.error(), filename ? nullptr : &filename.error(), state ? nullptr : &state.error(),
             urlRegex ? nullptr : &urlRegex.error(), filenameRegex ? nullptr : &filenameRegex.error(), exists ? nullptr : &exists.error(),
             paused ? nullptr : &paused.error(), limit ? nullptr : &limit.error() }) {
        if (error)
            return *error;
    }
    // Refused before the limit is converted to size_t below, where a negative number would turn
    // into a huge one.
    if (*limit && **limit < 0)
        return failure("Invalid query: 'limit' must not be negative.");
    bool newestFirst = true;
    if (const json& order = member(query, "orderBy"); !order.is_null()) {
        if (!order.is_array() || !std::all_of(order.begin(), order.end(), [](const json& key) { return key.is_string(); }))
            return wrongType(api, "orderBy", "an array of strings");
        if (!order.empty()) {
            // Only the first key counts: "startTime" puts the oldest first, "-startTime" the
            // newest. An empty array keeps the default, newest first.
            std::string first = order[0].get<std::string>();
            if (first != "startTime" && first != "-startTime")
                return failure("Invalid query: this browser orders downloads by startTime only.");
            newestFirst = first == "-startTime";
        }
    }
    // Both patterns are released by hand, so a return added between here and the end of the
    // function has to unreference whichever is already made.
    GRegex* urlPattern = nullptr;
    GRegex* filenamePattern = nullptr;
    if (*urlRegex) {
        auto made = compiled(**urlRegex, api, "urlRegex");
        if (!made)
            return made.error();
        urlPattern = *made;
    }
    if (*filenameRegex) {
        auto made = compiled(**filenameRegex, api, "filenameRegex");
        if (!made) {
            // The url pattern was compiled first and would leak if the second one fails.
            if (urlPattern)
                g_regex_unref(urlPattern);
            return made.error();
        }
        filenamePattern = *made;
    }
    std::vector<DownloadItem> matches;
    // A copy, as the order may be reversed. The store lists the newest first, which is why
    // downloadsChanged() walks it backwards.
    auto items = store()->items.get();
    if (!newestFirst)
        std::reverse(items.begin(), items.end());
    // No limit given means 1000, a limit of 0 means no limit (SIZE_MAX), and 25 means 25.
    size_t wanted = *limit && **limit > 0 ? static_cast<size_t>(**limit) : (*limit ? SIZE_MAX : 1000);
    for (const auto& item : items) {
        if (item.isPrivate || matches.size() >= wanted)
            continue;
        // Gives the item its number, and supplies the id and exists compared below, so the filters
        // agree with what search returns.
        json shown = downloadJSON(item);
        if (*id && shown["id"] != **id)
            continue;
        if (*url && item.url != **url)
            continue;
        if (*filename && item.path != **filename)
            continue;
        if (*state && **state != stateName(item.state))
            continue;
        if (*exists && shown["exists"] != **exists)
            continue;
        // No download is shown as paused, so true matches nothing and false matches everything.
        if (*paused && **paused)
            continue;
        if (urlPattern && !g_regex_match(urlPattern, item.url.c_str(), G_REGEX_MATCH_DEFAULT, nullptr))
            continue;
        if (filenamePattern && !g_regex_match(filenamePattern, item.path.c_str(), G_REGEX_MATCH_DEFAULT, nullptr))
            continue;
        // The line break between path and address keeps a term from matching across the end of one
        // and the start of the other.
        std::string haystack = item.path + "\n" + item.url;
        bool all = std::all_of(terms.begin(), terms.end(), [&](const std::string& term) {
            // A leading "-" asks for absence: "-pdf" keeps items where "pdf" occurs in neither
            // path nor address. A lone "-" is one character long and is searched for as it is.
            // Upper and lower case count as different.
            bool negated = term.size() > 1 && term[0] == '-';
            bool found = haystack.find(negated ? term.substr(1) : term) != std::string::npos;
            return negated ? !found : found;
        });
        if (!all)
            continue;
        matches.push_back(item);
    }
    if (urlPattern)
        g_regex_unref(urlPattern);
    if (filenamePattern)
        g_regex_unref(filenamePattern);
    return matches;
}

void DownloadsHandler::search(const ExtensionCall& call, Reply reply)
{
    auto matches = matching(call);
    if (!matches)
        return reply(matches.error());
    json answer = json::array();
    for (const auto& item : *matches)
        answer.push_back(downloadJSON(item));
    reply(answer);
}

void DownloadsHandler::erase(const ExtensionCall& call, Reply reply)
{
    auto matches = matching(call);
    if (!matches)
        return reply(matches.error());
    json answer = json::array();
    // The matches are copies, so erasing from the store does not disturb this loop. Each already
    // has a number, given by downloadJSON() in matching(), and only items the store really erased
    // are listed in the answer.
    for (const auto& item : *matches) {
        int number = m_downloadIDs[item.id];
        if (store()->erase(item.id))
            answer.push_back(number);
    }
    // Makes sure onErased is sent before the reply. If the store's own signal has already run
    // this, the second pass finds no difference and adds no event.
    downloadsChanged();
    reply(answer);
}

void DownloadsHandler::setUiOptions(const ExtensionCall& call, Reply reply)
{
    const std::string& api = call.api;
    // This permission is needed on top of the "downloads" one that admit() tests.
    if (!call.extension.grants->hasPermission("downloads.ui"))
        return reply(failure("The \"downloads.ui\" permission is required."));
    const json& options = call.argument(0);
    if (!options.is_object())
        return reply(wrongType(api, "options", "an object"));
    const json& enabled = member(options, "enabled");
    if (!enabled.is_boolean())
        return reply(wrongType(api, "enabled", "a boolean"));
    // The store is told about hiding, the option about showing, hence the negation: enabled false
    // hides. The wish is kept per extension and taken back in extensionUnloaded().
    store()->setFlyerHiddenBy(call.extension.host, !enabled.get<bool>());
    reply(json());
}

void DownloadsHandler::showDefaultFolder(const ExtensionCall&, Reply reply)
{
    std::string folder = webDownloads()->folder();
    // An injected opener takes the place of the desktop's, here as in show() and open().
    if (core().dependencies().openFile)
        core().dependencies().openFile(folder);
    else
        FileActions::openFolder(folder);
    reply(json());
}

// Ends in a failure in every case; the state only decides which one the extension is told.
void DownloadsHandler::pause(const ExtensionCall& call, Reply reply)
{
    auto item = entry(call);
    if (!item)
        return reply(item.error());
    if (item->state != DownloadItem::State::Active)
        return reply(failure("Download must be in progress"));
    reply(failure("This browser cannot pause a download; it can only cancel it."));
}

// Fails for a known download too, in keeping with the canResume false that downloadJSON() reports.
void DownloadsHandler::resume(const ExtensionCall& call, Reply reply)
{
    auto item = entry(call);
    if (!item)
        return reply(item.error());
    reply(failure("Download must be resumable"));
}

void DownloadsHandler::cancel(const ExtensionCall& call, Reply reply)
{
    auto item = entry(call);
    if (!item)
        return reply(item.error());
    if (item->state == DownloadItem::State::Active) {
        // The mark has to come before the cancel: the store may report the change during that
        // call, and without the mark the failure would be told as NETWORK_FAILED. A download that
        // is no longer active is left alone and the call still succeeds.
        m_cancelled.insert(item->id);
        store()->cancel(item->id);
    }
    reply(json());
}

void DownloadsHandler::acceptDanger(const ExtensionCall& call, Reply reply)
{
    auto item = entry(call);
    if (!item)
        return reply(item.error());
    // downloadJSON() shows every download as "safe", so there is no danger to accept.
    reply(failure("Download must be dangerous"));
}

void DownloadsHandler::getFileIcon(const ExtensionCall& call, Reply reply)
{
    auto item = entry(call);
    if (!item)
        return reply(item.error());
    const json& options = call.argument(1);
    if (!options.is_null() && !options.is_object())
        return reply(wrongType(call.api, "options", "an object"));
    auto size = integerField(options, "size", call.api);
    if (!size)
        return reply(size.error());
    // Without a size the icon is 32 pixels wide; 16 is the only other one accepted. The icon
    // follows from the type the path suggests, so it can be had even when the file is gone.
    int side = size->value_or(32);
    if (side != 16 && side != 32)
        return reply(failure("Invalid size"));
    reply(json("data:image/png;base64," + base64(fileIconPNG(item->path, side))));
}

void DownloadsHandler::show(const ExtensionCall& call, Reply reply)
{
    auto item = entry(call);
    if (!item)
        return reply(item.error());
    if (core().dependencies().revealFile)
        core().dependencies().revealFile(item->path);
    else
        FileActions::reveal(item->path);
    reply(json());
}

// Deletes the file but leaves the entry in the store, where the download goes on being listed with
// exists false.
void DownloadsHandler::removeFile(const ExtensionCall& call, Reply reply)
{
    auto item = entry(call);
    if (!item)
        return reply(item.error());
    if (item->state != DownloadItem::State::Done)
        return reply(failure("Download must be complete"));
    if (!regularFileThere(item->path))
        return reply(failure("Download file already deleted"));
    if (g_unlink(item->path.c_str()) != 0)
        return reply(failure("The file could not be removed."));
    // Deleting the file does not change the store, so no signal comes from there. The mark makes
    // the pass below look at the disk; without it the old answer would stand and no onChanged
    // would tell of the removal.
    m_recheckExists.insert(item->id);
    downloadsChanged();
    reply(json());
}

// Every check runs before the person is asked, and the reply waits for their answer.
void DownloadsHandler::open(const ExtensionCall& call, Reply reply)
{
    auto item = entry(call);
    if (!item)
        return reply(item.error());
    Loaded& loaded = call.extension;
    if (!loaded.grants->hasPermission("downloads.open"))
        return reply(failure("The \"downloads.open\" permission is required."));
    if (item->state != DownloadItem::State::Done)
        return reply(failure("Download must be complete"));
    if (!regularFileThere(item->path))
        return reply(failure("Download file already deleted"));
    // The question may outlast this call and the handler, so the answer works from copies and a
    // weak token, not from item or this.
    std::weak_ptr<char> alive = this->alive();
    ExtensionCore* core = &this->core();
    // The reply is moved into the lambda here, so any refusal that uses it has to come before this
    // line.
    auto answered = [alive, core, path = item->path, reply = std::move(reply)](bool yes) {
        guarded("opening a download", [&] {
            if (!yes)
                return reply(failure("The person did not allow opening the file."));
            // The core is touched only while the handler is alive; after that the file is opened
            // by way of FileActions, which needs neither.
            if (!alive.expired() && core->dependencies().openFile)
                core->dependencies().openFile(path);
            else
                FileActions::open(path);
            reply(json());
        });
    };
    // GLib returns a new string, freed once copied. The question shows just the file's name, not
    // its folder.
    char* base = g_path_get_basename(item->path.c_str());
    std::string name = base;
    g_free(base);
    // An injected confirmation replaces the window below. Just one of the two receives the answer
    // function, as it is moved into it.
    if (core->dependencies().confirmOpen)
        return core->dependencies().confirmOpen(loaded.manifest.name, name, std::move(answered));
    installExtensionsStylesheet();
    auto* question = Gtk::make_managed<QuestionWindow>(QuestionWindow::Wording {
        .windowTitle = L("Ouvrir un fichier téléchargé"),
        .question = formatL("Ouvrir « %@ » ?", { name }),
        .goAhead = L("Ouvrir"),
    }, std::move(answered));
    question->addLine(formatL("L'extension « %@ » veut ouvrir ce fichier téléchargé avec l'application habituelle.", { loaded.manifest.name }));
    QuestionWindow::placeAndShow(*question, core->keyWindow());
}

}
