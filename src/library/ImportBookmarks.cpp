// The bookmark readers of the three families, and the limits that keep what
// they hand over storable.
#include "library/ImportReaders.h"

#include "library/PropertyList.h"
#include "platform/FileSystem.h"
#include "platform/Localize.h"
#include "storage/StoredLimits.h"

#include <glib.h>
#include <nlohmann/json.hpp>
#include <plist/plist.h>


namespace vantrel::BrowserImporter {

namespace {

using Json = nlohmann::json;

// The other browsers' own folders get the names this program gives them:
// their files hold English names or internal keys ("Other bookmarks",
// "toolbar"), which the person would otherwise see in their library.
std::string chromiumRootFolder(const std::string& key, const std::string* name)
{
    if (key == "bookmark_bar")
        return L("Barre des signets");
    if (key == "other")
        return L("Autres signets");
    if (key == "synced")
        return L("Signets mobiles");
    // A root with another key keeps its own name, or shows the key itself when the file gives it
    // no string name.
    return name ? *name : key;
}

// Firefox's roots are known by their fixed identifiers; its first-run
// folder of Mozilla's links by its name.
std::string firefoxFolder(const std::string& title, const std::string& guid, std::string_view sourceName)
{
    // The identifier is tested before the title, so a person's own folder titled "toolbar" is not
    // renamed. A bookmark whose parent row is missing comes with both texts empty and gets an
    // empty folder name.
    if (guid == "toolbar_____")
        return L("Barre des signets");
    if (guid == "menu________")
        return L("Menu des signets");
    if (guid == "unfiled_____")
        return L("Autres signets");
    if (guid == "mobile______")
        return L("Signets mobiles");
    if (title == "Mozilla Firefox")
        return formatL("Liens de %@", { std::string(sourceName) });
    return title;
}

// Applied to a leaf's folder when its bookmark is made, not on the way down, so walkSafari can
// still compare the folder with the raw "BookmarksBar".
std::string safariFolder(const std::string& folder)
{
    if (folder == "BookmarksBar")
        return L("Barre des signets");
    if (folder == "BookmarksMenu")
        return L("Menu des signets");
    return folder;
}

bool isWebAddress(const Url& url)
{
    return url.scheme() == "http" || url.scheme() == "https";
}

std::string titleOrHost(std::string_view title, const Url& url)
{
    if (!title.empty())
        return storableText(title, StoredLimits::title);
    return url.host() ? storableText(*url.host(), StoredLimits::title) : std::string();
}

// Cuts the folder and source names itself, but takes the title as given: callers pass it through
// storableText or titleOrHost first. The address is moved in, so whatever is read from it must be
// taken before the call.
Bookmark makeBookmark(std::string title, Url url, std::string_view folder, std::string_view sourceName)
{
    return Bookmark { Uuid::random(), std::move(title), std::move(url), storableText(folder, StoredLimits::name),
        storableText(sourceName, StoredLimits::name) };
}

// The pointer leads into the parsed document and holds only while that document lives. Null stands
// for a missing key, and also for a node that is not an object, since find then gives end().
const Json* member(const Json& object, const char* key)
{
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

const std::string* stringMember(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    // get_ref throws on another type, so is_string is tested first; the reference avoids copying
    // the text.
    return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// The node's children when they are all objects; none otherwise.
const Json* objectChildren(const Json& node)
{
    const Json* children = member(node, "children");
    if (!children || !children->is_array())
        return nullptr;
    // One child that is not an object discards the whole list: nine bookmarks and a null give no
    // children at all.
    for (const auto& child : *children) {
        if (!child.is_object())
            return nullptr;
    }
    return children;
}

// Recursive without a depth count of its own: parseChromiumBookmarks has refused files nested past
// maximumNesting before the first call. underBar is handed down unchanged, so a bookmark in a
// subfolder of the bar is an essential too, while folder becomes the name of the nearest named
// folder.
void walkChromiumNode(const Json& node, const std::string& folder, bool underBar, std::string_view sourceName, BookmarkList& into)
{
    const std::string* type = stringMember(node, "type");
    const std::string* name = stringMember(node, "name");
    if (type && *type == "url") {
        if (const std::string* text = stringMember(node, "url")) {
            if (auto url = importableAddress(*text)) {
                // The title is made in its own statement because the next line moves the address
                // away. The host serves only when the name is missing; an empty name stays empty.
                std::string title = name ? storableText(*name, StoredLimits::title) : titleOrHost({}, *url);
                into.bookmarks.push_back(makeBookmark(std::move(title), std::move(*url), folder, sourceName));
                if (underBar)
                    into.essentials.push_back(*text);
            }
        }
    }
    const Json* children = objectChildren(node);
    if (!children)
        return;
    // Only a node of type "folder" with a string name renames what is below it: under "News", the
    // bookmarks of an unnamed folder stay in "News".
    const std::string& childFolder = type && *type == "folder" && name ? *name : folder;
    for (const auto& child : *children)
        walkChromiumNode(child, childFolder, underBar, sourceName, into);
}

// Safari's property list, one node.

std::optional<std::string> plistString(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    if (!text)
        return std::nullopt;
    return std::string(text, static_cast<size_t>(length));
}

plist_t dictionaryItem(plist_t node, const char* key)
{
    if (!node || plist_get_node_type(node) != PLIST_DICT)
        return nullptr;
    return plist_dict_get_item(node, key);
}

// The node's "Children" when it is an array of dictionaries.
plist_t dictionaryChildren(plist_t node)
{
    plist_t children = dictionaryItem(node, "Children");
    if (!children || plist_get_node_type(children) != PLIST_ARRAY)
        return nullptr;
    uint32_t count = plist_array_get_size(children);
    for (uint32_t index = 0; index < count; ++index) {
        if (plist_get_node_type(plist_array_get_item(children, index)) != PLIST_DICT)
            return nullptr;
    }
    return children;
}

// Depth counts from 1 at the node given to walkSafariNode, so 256 levels are walked and a node at
// 257 is left out with all below it. The test also bounds trees that did not pass through
// parseSafariBookmarks.
void walkSafari(plist_t node, const std::string& folder, std::string_view sourceName, BookmarkList& into, size_t depth)
{
    if (!node || plist_get_node_type(node) != PLIST_DICT || depth > maximumNesting)
        return;
    if (plistString(dictionaryItem(node, "WebBookmarkType")) == "WebBookmarkTypeLeaf") {
        if (auto text = plistString(dictionaryItem(node, "URLString"))) {
            if (auto url = importableAddress(*text)) {
                // dictionaryItem gives null for a null node, so without a "URIDictionary" the
                // nested lookup yields nothing and the title falls to the host.
                auto title = plistString(dictionaryItem(dictionaryItem(node, "URIDictionary"), "title"));
                std::string shown = title ? storableText(*title, StoredLimits::title) : titleOrHost({}, *url);
                into.bookmarks.push_back(makeBookmark(std::move(shown), std::move(*url), safariFolder(folder), sourceName));
                // folder is the nearest titled folder, so a bookmark in "BookmarksBar" > "News"
                // arrives with "News" and is no essential, unlike in the Chromium walk, where the
                // whole bar counts.
                if (folder == "BookmarksBar")
                    into.essentials.push_back(*text);
            }
        }
    }
    plist_t children = dictionaryChildren(node);
    if (!children)
        return;
    std::string childFolder = plistString(dictionaryItem(node, "Title")).value_or(folder);
    if (childFolder == "com.apple.ReadingList")
        childFolder = L("Liste de lecture");
    uint32_t count = plist_array_get_size(children);
    for (uint32_t index = 0; index < count; ++index)
        walkSafari(plist_array_get_item(children, index), childFolder, sourceName, into, depth + 1);
}

}

std::string storableText(std::string_view text, size_t limit)
{
    std::string valid;
    if (g_utf8_validate_len(text.data(), text.size(), nullptr)) {
        valid.assign(text);
    } else {
        gchar* repaired = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        valid = repaired;
        g_free(repaired);
    }
    // The repair comes before the cut because it can lengthen the text: an invalid byte becomes
    // U+FFFD, three bytes in UTF-8, so 10 bytes with one bad byte become 12.
    if (valid.size() > limit)
        valid.resize(cutToLimit(valid, limit).size());
    return valid;
}

// A NUL byte also fails the validation, since the length is given explicitly.
std::optional<Url> importableAddress(std::string_view text)
{
    // An address the stored files could not hold would make them refuse the
    // whole record when they are read again.
    if (text.size() > StoredLimits::address || !g_utf8_validate_len(text.data(), text.size(), nullptr))
        return std::nullopt;
    auto url = Url::parse(text);
    if (!url || !isWebAddress(*url))
        return std::nullopt;
    return url;
}

BookmarkList parseChromiumBookmarks(std::string_view json, std::string_view sourceName)
{
    BookmarkList list;
    // The walk follows the file's nesting: a file nested deeper than any
    // browser writes is not read at all.
    if (jsonNesting(json, maximumNesting) > maximumNesting)
        return list;
    Json parsed = Json::parse(json.begin(), json.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || parsed.empty())
        return list;
    const Json* roots = member(parsed, "roots");
    if (!roots || !roots->is_object())
        return list;
    for (const auto& [key, value] : roots->items()) {
        if (!value.is_object())
            continue;
        // A root's own name is the file's; its bookmarks take ours.
        std::string folder = chromiumRootFolder(key, stringMember(value, "name"));
        const std::string* type = stringMember(value, "type");
        if (type && *type == "url") {
            walkChromiumNode(value, folder, key == "bookmark_bar", sourceName, list);
            continue;
        }
        // The walk starts at the root's children: given the root itself, walkChromiumNode would
        // replace the folder by the root's own name, such as "Other bookmarks" for "Autres
        // signets".
        if (const Json* children = objectChildren(value)) {
            for (const auto& child : *children)
                walkChromiumNode(child, folder, key == "bookmark_bar", sourceName, list);
        }
    }
    return list;
}

BookmarkList readChromiumBookmarks(const std::string& path, std::string_view sourceName)
{
    auto contents = readWholeFile(path, maximumBookmarksFileBytes);
    if (!contents)
        return {};
    return parseChromiumBookmarks(*contents, sourceName);
}

void walkSafariNode(plist_t node, const std::string& folder, std::string_view sourceName, BookmarkList& into)
{
    walkSafari(node, folder, sourceName, into, 1);
}

Expected<BookmarkList> parseSafariBookmarks(std::string_view bytes, std::string_view sourceName)
{
    auto parsed = PropertyList::parse(bytes, maximumNesting);
    if (!parsed)
        return Error::make(fileUnreadableCode, L("Signets Safari illisibles"));
    BookmarkList list;
    if (plist_get_node_type(parsed->root()) == PLIST_DICT)
        walkSafariNode(parsed->root(), "", sourceName, list);
    return list;
}

Expected<BookmarkList> readSafariBookmarks(const std::string& path, std::string_view sourceName)
{
    auto bytes = readWholeFile(path, maximumBookmarksFileBytes);
    if (!bytes)
        return bytes.error();
    return parseSafariBookmarks(*bytes, sourceName);
}

Expected<BookmarkList> readFirefoxBookmarks(const std::string& databasePath, std::string_view sourceName)
{
    // Rows come as title, address, folder title, folder identifier. The LEFT JOIN keeps bookmarks
    // whose parent row is missing; the inner JOIN drops those without a matching place.
    auto rows = queryDatabase(databasePath,
        "SELECT b.title, p.url, f.title, f.guid FROM moz_bookmarks b JOIN moz_places p ON b.fk = p.id "
        "LEFT JOIN moz_bookmarks f ON b.parent = f.id WHERE b.type = 1");
    if (!rows)
        return rows.error();
    BookmarkList list;
    for (const auto& row : *rows) {
        if (row.size() < 4)
            continue;
        auto url = importableAddress(row[1]);
        if (!url)
            continue;
        // Title and address are both read before makeBookmark moves the Url away. Only the direct
        // parent's identifier is tested, so toolbar subfolders give no essentials.
        std::string title = titleOrHost(row[0], *url);
        bool onToolbar = row[3] == "toolbar_____";
        std::string address = url->absoluteString();
        list.bookmarks.push_back(makeBookmark(std::move(title), std::move(*url), firefoxFolder(row[2], row[3], sourceName), sourceName));
        if (onToolbar)
            list.essentials.push_back(std::move(address));
    }
    return list;
}

}
