#include "storage/Records.h"

#include "storage/Json.h"

#include <glib.h>

namespace vantrel {

namespace {

using Json = nlohmann::json;
using namespace JsonRead;

// Sub-tabs nest a few levels at most; a file nested deeper than this was not
// written by the program and would otherwise exhaust the stack.
constexpr int maximumLogbookDepth = 256;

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
    writer.beginObject();
    writer.field("id", item.id);
    writer.field("name", item.name);
    writer.field("path", item.path);
    writer.field("source", item.source);
    writer.field("date", item.date);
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
    JsonWriter writer(records.size() * bytesPerRecord + 16);
    writer.beginArray();
    for (const auto& record : records)
        write(writer, record);
    writer.endArray();
    return std::move(writer).result();
}

// Decoding.

LogbookEntry readLogbookEntry(const Json& object, int depth)
{
    if (depth > maximumLogbookDepth)
        throw DecodeError("sub-tabs nested too deep");
    requireObjectValue(object);
    LogbookEntry entry;
    entry.id = requireUuid(object, "id");
    entry.title = requireString(object, "title");
    entry.url = optionalUrl(object, "url");
    entry.closedAt = requireDate(object, "closedAt");
    const auto& children = requireArray(object, "children");
    entry.children.reserve(children.size());
    for (const auto& child : children)
        entry.children.push_back(readLogbookEntry(child, depth + 1));
    return entry;
}

LogbookEntry readLogbookEntry(const Json& object)
{
    return readLogbookEntry(object, 0);
}

HistoryEntry readHistoryEntry(const Json& object)
{
    requireObjectValue(object);
    HistoryEntry entry;
    entry.id = requireUuid(object, "id");
    entry.url = requireUrl(object, "url");
    entry.title = requireString(object, "title");
    entry.date = requireDate(object, "date");
    return entry;
}

Bookmark readBookmark(const Json& object)
{
    requireObjectValue(object);
    Bookmark bookmark;
    bookmark.id = requireUuid(object, "id");
    bookmark.title = requireString(object, "title");
    bookmark.url = requireUrl(object, "url");
    bookmark.folder = requireString(object, "folder");
    bookmark.source = requireString(object, "source");
    return bookmark;
}

Boost readBoost(const Json& object)
{
    requireObjectValue(object);
    Boost boost;
    boost.dark = requireBool(object, "dark");
    boost.readable = requireBool(object, "readable");
    boost.calm = requireBool(object, "calm");
    boost.zoom = requireDouble(object, "zoom");
    boost.css = requireString(object, "css");
    return boost;
}

DownloadItem readDownloadItem(const Json& object)
{
    requireObjectValue(object);
    DownloadItem item;
    item.id = requireUuid(object, "id");
    item.name = requireString(object, "name");
    item.path = requireString(object, "path");
    item.source = requireString(object, "source");
    item.date = requireDate(object, "date");
    auto state = downloadStateFromRawValue(requireString(object, "state"));
    if (!state)
        throw DecodeError("state: unknown value");
    item.state = *state == DownloadItem::State::Active ? DownloadItem::State::Failed : *state;
    item.bytes = requireInt(object, "bytes");
    item.progress = requireDouble(object, "progress");
    return item;
}

InstalledExtension readInstalledExtension(const Json& object)
{
    requireObjectValue(object);
    InstalledExtension extension;
    extension.id = requireString(object, "id");
    extension.name = requireString(object, "name");
    extension.enabled = requireBool(object, "enabled");
    extension.folder = requireString(object, "folder");
    return extension;
}

TVChannel readTVChannel(const Json& object)
{
    requireObjectValue(object);
    TVChannel channel;
    channel.id = requireString(object, "id");
    channel.name = requireString(object, "name");
    channel.url = requireUrl(object, "url");
    channel.start = requireString(object, "start");
    channel.end = requireString(object, "end");
    channel.enabled = requireBool(object, "enabled");
    channel.logoPath = optionalString(object, "logoPath");
    channel.backdropPath = optionalString(object, "backdropPath");
    return channel;
}

TVRecent readTVRecent(const Json& object)
{
    requireObjectValue(object);
    TVRecent recent;
    recent.title = requireString(object, "title");
    recent.url = requireUrl(object, "url");
    recent.channelID = optionalString(object, "channelID");
    recent.date = requireDate(object, "date");
    recent.thumb = optionalString(object, "thumb");
    return recent;
}

KeepItem readKeepItem(const Json& object)
{
    requireObjectValue(object);
    KeepItem keep;
    keep.id = requireUuid(object, "id");
    keep.text = requireString(object, "text");
    keep.url = optionalUrl(object, "url");
    keep.pageTitle = requireString(object, "pageTitle");
    keep.date = requireDate(object, "date");
    keep.note = requireString(object, "note");
    keep.color = requireString(object, "color");
    return keep;
}

PersonalNote readPersonalNote(const Json& object)
{
    requireObjectValue(object);
    PersonalNote note;
    note.id = requireUuid(object, "id");
    note.title = requireString(object, "title");
    note.body = requireString(object, "body");
    note.date = requireDate(object, "date");
    return note;
}

ZapRule readZapRule(const Json& object)
{
    requireObjectValue(object);
    ZapRule zap;
    zap.id = requireUuid(object, "id");
    zap.host = requireString(object, "host");
    zap.selector = requireString(object, "selector");
    zap.date = requireDate(object, "date");
    return zap;
}

PrivacyStatsData readPrivacyStats(const Json& object)
{
    requireObjectValue(object);
    PrivacyStatsData stats;
    stats.trackers = requireInt(object, "trackers");
    stats.cookies = requireInt(object, "cookies");
    stats.ads = requireInt(object, "ads");
    stats.pages = requireInt(object, "pages");
    stats.since = requireDate(object, "since");
    for (const auto& [host, count] : requireObject(object, "topSites").items())
        stats.topSites.emplace(host, asInt(count));
    return stats;
}

// Parses the whole text, then reads it with `read`; any failure rejects the
// whole file.
template<typename Read>
auto decodeFile(std::string_view text, Read read) -> std::optional<decltype(read(std::declval<const Json&>()))>
{
    auto tree = parseJSON(text);
    if (!tree)
        return std::nullopt;
    try {
        return read(*tree);
    } catch (const DecodeError&) {
        return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

template<typename Record>
std::optional<std::vector<Record>> decodeList(std::string_view text, Record (*readRecord)(const Json&))
{
    return decodeFile(text, [readRecord](const Json& tree) {
        requireArrayValue(tree);
        std::vector<Record> records;
        records.reserve(tree.size());
        for (const auto& element : tree)
            records.push_back(readRecord(element));
        return records;
    });
}

}

bool Boost::isNeutral() const
{
    if (dark || readable || calm || zoom != 1.0)
        return false;
    const char* text = css.data();
    const char* end = text + css.size();
    while (text < end) {
        gunichar c = g_utf8_get_char_validated(text, end - text);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !isWhiteSpaceOrLineBreak(c))
            return false;
        text = g_utf8_next_char(text);
    }
    return true;
}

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
    return "failed";
}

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

std::optional<std::string> encodeJSON(const std::map<std::string, Boost>& boosts)
{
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
    writer.key("topSites");
    writer.beginObject();
    for (const auto& [host, count] : stats.topSites)
        writer.field(host, count);
    writer.endObject();
    writer.endObject();
    return std::move(writer).result();
}

std::optional<std::vector<LogbookEntry>> decodeLogbook(std::string_view text)
{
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
    return decodeFile(text, [](const Json& tree) {
        requireObjectValue(tree);
        std::map<std::string, Boost> boosts;
        for (const auto& [host, boost] : tree.items())
            boosts.emplace(host, readBoost(boost));
        return boosts;
    });
}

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

std::optional<PrivacyStatsData> decodePrivacyStats(std::string_view text)
{
    return decodeFile(text, readPrivacyStats);
}

}
