// chrome.downloads over the profile's download store and the web layer's
// downloads. Entries get Chrome's numbers for this run; a private or ghost
// window's downloads are never shown, counted or touched. An extension
// downloads only from data addresses, its own blob addresses and the sites
// its host permissions allow, and names its file only inside the downloads
// folder. Opening a file takes "downloads.open" and the person's yes; the
// flyer of new downloads hides while an extension with "downloads.ui" asks.
// WebKitGTK downloads a plain GET of an address: no method, headers or body
// of the extension's, no pause, no resume.
#include "extensions/ExtensionRuntime.h"

#include "extensions/ExtensionRuntimeParts.h"
#include "extensions/ExtensionResources.h"
#include "extensions/ExtensionsStylesheet.h"
#include "extensions/QuestionWindow.h"
#include "library/DownloadStore.h"
#include "platform/Date.h"
#include "platform/Localize.h"
#include "platform/PathContainment.h"
#include "storage/StoredLimits.h"
#include "web/FileActions.h"
#include "web/WebDownloads.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtkmm/window.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::argument;
using extensionCall::failure;
using extensionCall::member;
using extensionCall::wrongType;

// Shared by unknown numbers, erased entries and private ones, so the answer does not tell an
// extension which of them it met.
constexpr const char* invalidID = "Invalid downloadId";

// A cancelled download is also "interrupted"; the error field, set elsewhere from
// `library.cancelled`, tells the two apart.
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

bool regularFileThere(const std::string& path)
{
    return !path.empty() && g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR);
}

// A name an extension gives its file: relative, inside the downloads
// folder, of ordinary components.
bool isSafeRelativeName(const std::string& name)
{
    // A leading slash would make the name absolute, and a trailing one would name a folder instead
    // of a file.
    if (name.empty() || name.size() > 4096 || name.front() == '/' || name.back() == '/')
        return false;
    if (!g_utf8_validate(name.c_str(), static_cast<gssize>(name.size()), nullptr))
        return false;
    // The cast matters where char is signed: the bytes of "é", 0xC3 and 0xA9, would be negative
    // and count as control characters.
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\' || c == ':'; }))
        return false;
    auto parts = containedComponents(name, PathContainment { PathContainment::Spelling::strict, PathContainment::ParentSteps::refused, {} });
    if (!parts)
        return false;
    // Checked for each component, not only the last: "a /b.txt" is refused for the space that ends
    // its folder name.
    return std::none_of(parts->begin(), parts->end(), [](const std::string& part) {
        return part.size() > WebDownloads::maximumNameBytes || part.front() == ' ' || part.back() == ' ';
    });
}

// A PNG of `size` × `size` drawn from an image file, or none.
std::optional<std::string> pngOfFile(const std::string& path, int size)
{
    GError* error = nullptr;
    // FALSE drops the aspect ratio, so the picture is exactly `size` on both sides, stretched if
    // the source is not square.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_scale(path.c_str(), size, size, FALSE, &error);
    if (!pixbuf) {
        g_clear_error(&error);
        return std::nullopt;
    }
    gchar* buffer = nullptr;
    gsize length = 0;
    bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "png", &error, nullptr);
    // Released before the result is tested, so that success and failure both free it.
    g_object_unref(pixbuf);
    if (!saved) {
        g_clear_error(&error);
        return std::nullopt;
    }
    // Built with its length because PNG data contains zero bytes, at which a plain C string would
    // end.
    std::string png(buffer, length);
    g_free(buffer);
    return png;
}

}

// The plain icon of a file or site that has none of its own (a grey sheet
// with a folded corner), as PNG; defined with the favicon pages.
std::string defaultIconPNG(int size, bool sheet);

namespace {

// The desktop's icon of the file's type at `size`, else the plain one.
std::string fileIconPNG(const std::string& path, int size)
{
    gboolean uncertain = FALSE;
    // Guessed from the name alone, with no content passed, so it also works for a file that is not
    // finished or is gone.
    gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, &uncertain);
    GIcon* icon = type ? g_content_type_get_icon(type) : nullptr;
    g_free(type);
    std::optional<std::string> png;
    // Without a display there is no icon theme to ask, and the plain icon is used.
    GdkDisplay* display = gdk_display_get_default();
    if (icon && display) {
        GtkIconTheme* theme = gtk_icon_theme_get_for_display(display);
        GtkIconPaintable* paintable = gtk_icon_theme_lookup_by_gicon(theme, icon, size, 1, GTK_TEXT_DIR_LTR, GtkIconLookupFlags(0));
        if (paintable) {
            // An icon may have no file behind it, and a file may have no local path. In both cases
            // `png` stays empty and the last line falls back to the plain icon.
            if (GFile* file = gtk_icon_paintable_get_file(paintable)) {
                if (char* iconPath = g_file_get_path(file)) {
                    png = pngOfFile(iconPath, size);
                    g_free(iconPath);
                }
                g_object_unref(file);
            }
            g_object_unref(paintable);
        }
    }
    if (icon)
        g_object_unref(icon);
    return png ? *png : defaultIconPNG(size, true);
}

std::string base64(const std::string& bytes)
{
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string encoded = text;
    g_free(text);
    return encoded;
}

// Whether a text field matches a GRegex pattern (PCRE2 with its match
// limits, so a hostile pattern only fails).
Expected<GRegex*> compiled(const std::string& pattern, const std::string& api, const char* key)
{
    // The caller owns the pattern returned and must release it with g_regex_unref. GLib's own
    // message is dropped in favour of one that names the field.
    GError* error = nullptr;
    GRegex* regex = g_regex_new(pattern.c_str(), G_REGEX_DEFAULT, G_REGEX_MATCH_DEFAULT, &error);
    if (!regex) {
        g_clear_error(&error);
        return failure("Error in invocation of " + api + ": '" + key + "' is not a valid regular expression.");
    }
    return regex;
}

}

// Compares the store with the copy of each entry last told to extensions, and turns the
// differences into onCreated, onChanged and onErased. The copies are updated in the same pass, so
// calling it again with nothing changed sends nothing.
void ExtensionRuntime::downloadsChanged()
{
    DownloadStore* store = m_dependencies.downloads ? m_dependencies.downloads() : nullptr;
    // Without m_library there are no copies to compare with, and so nothing to tell.
    if (!store || !m_library)
        return;
    Library& library = *m_library;
    std::vector<std::pair<std::string, json>> events;
    std::set<Uuid> seen;
    const auto& items = store->items.get();
    // Oldest first, so that onCreated comes in the order they started.
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        // Skipped before a number is given, so private downloads leave no gap in the numbers that
        // an extension could count.
        if (item->isPrivate)
            continue;
        seen.insert(item->id);
        // Looking up an unknown id creates it with 0, which stands for "no number yet". The two
        // maps are filled together: one leads from id to number, the other back, for the calls
        // that name a download.
        auto& number = library.downloadIDs[item->id];
        if (!number) {
            number = library.nextDownload++;
            library.downloadEntries[number] = item->id;
        }
        auto told = library.downloadsTold.find(item->id);
        // An entry seen for the first time is told whole, whatever its state, and takes no part in
        // the comparison below.
        if (told == library.downloadsTold.end()) {
            library.downloadsTold[item->id] = *item;
            // Taken as existing unless it failed, without looking at the disk.
            library.downloadsExist[item->id] = item->state != DownloadItem::State::Failed;
            events.emplace_back("downloads.onCreated", json::array({ downloadJSON(*item) }));
            continue;
        }
        json delta = { { "id", number } };
        // A reference to the old copy, so all comparisons must be done before `told->second` is
        // overwritten further down.
        const DownloadItem& before = told->second;
        if (before.state != item->state) {
            delta["state"] = { { "previous", stateName(before.state) }, { "current", stateName(item->state) } };
            // The store has a single failed state. That an extension asked for the cancellation is
            // known only from the set filled by downloads.cancel.
            if (item->state == DownloadItem::State::Failed)
                delta["error"] = { { "current", library.cancelled.count(item->id) ? "USER_CANCELED" : "NETWORK_FAILED" } };
            if (item->state == DownloadItem::State::Done) {
                // The time at which the end is noticed here, not one read from the entry.
                delta["endTime"] = { { "current", iso8601(now()) } };
                // The -1 agrees with downloadJSON, which gives both sizes as -1 until the download
                // is complete.
                delta["totalBytes"] = { { "previous", -1 }, { "current", item->bytes } };
                delta["fileSize"] = { { "previous", -1 }, { "current", item->bytes } };
            }
        }
        if (before.path != item->path)
            delta["filename"] = { { "previous", before.path }, { "current", item->path } };
        bool existed = library.downloadsExist[item->id];
        // Active counts as existing and failed as not. For a finished download the disk is read
        // only if removeFile asked for it; otherwise the earlier answer stands, so a pass does not
        // touch the disk for each old entry. After removeFile, true turns to false here and the
        // change is told.
        bool exists = item->state == DownloadItem::State::Done ? (library.recheckExists.count(item->id) ? regularFileThere(item->path) : existed) : item->state == DownloadItem::State::Active;
        if (exists != existed) {
            delta["exists"] = { { "previous", existed }, { "current", exists } };
            library.downloadsExist[item->id] = exists;
        }
        told->second = *item;
        // The id is always in the object, so a size of 1 means that nothing has changed.
        if (delta.size() > 1)
            events.emplace_back("downloads.onChanged", json::array({ delta }));
    }
    // A request to look at the disk is good for one pass.
    library.recheckExists.clear();
    for (auto told = library.downloadsTold.begin(); told != library.downloadsTold.end();) {
        // What was told before but was not met in this pass has left the store. Its number stays
        // in both maps, so it is not given to another download, and a call that names it fails in
        // `entry`.
        if (seen.count(told->first)) {
            ++told;
            continue;
        }
        events.emplace_back("downloads.onErased", json::array({ library.downloadIDs[told->first] }));
        library.downloadsExist.erase(told->first);
        told = library.downloadsTold.erase(told);
    }
    // The copies above are updated even when silent, so what happens meanwhile is not sent later
    // as news.
    if (!library.silent)
        dispatchToHolders("downloads", events);
}

// Gives the entry as both events and search results show it. It reports incognito as false without
// looking, so callers must leave private entries out beforehand, as downloadsChanged and search
// do.
json ExtensionRuntime::downloadJSON(const DownloadItem& item)
{
    Library& library = *m_library;
    auto& number = library.downloadIDs[item.id];
    // A search may meet an entry before downloadsChanged has, so the number can be given here too.
    // The next event then uses the same one.
    if (!number) {
        number = library.nextDownload++;
        library.downloadEntries[number] = item.id;
    }
    // The total is known only at the end: a running download gives its bytes so far in
    // bytesReceived and -1 for both sizes.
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
        object["error"] = library.cancelled.count(item.id) ? "USER_CANCELED" : "NETWORK_FAILED";
    if (auto by = library.startedBy.find(item.id); by != library.startedBy.end()) {
        // The extension that started it may be gone by now, and then the two fields about it are
        // left out.
        if (Loaded* starter = findByHost(by->second)) {
            object["byExtensionId"] = starter->host;
            object["byExtensionName"] = starter->manifest.name;
        }
    }
    return object;
}

// Goes from the common checks to the functions that need no existing download (download, search,
// erase, setUiOptions, showDefaultFolder), and then to those that act on one entry given by its
// number. A new function of the second kind belongs after the lookup of `found`.
void ExtensionRuntime::callDownloads(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    if (!loaded.grants->hasPermission("downloads"))
        return reply(failure("The \"downloads\" permission is required."));
    // As in Chrome, only the extension's own pages reach it, never a
    // script it put in a tab.
    if (caller.kind == Caller::Kind::content)
        return reply(failure("chrome.downloads is not available to content scripts."));
    DownloadStore* store = m_dependencies.downloads ? m_dependencies.downloads() : nullptr;
    WebDownloads* web = m_dependencies.webDownloads ? m_dependencies.webDownloads() : nullptr;
    if (!store || !web)
        return reply(failure("chrome." + api + " is not available: the downloads are not open."));
    // Must come before the next line, which dereferences m_library.
    watchLibrary();
    Library& library = *m_library;

    // An entry the extension may see, by its number.
    auto entry = [&](const json& value, const char* key) -> Expected<const DownloadItem*> {
        if (!value.is_number_integer())
            return wrongType(api, key, "an integer");
        // Clamped, not just cast: 4294967297 cut to 32 bits would be 1 and name another download,
        // whereas clamped it becomes 2147483647.
        auto found = library.downloadEntries.find(static_cast<int>(std::clamp<int64_t>(value.get<int64_t>(), INT32_MIN, INT32_MAX)));
        if (found == library.downloadEntries.end())
            return failure(invalidID);
        // The number may outlive its entry, so the store has the last word. The pointer returned
        // is into the store's list and holds only until that list changes.
        for (const auto& item : store->items.get()) {
            if (item.id == found->second && !item.isPrivate)
                return &item;
        }
        return failure(invalidID);
    };

    if (api == "downloads.download") {
        const json& options = argument(arguments, 0);
        if (!options.is_object())
            return reply(wrongType(api, "options", "an object"));
        auto address = extensionCall::stringField(options, "url", api);
        auto filename = extensionCall::stringField(options, "filename", api);
        auto conflict = extensionCall::stringField(options, "conflictAction", api);
        auto saveAs = extensionCall::booleanField(options, "saveAs", api);
        auto method = extensionCall::stringField(options, "method", api);
        auto body = extensionCall::stringField(options, "body", api);
        // Each field is either a value, possibly absent, or an error. They are all read first,
        // then the first error in this order is the one answered.
        for (const Error* error : { address ? nullptr : &address.error(), filename ? nullptr : &filename.error(), conflict ? nullptr : &conflict.error(),
                 saveAs ? nullptr : &saveAs.error(), method ? nullptr : &method.error(), body ? nullptr : &body.error() }) {
            if (error)
                return reply(*error);
        }
        // A missing address is no error to stringField, so it needs a test of its own.
        if (!*address)
            return reply(wrongType(api, "url", "a string"));
        const json& headers = member(options, "headers");
        if (!headers.is_null() && !headers.is_array())
            return reply(wrongType(api, "headers", "an array"));
        // The length is tested first, so that an oversized address is not parsed at all.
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
            // The address after the five characters of "blob:" carries the origin. It must be this
            // extension's scheme and host, or else a site that the grants allow.
            bool own = inner && inner->scheme() == extensionScheme && inner->host() == loaded.host;
            if (!own && !(inner && (inner->scheme() == "http" || inner->scheme() == "https") && loaded.grants->allowsSite(*inner)))
                return reply(failure("This extension may not download this blob address."));
        } else if (scheme != "data") {
            // Reached by any other scheme, such as file or ftp. A data address passes without a
            // grant, since it contacts no site.
            return reply(failure("Invalid URL"));
        }
        // Leaving the name out is allowed; giving an empty one is not.
        if (*filename && !isSafeRelativeName(**filename))
            return reply(failure("Invalid filename"));
        std::string conflictAction = conflict->value_or("uniquify");
        if (conflictAction != "uniquify" && conflictAction != "overwrite" && conflictAction != "prompt")
            return reply(failure("Error in invocation of downloads.download: 'conflictAction' must be one of uniquify, overwrite, prompt."));
        if (saveAs->value_or(false))
            return reply(failure("saveAs is not supported by this browser: files go to the downloads folder."));
        if (*method && **method != "GET" && **method != "POST")
            return reply(failure("Error in invocation of downloads.download: 'method' must be one of GET, POST."));
        // POST is a valid value, so it gets this answer and not the one above. An empty headers
        // array asks for nothing and passes.
        if ((*method && **method == "POST") || *body || (headers.is_array() && !headers.empty()))
            return reply(failure("This browser downloads an address as a plain GET: method, headers and body are not supported."));

        // WebKit starts a download from a view: the one that called, else the extension's
        // background page.
        WebKitWebView* view = caller.view ? caller.view.get() : loaded.background.get();
        if (!view)
            return reply(failure("The extension has no page to download from."));
        WebKitDownload* download = webkit_web_view_download_uri(view, url->absoluteString().c_str());
        if (!download)
            return reply(failure("The download could not start."));
        // The web layer has to know the download before it can take a name for it or tell its
        // entry in the store.
        web->adopt(download);
        // Only "overwrite" passes true here; "uniquify" and "prompt" are handled alike.
        if (*filename)
            web->setRequestedName(download, **filename, conflictAction == "overwrite");
        auto item = web->itemOf(download);
        // webkit_web_view_download_uri returned a reference of our own, given back here before the
        // test so that both ways out release it.
        g_object_unref(download);
        if (!item)
            return reply(failure("The download could not start."));
        // Read by downloadJSON to tell which extension started the download.
        library.startedBy[*item] = loaded.host;
        auto& number = library.downloadIDs[*item];
        // The entry may already have a number if it was met while being adopted; it must keep that
        // one.
        if (!number) {
            number = library.nextDownload++;
            library.downloadEntries[number] = *item;
        }
        return reply(json(number));
    }
    // Both take the same query, and erase removes just what search would have listed for it.
    if (api == "downloads.search" || api == "downloads.erase") {
        const json& query = argument(arguments, 0);
        if (!query.is_object())
            return reply(wrongType(api, "query", "an object"));
        std::vector<std::string> terms;
        if (const json& value = member(query, "query"); !value.is_null()) {
            if (!value.is_array() || !std::all_of(value.begin(), value.end(), [](const json& term) { return term.is_string(); }))
                return reply(wrongType(api, "query", "an array of strings"));
            for (const auto& term : value)
                terms.push_back(term.get<std::string>());
        }
        auto id = extensionCall::integerField(query, "id", api);
        auto url = extensionCall::stringField(query, "url", api);
        auto filename = extensionCall::stringField(query, "filename", api);
        auto state = extensionCall::stringField(query, "state", api);
        auto urlRegex = extensionCall::stringField(query, "urlRegex", api);
        auto filenameRegex = extensionCall::stringField(query, "filenameRegex", api);
        auto exists = extensionCall::booleanField(query, "exists", api);
        auto paused = extensionCall::booleanField(query, "paused", api);
        auto limit = extensionCall::integerField(query, "limit", api);
        for (const Error* error : { id ? nullptr : &id.error(), url ? nullptr : &url.error(), filename ? nullptr : &filename.error(), state ? nullptr : &state.error(),
                 urlRegex ? nullptr : &urlRegex.error(), filenameRegex ? nullptr : &filenameRegex.error(), exists ? nullptr : &exists.error(),
                 paused ? nullptr : &paused.error(), limit ? nullptr : &limit.error() }) {
            if (error)
                return reply(*error);
        }
        if (*limit && **limit < 0)
            return reply(failure("Invalid query: 'limit' must not be negative."));
        bool newestFirst = true;
        // Only the first key counts. Left out or empty, the order is newest first; "startTime"
        // gives oldest first.
        if (const json& order = member(query, "orderBy"); !order.is_null()) {
            if (!order.is_array() || !std::all_of(order.begin(), order.end(), [](const json& key) { return key.is_string(); }))
                return reply(wrongType(api, "orderBy", "an array of strings"));
            if (!order.empty()) {
                std::string first = order[0].get<std::string>();
                if (first != "startTime" && first != "-startTime")
                    return reply(failure("Invalid query: this browser orders downloads by startTime only."));
                newestFirst = first == "-startTime";
            }
        }
        // Raw pointers that are released after the loop, so a return between here and there must
        // release what has been compiled already.
        GRegex* urlPattern = nullptr;
        GRegex* filenamePattern = nullptr;
        if (*urlRegex) {
            auto made = compiled(**urlRegex, api, "urlRegex");
            if (!made)
                return reply(made.error());
            urlPattern = *made;
        }
        if (*filenameRegex) {
            auto made = compiled(**filenameRegex, api, "filenameRegex");
            if (!made) {
                if (urlPattern)
                    g_regex_unref(urlPattern);
                return reply(made.error());
            }
            filenamePattern = *made;
        }
        std::vector<DownloadItem> matches;
        // A copy, so that it can be reversed without touching the store. The store itself keeps
        // the newest first.
        auto items = store->items.get();
        if (!newestFirst)
            std::reverse(items.begin(), items.end());
        // A limit of 5 gives 5 entries, a limit of 0 gives them all, and no limit gives 1000.
        size_t wanted = *limit && **limit > 0 ? static_cast<size_t>(**limit) : (*limit ? SIZE_MAX : 1000);
        for (const auto& item : items) {
            if (item.isPrivate || matches.size() >= wanted)
                continue;
            // The id and exists tests read this object, so the filter judges by the very values
            // that the extension is shown.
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
            // No download is ever paused here: asking for paused ones finds none, and asking for
            // those not paused changes nothing.
            if (*paused && **paused)
                continue;
            // The pattern may match anywhere in the address; it has to carry its own anchors to
            // cover the whole.
            if (urlPattern && !g_regex_match(urlPattern, item.url.c_str(), G_REGEX_MATCH_DEFAULT, nullptr))
                continue;
            if (filenamePattern && !g_regex_match(filenamePattern, item.path.c_str(), G_REGEX_MATCH_DEFAULT, nullptr))
                continue;
            // The line break keeps an ordinary term from matching across the end of the path and
            // the start of the address.
            std::string haystack = item.path + "\n" + item.url;
            bool all = std::all_of(terms.begin(), terms.end(), [&](const std::string& term) {
                // "-pdf" leaves out the entries that contain "pdf". A lone "-" is looked for as it
                // is. The search is sensitive to case.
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
        json answer = json::array();
        if (api == "downloads.search") {
            for (const auto& item : matches)
                answer.push_back(downloadJSON(item));
            return reply(answer);
        }
        // The matches are copies, so erasing from the store does not disturb this loop.
        for (const auto& item : matches) {
            int number = library.downloadIDs[item.id];
            // Only the entries that the store did erase are answered.
            if (store->erase(item.id))
                answer.push_back(number);
        }
        // Sends onErased for them before the reply goes out.
        downloadsChanged();
        return reply(answer);
    }
    if (api == "downloads.setUiOptions") {
        if (!loaded.grants->hasPermission("downloads.ui"))
            return reply(failure("The \"downloads.ui\" permission is required."));
        const json& options = argument(arguments, 0);
        if (!options.is_object())
            return reply(wrongType(api, "options", "an object"));
        const json& enabled = member(options, "enabled");
        if (!enabled.is_boolean())
            return reply(wrongType(api, "enabled", "a boolean"));
        // Recorded under the extension's host, so that each one switches only its own wish. The
        // value is turned round: enabled false means hidden.
        store->setFlyerHiddenBy(loaded.host, !enabled.get<bool>());
        return reply(json());
    }
    if (api == "downloads.showDefaultFolder") {
        std::string folder = web->folder();
        if (m_dependencies.openFile)
            m_dependencies.openFile(folder);
        else
            FileActions::openFolder(folder);
        return reply(json());
    }

    // The functions of one download.
    auto found = entry(argument(arguments, 0), "downloadId");
    if (!found)
        return reply(found.error());
    // Copied, because cancelling or telling changes below may alter the list that the pointer
    // leads into.
    const DownloadItem item = **found;
    if (api == "downloads.pause") {
        // Both cases fail; only the reason given differs.
        if (item.state != DownloadItem::State::Active)
            return reply(failure("Download must be in progress"));
        return reply(failure("This browser cannot pause a download; it can only cancel it."));
    }
    if (api == "downloads.resume")
        return reply(failure("Download must be resumable"));
    if (api == "downloads.cancel") {
        // Cancelling a download that has ended does nothing and still succeeds.
        if (item.state == DownloadItem::State::Active) {
            // Noted before the store is told, so that the reason is already there when the failed
            // state is noticed; otherwise it would be reported as a network failure.
            library.cancelled.insert(item.id);
            store->cancel(item.id);
        }
        return reply(json());
    }
    // downloadJSON gives each download as "safe", so there is none to accept.
    if (api == "downloads.acceptDanger")
        return reply(failure("Download must be dangerous"));
    if (api == "downloads.getFileIcon") {
        const json& options = argument(arguments, 1);
        if (!options.is_null() && !options.is_object())
            return reply(wrongType(api, "options", "an object"));
        auto size = extensionCall::integerField(options, "size", api);
        if (!size)
            return reply(size.error());
        // The size is 32 when not given, and 16 is the only other one taken.
        int side = size->value_or(32);
        if (side != 16 && side != 32)
            return reply(failure("Invalid size"));
        return reply(json("data:image/png;base64," + base64(fileIconPNG(item.path, side))));
    }
    if (api == "downloads.show") {
        if (m_dependencies.revealFile)
            m_dependencies.revealFile(item.path);
        else
            FileActions::reveal(item.path);
        return reply(json());
    }
    if (api == "downloads.removeFile") {
        if (item.state != DownloadItem::State::Done)
            return reply(failure("Download must be complete"));
        if (!regularFileThere(item.path))
            return reply(failure("Download file already deleted"));
        // Only the file goes; the entry stays in the list and search still finds it, with exists
        // false.
        if (g_unlink(item.path.c_str()) != 0)
            return reply(failure("The file could not be removed."));
        // Must come before downloadsChanged, which looks at the disk only for the ids in this set
        // and then empties it.
        library.recheckExists.insert(item.id);
        downloadsChanged();
        return reply(json());
    }
    if (api == "downloads.open") {
        if (!loaded.grants->hasPermission("downloads.open"))
            return reply(failure("The \"downloads.open\" permission is required."));
        if (item.state != DownloadItem::State::Done)
            return reply(failure("Download must be complete"));
        if (!regularFileThere(item.path))
            return reply(failure("Download file already deleted"));
        std::weak_ptr<ExtensionRuntime*> alive = m_alive;
        // Runs when the person answers, long after this call has returned, hence the copies of the
        // path and the moved reply. From here on `reply` must not be used, and both ways below
        // return without it.
        auto answered = [alive, path = item.path, reply = std::move(reply)](bool yes) {
            guarded("opening a download", [&] {
                if (!yes)
                    return reply(failure("The person did not allow opening the file."));
                auto runtime = alive.lock();
                if (runtime && (*runtime)->m_dependencies.openFile)
                    (*runtime)->m_dependencies.openFile(path);
                else
                    FileActions::open(path);
                reply(json());
            });
        };
        // The person is shown only the file's name, without its folders. GLib allocates the
        // string, so it is copied and freed.
        char* base = g_path_get_basename(item.path.c_str());
        std::string name = base;
        g_free(base);
        // When set, this takes the place of the window and receives the same callback, so a
        // refusal or a yes is handled alike in both.
        if (m_dependencies.confirmOpen)
            return m_dependencies.confirmOpen(loaded.manifest.name, name, std::move(answered));
        installExtensionsStylesheet();
        auto* question = Gtk::make_managed<QuestionWindow>(QuestionWindow::Wording {
            .windowTitle = L("Ouvrir un fichier téléchargé"),
            .question = formatL("Ouvrir « %@ » ?", { name }),
            .goAhead = L("Ouvrir"),
        }, std::move(answered));
        question->addLine(formatL("L'extension « %@ » veut ouvrir ce fichier téléchargé avec l'application habituelle.", { loaded.manifest.name }));
        QuestionWindow::placeAndShow(*question, keyWindow());
        return;
    }
    // Reached only by a name that matched nothing above, and only with a valid download number,
    // since the lookup comes first.
    reply(failure("chrome." + api + " is not supported by this browser."));
}

}
