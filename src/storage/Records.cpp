/*
 * Turns the program's stored records into JSON text and back. Encoding goes from an encodeJSON()
 * overload through encodeList() to the write() overload of the record; boosts and privacy
 * statistics are JSON objects and drive the JsonWriter themselves. Decoding goes from a decode
 * function through decodeFile(), which owns the JsonCursor and turns a DecodeError into none, to
 * one reader per record type. Each reader takes keys in any order, skips unknown ones and ends by
 * checking that the required ones were there. The key names in a write() and in its reader must
 * stay the same, or saved files stop loading.
 */
#include "storage/Records.h"

#include "storage/Json.h"
#include "storage/JsonCursor.h"

#include <glib.h>

#include <algorithm>

namespace vantrel {

namespace {

// Sub-tabs nest a few levels at most; a file nested deeper than this was not
// written by the program and would otherwise exhaust the stack.
constexpr int maximumLogbookDepth = 256;

// U+0085 (next line) is a control character in Unicode, so g_unichar_isspace() does not count it
// as a space and it has to be named here.
bool isWhiteSpaceOrLineBreak(gunichar c)
{
    return g_unichar_isspace(c) || c == 0x85;
}

// Encoding.

void write(JsonWriter& writer, const LogbookEntry& entry)
{
    writer.beginObject();
    writer.field("id", entry.id);
    writer.field("title", entry.title);
    writer.optional("url", entry.url);
    writer.field("closedAt", entry.closedAt);
    // Written even for an entry without sub-tabs, as an empty array, because readLogbookEntry()
    // requires this key. Each child is a full entry of the same shape, so the function calls
    // itself.
    writer.key("children");
    writer.beginArray();
    for (const auto& child : entry.children)
        write(writer, child);
    writer.endArray();
    writer.endObject();
}

void write(JsonWriter& writer, const HistoryEntry& entry)
{
    writer.beginObject();
    writer.field("id", entry.id);
    writer.field("url", entry.url);
    writer.field("title", entry.title);
    writer.field("date", entry.date);
    writer.endObject();
}

void write(JsonWriter& writer, const Bookmark& bookmark)
{
    writer.beginObject();
    writer.field("id", bookmark.id);
    writer.field("title", bookmark.title);
    writer.field("url", bookmark.url);
    writer.field("folder", bookmark.folder);
    writer.field("source", bookmark.source);
    writer.endObject();
}

void write(JsonWriter& writer, const Boost& boost)
{
    writer.beginObject();
    writer.field("dark", boost.dark);
    writer.field("readable", boost.readable);
    writer.field("calm", boost.calm);
    writer.field("zoom", boost.zoom);
    writer.field("css", boost.css);
    writer.endObject();
}

void write(JsonWriter& writer, const DownloadItem& item)
{
    // The address and the private flag of a download are not written, so they last in memory only.
    // readDownloadItem() still accepts both keys.
    writer.beginObject();
    writer.field("id", item.id);
    writer.field("name", item.name);
    writer.field("path", item.path);
    writer.field("source", item.source);
    writer.field("date", item.date);
    // The state is stored as a word, not as its enum number, so reordering the enumerators leaves
    // old files readable.
    writer.field("state", rawValue(item.state));
    writer.field("bytes", item.bytes);
    writer.field("progress", item.progress);
    writer.endObject();
}

void write(JsonWriter& writer, const InstalledExtension& extension)
{
    writer.beginObject();
    writer.field("id", extension.id);
    writer.field("name", extension.name);
    writer.field("enabled", extension.enabled);
    writer.field("folder", extension.folder);
    writer.endObject();
}

void write(JsonWriter& writer, const TVChannel& channel)
{
    writer.beginObject();
    writer.field("id", channel.id);
    writer.field("name", channel.name);
    writer.field("url", channel.url);
    writer.field("start", channel.start);
    writer.field("end", channel.end);
    writer.field("enabled", channel.enabled);
    // Neither picture path is among the keys readTVChannel() requires, so a channel without them
    // loads again.
    writer.optional("logoPath", channel.logoPath);
    writer.optional("backdropPath", channel.backdropPath);
    writer.endObject();
}

void write(JsonWriter& writer, const TVRecent& recent)
{
    writer.beginObject();
    writer.field("title", recent.title);
    writer.field("url", recent.url);
    writer.optional("channelID", recent.channelID);
    writer.field("date", recent.date);
    writer.optional("thumb", recent.thumb);
    writer.endObject();
}

void write(JsonWriter& writer, const KeepItem& keep)
{
    writer.beginObject();
    writer.field("id", keep.id);
    writer.field("text", keep.text);
    writer.optional("url", keep.url);
    writer.field("pageTitle", keep.pageTitle);
    writer.field("date", keep.date);
    writer.field("note", keep.note);
    writer.field("color", keep.color);
    writer.endObject();
}

void write(JsonWriter& writer, const PersonalNote& note)
{
    writer.beginObject();
    writer.field("id", note.id);
    writer.field("title", note.title);
    writer.field("body", note.body);
    writer.field("date", note.date);
    writer.endObject();
}

void write(JsonWriter& writer, const ZapRule& zap)
{
    writer.beginObject();
    writer.field("id", zap.id);
    writer.field("host", zap.host);
    writer.field("selector", zap.selector);
    writer.field("date", zap.date);
    writer.endObject();
}

// A guess of one record's encoded size, so the text grows at most once or
// twice for a large list.
template<typename Record>
std::optional<std::string> encodeList(const std::vector<Record>& records, size_t bytesPerRecord)
{
    // The 16 extra bytes leave room for the brackets, also when the list is empty: 10 records
    // guessed at 200 bytes each ask for 2016 bytes.
    JsonWriter writer(records.size() * bytesPerRecord + 16);
    writer.beginArray();
    for (const auto& record : records)
        write(writer, record);
    writer.endArray();
    // result() is called on an rvalue, so the writer is given up here and must not be used
    // afterwards.
    return std::move(writer).result();
}

// Decoding.

// Each bit of `seen` marks a required key that the record held.
void requireKeys(unsigned seen, unsigned count)
{
    // The mask has the lowest `count` bits set: for 4 keys it is 15, and a record lacking the key
    // of bit 2 arrives with 13 and is refused. Readers must therefore give required keys the bits
    // 1, 2, 4… without a gap and pass their exact number. A key that appears twice sets the same
    // bit again and does not make up for a missing one.
    if (seen != (1u << count) - 1)
        throw DecodeError("a required key is missing");
}

// Reads one entry and, through itself, its sub-tabs. `depth` is 0 for an entry of the top list and
// grows by one per level.
LogbookEntry readLogbookEntry(JsonCursor& in, int depth)
{
    // Checked before anything of the entry is read, so the recursion stops here: depth 256 is
    // still accepted, 257 throws.
    if (depth > maximumLogbookDepth)
        throw DecodeError("sub-tabs nested too deep");
    LogbookEntry entry;
    unsigned seen = 0;
    in.forEachMember([&](std::string_view key) {
        if (key == "id") {
            entry.id = in.readUuid();
            seen |= 1;
        } else if (key == "title") {
            entry.title = in.readText(StoredLimits::title);
            seen |= 2;
        } else if (key == "url") {
            // Sets no bit in `seen`, so an entry without an address passes requireKeys().
            entry.url = in.readOptionalUrl();
        } else if (key == "closedAt") {
            entry.closedAt = in.readDate();
            seen |= 4;
        } else if (key == "children") {
            // If the key appears twice, the later list replaces the earlier one instead of being
            // added to it.
            entry.children.clear();
            in.forEachElement([&] {
                // A refused sub-tab goes alone; its parent stays.
                if (auto child = in.readRecord([&] { return readLogbookEntry(in, depth + 1); }))
                    entry.children.push_back(std::move(*child));
            });
            // Set once the array has been read, even if it was empty or its sub-tabs were refused:
            // the key must be there, not any child.
            seen |= 8;
        } else {
            // The value of an unknown key still has to be read past, or the cursor would stand on
            // it when the next key is due. This lets a file with additional keys load.
            in.skipValue();
        }
    });
    // The four are id, title, closedAt and children, so `seen` must be 1 + 2 + 4 + 8 = 15.
    requireKeys(seen, 4);
    return entry;
}

// Has the one-argument form that decodeList() takes as a function pointer, and starts the depth
// count.
LogbookEntry readLogbookEntry(JsonCursor& in)
{
    return readLogbookEntry(in, 0);
}

// Follows the pattern of the other flat readers: each required key stores its field and sets its
// own bit. When a field is added as required, files saved before it existed no longer pass
// requireKeys(); an optional one must be left without a bit.
HistoryEntry readHistoryEntry(JsonCursor& in)
{
    HistoryEntry entry;
    unsigned seen = 0;
    in.forEachMember([&](std::string_view key) {
        if (key == "id") {
            entry.id = in.readUuid();
            seen |= 1;
        } else if (key == "url") {
            entry.url = in.readUrl();
            seen |= 2;
        } else if (key == "title") {
            entry.title = in.readText(StoredLimits::title);
            seen |= 4;
        } else if (key == "date") {
            entry.date = in.readDate();
            seen |= 8;
        } else {
            in.skipValue();
        }
    });
    requireKeys(seen, 4);
    return entry;
}

Bookmark readBookmark(JsonCursor& in)
{
    Bookmark bookmark;
    unsigned seen = 0;
    in.forEachMember([&](std::string_view key) {
        if (key == "id") {
            bookmark.id = in.readUuid();
            seen |= 1;
        } else if (key == "title") {
            bookmark.title = in.readText(StoredLimits::title);
            seen |= 2;
        } else if (key == "url") {
            bookmark.url = in.readUrl();
            seen |= 4;
        } else if (key == "folder") {
            bookmark.folder = in.readText(StoredLimits::name);
            seen |= 8;
        } else if (key == "source") {
            bookmark.source = in.readText(StoredLimits::name);
            seen |= 16;
        } else {
            in.skipValue();
        }
    });
    // All five fields are required, so a bookmark without a folder needs an empty "folder" text
    // rather than no key.
    requireKeys(seen, 5);
    return bookmark;
}

// Reads the value that belongs to one host; the host itself is the key in the surrounding object
// and is handled by readBoosts().
Boost readBoost(JsonCursor& in)
{
    Boost boost;
    unsigned seen = 0;
    in.forEachMember([&](std::string_view key) {
        if (key == "dark") {
            boost.dark = in.readBool();
            seen |= 1;
        } else if (key == "readable") {
            boost.readable = in.readBool();
            seen |= 2;
        } else if (key == "calm") {
            boost.calm = in.readBool();
            seen |= 4;
        } else if (key == "zoom") {
            boost.zoom = in.readDouble();
            seen |= 8;
        } else if (key == "css") {
            boost.css = in.readText(StoredLimits::text);
            seen |= 16;
        } else {
            in.skipValue();
        }
    });
    requireKeys(seen, 5);
    return boost;
}

DownloadItem readDownloadItem(JsonCursor& in)
{
    DownloadItem item;
    unsigned seen = 0;
    in.forEachMember([&](std::string_view key) {
        if (key == "id") {
            item.id = in.readUuid();
            seen |= 1;
        } else if (key == "name") {
            item.name = in.readText(StoredLimits::name);
            seen |= 2;
        } else if (key == "path") {
            item.path = in.readBoundedText(StoredLimits::path);
            seen |= 4;
        } else if (key == "source") {
            item.source = in.readText(StoredLimits::name);
            seen |= 8;
        } else if (key == "date") {
            item.date = in.readDate();
            seen |= 16;
        } else if (key == "state") {
            // An unknown word throws instead of falling back to a default state, so a new state
            // must be added to downloadStateFromRawValue() as well as to rawValue().
            auto state = downloadStateFromRawValue(in.readStringView());
            if (!state)
                throw DecodeError("state: unknown value");
            item.state = *state;
            seen |= 32;
        } else if (key == "bytes") {
            item.bytes = in.readInt();
            seen |= 64;
        } else if (key == "progress") {
            item.progress = in.readDouble();
            // These two keys set no bit, so files without them, such as those written by write()
            // above, are complete.
            seen |= 128;
        } else if (key == "url" || key == "private") {
            // Files of earlier versions also held the address and a private
            // flag: the address is kept for this run, and a private entry is
            // marked so that the store drops it.
            if (key == "url")
                item.url = in.readBoundedText(StoredLimits::address);
            else
                item.isPrivate = in.readBool();
        } else {
            in.skipValue();
        }
    });
    // Eight required keys, so `seen` must reach 255. The state is adjusted only after this check,
    // when it is known to come from the file.
    requireKeys(seen, 8);
    // A download still active in the file was cut off when its run ended.
    if (item.state == DownloadItem::State::Active)
        item.state = DownloadItem::State::Failed;
    return item;
}

InstalledExtension readInstalledExtension(JsonCursor& in)
{
    InstalledExtension extension;
    unsigned seen = 0;
    in.forEachMember([&](std::string_view key) {
        if (key == "id") {
            // The id is read as plain text with a length limit, not as a UUID like the ids of
            // bookmarks or downloads.
            extension.id = in.readBoundedText(StoredLimits::identifier);
            seen |= 1;
        } else if (key == "name") {
            extension.name = in.readText(StoredLimits::name);
            seen |= 2;
        } else if (key == "enabled") {
            extension.enabled = in.readBool();
            seen |= 4;
        } else if (key == "folder") {
            extension.folder = in.readBoundedText(StoredLimits::path);
            seen |= 8;
        } else {
            in.skipValue();
        }
    });
    requireKeys(seen, 4);
    return extension;
}

TVChannel readTVChannel(JsonCursor& in)
{
    TVChannel channel;
    unsigned seen = 0;
    in.forEachMember([&](std::string_view key) {
        if (key == "id") {
            channel.id = in.readBoundedText(StoredLimits::identifier);
            seen |= 1;
        } else if (key == "name") {
            channel.name = in.readText(StoredLimits::name);
            seen |= 2;
        } else if (key == "url") {
            channel.url = in.readUrl();
            seen |= 4;
        } else if (key == "start") {
            // The start and end stay texts as stored; their form is not checked here.
            channel.start = in.readText(StoredLimits::name);
            seen |= 8;
        } else if (key == "end") {
            channel.end = in.readText(StoredLimits::name);
            seen |= 16;
        } else if (key == "enabled") {
            channel.enabled = in.readBool();
            seen |= 32;
        } else if (key == "logoPath") {
            channel.logoPath = in.readOptionalBoundedText(StoredLimits::path);
        } else if (key == "backdropPath") {
            channel.backdropPath = in.readOptionalBoundedText(StoredLimits::path);
        } else {
            in.skipValue();
        }
    });
    // Six keys are required (63); the two picture paths are not counted.
    requireKeys(seen, 6);
    return channel;
}

TVRecent readTVRecent(JsonCursor& in)
{
    TVRecent recent;
    unsigned seen = 0;
    in.forEachMember([&](std::string_view key) {
        if (key == "title") {
            recent.title = in.readText(StoredLimits::title);
            seen |= 1;
        } else if (key == "url") {
            recent.url = in.readUrl();
            seen |= 2;
        } else if (key == "channelID") {
            recent.channelID = in.readOptionalBoundedText(StoredLimits::identifier);
        } else if (key == "date") {
            recent.date = in.readDate();
            seen |= 4;
        } else if (key == "thumb") {
            recent.thumb = in.readOptionalBoundedText(StoredLimits::path);
        } else {
            in.skipValue();
        }
    });
    // Only title, url and date are required (7). The channel and the thumbnail may be missing.
    requireKeys(seen, 3);
    return recent;
}

KeepItem readKeepItem(JsonCursor& in)
{
    KeepItem keep;
    unsigned seen = 0;
    in.forEachMember([&](std::string_view key) {
        if (key == "id") {
            keep.id = in.readUuid();
            seen |= 1;
        } else if (key == "text") {
            keep.text = in.readText(StoredLimits::text);
            seen |= 2;
        } else if (key == "url") {
            // An optional key in the middle of the chain takes no bit, so the next required key,
            // "pageTitle", goes on with 4. Giving this one a bit would make every keep without an
            // address fail.
            keep.url = in.readOptionalUrl();
        } else if (key == "pageTitle") {
            keep.pageTitle = in.readText(StoredLimits::title);
            seen |= 4;
        } else if (key == "date") {
            keep.date = in.readDate();
            seen |= 8;
        } else if (key == "note") {
            keep.note = in.readText(StoredLimits::text);
            seen |= 16;
        } else if (key == "color") {
            keep.color = in.readText(StoredLimits::name);
            seen |= 32;
        } else {
            in.skipValue();
        }
    });
    requireKeys(seen, 6);
    return keep;
}

PersonalNote readPersonalNote(JsonCursor& in)
{
    PersonalNote note;
    unsigned seen = 0;
    in.forEachMember([&](std::string_view key) {
        if (key == "id") {
            note.id = in.readUuid();
            seen |= 1;
        } else if (key == "title") {
            note.title = in.readText(StoredLimits::title);
            seen |= 2;
        } else if (key == "body") {
            note.body = in.readText(StoredLimits::text);
            seen |= 4;
        } else if (key == "date") {
            note.date = in.readDate();
            seen |= 8;
        } else {
            in.skipValue();
        }
    });
    // An empty title or body still has to be present as a key; only a missing key is refused here.
    requireKeys(seen, 4);
    return note;
}

ZapRule readZapRule(JsonCursor& in)
{
    ZapRule zap;
    unsigned seen = 0;
    in.forEachMember([&](std::string_view key) {
        if (key == "id") {
            zap.id = in.readUuid();
            seen |= 1;
        } else if (key == "host") {
            // The host and the selector each have their own length limit, passed to the same
            // bounded read.
            zap.host = in.readBoundedText(StoredLimits::host);
            seen |= 2;
        } else if (key == "selector") {
            zap.selector = in.readBoundedText(StoredLimits::identifier);
            seen |= 4;
        } else if (key == "date") {
            zap.date = in.readDate();
            seen |= 8;
        } else {
            in.skipValue();
        }
    });
    requireKeys(seen, 4);
    return zap;
}

// Reads the single object of the statistics file, not a list element, so decodeFile() calls it
// directly and no readRecord() stands between a DecodeError and the whole file.
PrivacyStatsData readPrivacyStats(JsonCursor& in)
{
    PrivacyStatsData stats;
    unsigned seen = 0;
    in.forEachMember([&](std::string_view key) {
        if (key == "trackers") {
            stats.trackers = in.readInt();
            seen |= 1;
        } else if (key == "cookies") {
            stats.cookies = in.readInt();
            seen |= 2;
        } else if (key == "ads") {
            stats.ads = in.readInt();
            seen |= 4;
        } else if (key == "pages") {
            stats.pages = in.readInt();
            seen |= 8;
        } else if (key == "since") {
            stats.since = in.readDate();
            seen |= 16;
        } else if (key == "topSites") {
            // The hosts are the keys of this inner object, so it is read with a second
            // forEachMember() whose keys are data and not field names.
            stats.topSites.clear();
            in.forEachMember([&](std::string_view host) {
                // The count is read before the host is judged, because the value must be consumed
                // even when the pair is dropped.
                int64_t count = in.readInt();
                // A host no site has: that one count is left out.
                if (host.size() > StoredLimits::host) {
                    DecodeCutWatch::noteCut();
                    return;
                }
                // A host listed twice keeps its last count: 3 followed by 5 gives 5, not 8.
                stats.topSites.insert_or_assign(std::string(host), count);
            });
            seen |= 32;
        } else {
            in.skipValue();
        }
    });
    requireKeys(seen, 6);
    return stats;
}

// Reads an object whose keys are hosts and whose values are boosts. Unlike the elements of a list,
// a boost is not wrapped in readRecord().
std::map<std::string, Boost> readBoosts(JsonCursor& in)
{
    std::map<std::string, Boost> boosts;
    in.forEachMember([&](std::string_view host) {
        // Read in full before the length check, so that a dropped host leaves the cursor after its
        // value. The length is counted in bytes, and a host exactly at the limit is kept.
        Boost boost = readBoost(in);
        // A host no site has: that one boost is left out.
        if (host.size() > StoredLimits::host) {
            DecodeCutWatch::noteCut();
            return;
        }
        boosts.insert_or_assign(std::string(host), std::move(boost));
    });
    return boosts;
}

// Reads the whole text with `read`; any failure rejects the whole file.
template<typename Read>
auto decodeFile(std::string_view text, Read read) -> std::optional<decltype(read(std::declval<JsonCursor&>()))>
{
    // finish() runs after the value and inside the try, so a DecodeError it throws also discards a
    // value that was already read. Only DecodeError becomes none; other exceptions, such as a
    // failed allocation, go on to the caller.
    try {
        JsonCursor in(text);
        auto value = read(in);
        in.finish();
        return value;
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

// Here `readRecord` is the reader function of the record type, while in.readRecord() is the
// cursor's method that runs it and gives none for a refused record.
template<typename Record>
std::optional<std::vector<Record>> decodeList(std::string_view text, Record (*readRecord)(JsonCursor&))
{
    return decodeFile(text, [readRecord, size = text.size()](JsonCursor& in) {
        // The reserve below is a starting size, not a limit: 12,800 bytes of text reserve 100
        // records, and past 12.8 million bytes it stays at 100,000 and the vector grows as needed.
        std::vector<Record> records;
        // About one record per 128 bytes: a long list is not moved again and again.
        records.reserve(std::min<size_t>(size / 128, 100000));
        // A record refused for an over-long field goes alone.
        in.forEachElement([&] {
            // A refused record adds nothing, and the others keep their order from the file.
            if (auto record = in.readRecord([&] { return readRecord(in); }))
                records.push_back(std::move(*record));
        });
        return records;
    });
}

}

// True when the boost changes nothing: the three switches are off, the zoom is exactly 1 and the
// CSS is empty or only white space. A CSS of a line break and two spaces is neutral; one with a
// single letter, or a comment, is not.
bool Boost::isNeutral() const
{
    if (dark || readable || calm || zoom != 1.0)
        return false;
    const char* text = css.data();
    const char* end = text + css.size();
    while (text < end) {
        // GLib returns -1 for an invalid sequence and -2 for one cut off at the end; both make the
        // boost count as not neutral. The check has to come before g_utf8_next_char(), which
        // trusts the lead byte for the length and could otherwise step past `end`.
        gunichar c = g_utf8_get_char_validated(text, end - text);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !isWhiteSpaceOrLineBreak(c))
            return false;
        text = g_utf8_next_char(text);
    }
    return true;
}

// These words are the file format; downloadStateFromRawValue() must know each of them, or a saved
// list cannot be read back.
const char* rawValue(DownloadItem::State state)
{
    switch (state) {
    case DownloadItem::State::Active:
        return "active";
    case DownloadItem::State::Done:
        return "done";
    case DownloadItem::State::Failed:
        return "failed";
    }
    // Reached only by a value that is none of the enumerators, so that a valid word is returned in
    // that case too.
    return "failed";
}

// The match is exact, case included: "done" is known, "Done" gives none, and readDownloadItem()
// then throws.
std::optional<DownloadItem::State> downloadStateFromRawValue(std::string_view text)
{
    if (text == "active")
        return DownloadItem::State::Active;
    if (text == "done")
        return DownloadItem::State::Done;
    if (text == "failed")
        return DownloadItem::State::Failed;
    return std::nullopt;
}

std::optional<std::string> encodeJSON(const std::vector<LogbookEntry>& entries)
{
    // The guess counts top-level entries only; sub-tabs come on top of it and can make the text
    // grow.
    return encodeList(entries, 160);
}

std::optional<std::string> encodeJSON(const std::vector<HistoryEntry>& entries)
{
    return encodeList(entries, 200);
}

std::optional<std::string> encodeJSON(const std::vector<Bookmark>& bookmarks)
{
    return encodeList(bookmarks, 200);
}

// Written as one object with the host as key, in the sorted order of the map, which is the shape
// readBoosts() expects.
std::optional<std::string> encodeJSON(const std::map<std::string, Boost>& boosts)
{
    // Two boosts ask for 2 × 96 + 16 = 208 bytes; long CSS goes beyond the guess.
    JsonWriter writer(boosts.size() * 96 + 16);
    writer.beginObject();
    for (const auto& [host, boost] : boosts) {
        writer.key(host);
        write(writer, boost);
    }
    writer.endObject();
    return std::move(writer).result();
}

std::optional<std::string> encodeJSON(const std::vector<DownloadItem>& downloads)
{
    return encodeList(downloads, 220);
}

std::optional<std::string> encodeJSON(const std::vector<InstalledExtension>& extensions)
{
    return encodeList(extensions, 160);
}

std::optional<std::string> encodeJSON(const std::vector<TVChannel>& channels)
{
    return encodeList(channels, 160);
}

std::optional<std::string> encodeJSON(const std::vector<TVRecent>& recents)
{
    return encodeList(recents, 160);
}

std::optional<std::string> encodeJSON(const std::vector<KeepItem>& keeps)
{
    return encodeList(keeps, 320);
}

std::optional<std::string> encodeJSON(const std::vector<PersonalNote>& notes)
{
    return encodeList(notes, 320);
}

std::optional<std::string> encodeJSON(const std::vector<ZapRule>& zaps)
{
    return encodeList(zaps, 160);
}

std::optional<std::string> encodeJSON(const PrivacyStatsData& stats)
{
    JsonWriter writer(stats.topSites.size() * 32 + 128);
    writer.beginObject();
    writer.field("trackers", stats.trackers);
    writer.field("cookies", stats.cookies);
    writer.field("ads", stats.ads);
    writer.field("pages", stats.pages);
    writer.field("since", stats.since);
    // The inner object is written even without any site, because readPrivacyStats() counts
    // "topSites" among its six required keys.
    writer.key("topSites");
    writer.beginObject();
    for (const auto& [host, count] : stats.topSites)
        writer.field(host, count);
    writer.endObject();
    writer.endObject();
    return std::move(writer).result();
}

// None means the text could not be decoded, while an empty array gives an empty list, so callers
// can tell a damaged file from one without entries. The same holds for the other list decoders.
std::optional<std::vector<LogbookEntry>> decodeLogbook(std::string_view text)
{
    // readLogbookEntry has two overloads; the parameter type of decodeList() selects the one
    // without a depth.
    return decodeList<LogbookEntry>(text, readLogbookEntry);
}

std::optional<std::vector<HistoryEntry>> decodeHistory(std::string_view text)
{
    return decodeList<HistoryEntry>(text, readHistoryEntry);
}

std::optional<std::vector<Bookmark>> decodeBookmarks(std::string_view text)
{
    return decodeList<Bookmark>(text, readBookmark);
}

std::optional<std::map<std::string, Boost>> decodeBoosts(std::string_view text)
{
    // Goes straight to decodeFile(), since the file holds an object and not an array.
    return decodeFile(text, readBoosts);
}

// No returned item is Active, as the reader turns that state into Failed. Private entries are
// still in the list with their flag set, and dropping them is left to the caller.
std::optional<std::vector<DownloadItem>> decodeDownloads(std::string_view text)
{
    return decodeList<DownloadItem>(text, readDownloadItem);
}

std::optional<std::vector<InstalledExtension>> decodeExtensions(std::string_view text)
{
    return decodeList<InstalledExtension>(text, readInstalledExtension);
}

std::optional<std::vector<TVChannel>> decodeTVChannels(std::string_view text)
{
    return decodeList<TVChannel>(text, readTVChannel);
}

std::optional<std::vector<TVRecent>> decodeTVRecents(std::string_view text)
{
    return decodeList<TVRecent>(text, readTVRecent);
}

std::optional<std::vector<KeepItem>> decodeKeeps(std::string_view text)
{
    return decodeList<KeepItem>(text, readKeepItem);
}

std::optional<std::vector<PersonalNote>> decodeNotes(std::string_view text)
{
    return decodeList<PersonalNote>(text, readPersonalNote);
}

std::optional<std::vector<ZapRule>> decodeZaps(std::string_view text)
{
    return decodeList<ZapRule>(text, readZapRule);
}

// Gives either the complete statistics or none; only over-long hosts in "topSites" are left out
// one by one.
std::optional<PrivacyStatsData> decodePrivacyStats(std::string_view text)
{
    return decodeFile(text, readPrivacyStats);
}

}
