/*
 * Keeps the area as one JSON object in memory, which answers every read; the file is read once, in
 * the constructor. Each change is worked out against that object, returned as a set of old and new
 * values, and followed by save() only if something differs. set() alone can be refused, and it
 * tests a merged copy before replacing the object. save() turns the whole object into text at once
 * and leaves the writing to the disk queue, so callers do not wait for it.
 */
#include "extensions/ExtensionStorageArea.h"

#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "storage/Json.h"

#include <glib.h>

namespace vantrel {

namespace {

using nlohmann::json;

// The key counts as its raw bytes, without quotes, and the value as compact JSON: key "a" with
// value "b" is 1 + 3 = 4. Invalid UTF-8 is replaced rather than thrown on, with the same dump
// settings as save(), so the count matches what is written.
size_t itemBytes(const std::string& key, const json& value)
{
    return key.size() + value.dump(-1, ' ', false, json::error_handler_t::replace).size();
}

// The length of the area's file: the object's braces, and each item's key
// as JSON text, its colon, its value and the comma between items.
uint64_t storedBytes(const json& items)
{
    // A comma is counted after the last item too, so the sum can be one over but not under:
    // {"a":1} is 7 bytes and counts as 2 + 3 + 1 + 1 + 1 = 8.
    uint64_t total = 2;
    for (const auto& [key, value] : items.items())
        total += json(key).dump(-1, ' ', false, json::error_handler_t::replace).size() + 1 + itemBytes(std::string(), value) + 1;
    return total;
}

// An object gives its keys and its values are ignored. Null, numbers and list entries that are not
// strings give nothing, so remove(null) removes nothing; get() and bytesInUse() handle null before
// they call this.
std::vector<std::string> keyList(const json& keys)
{
    std::vector<std::string> list;
    if (keys.is_string())
        list.push_back(keys.get<std::string>());
    else if (keys.is_array()) {
        for (const auto& key : keys) {
            if (key.is_string())
                list.push_back(key.get<std::string>());
        }
    } else if (keys.is_object()) {
        for (const auto& [key, value] : keys.items())
            list.push_back(key);
    }
    return list;
}

// All quota refusals share code 30 and differ only in the limit named in the text.
Error quotaError(const char* which)
{
    return Error::make(30, std::string(which) + " quota exceeded");
}

}

ExtensionStorageArea::Quota ExtensionStorageArea::localQuota(bool unlimitedStorage)
{
    // "unlimitedStorage" lifts the quota, not the bound of what the program
    // reads into memory at start: 256 MiB.
    if (unlimitedStorage)
        return { .fileBytes = 256u << 20 };
    // 10 MB of keys and values; 16 MiB holds them with the quotes, colons
    // and commas of a million small items.
    return { .totalBytes = 10 * 1024 * 1024, .itemBytes = std::nullopt, .maximumItems = std::nullopt, .fileBytes = 16u << 20 };
}

ExtensionStorageArea::Quota ExtensionStorageArea::syncQuota()
{
    // 100 KB over at most 512 items: 1 MiB holds them with every key escaped.
    return { .totalBytes = 102400, .itemBytes = 8192, .maximumItems = 512, .fileBytes = 1u << 20 };
}

ExtensionStorageArea::Quota ExtensionStorageArea::sessionQuota()
{
    // fileBytes has an effect only in an area with a file path: the constructor and set() both
    // test for the path first.
    return { .totalBytes = 10 * 1024 * 1024, .itemBytes = std::nullopt, .maximumItems = std::nullopt, .fileBytes = 16u << 20 };
}

ExtensionStorageArea::ExtensionStorageArea(std::optional<std::string> filePath, Quota quota)
    : m_filePath(std::move(filePath))
    , m_quota(quota)
{
    if (!m_filePath)
        return;
    auto text = readStoreFile(*m_filePath, m_quota.fileBytes);
    if (!text)
        return;
    auto parsed = parseJSON(*text);
    // Every other method looks items up by key, so valid JSON of another kind, such as a list,
    // counts as damaged too. It is set aside before a later save() can write over it.
    if (!parsed || !parsed->is_object()) {
        setAsideDamagedFile(*m_filePath);
        return;
    }
    m_items = std::move(*parsed);
}

json ExtensionStorageArea::get(const json& keys) const
{
    if (keys.is_null())
        return m_items;
    json result = json::object();
    // Handled apart from keyList(), which would drop the defaults. With {"a": 1} and no stored "a"
    // the result holds a = 1, while asking for "a" by name leaves it out.
    if (keys.is_object()) {
        for (const auto& [key, fallback] : keys.items()) {
            auto found = m_items.find(key);
            result[key] = found != m_items.end() ? *found : fallback;
        }
        return result;
    }
    for (const auto& key : keyList(keys)) {
        if (auto found = m_items.find(key); found != m_items.end())
            result[key] = *found;
    }
    return result;
}

size_t ExtensionStorageArea::bytesInUse(const json& keys) const
{
    size_t total = 0;
    if (keys.is_null()) {
        for (const auto& [key, value] : m_items.items())
            total += itemBytes(key, value);
        return total;
    }
    for (const auto& key : keyList(keys)) {
        if (auto found = m_items.find(key); found != m_items.end())
            total += itemBytes(key, *found);
    }
    return total;
}

Expected<json> ExtensionStorageArea::set(const json& items)
{
    if (!items.is_object())
        return Error::make(31, "storage.set expects an object of items");
    // All or nothing: the checks run on this copy, and a refusal at any point leaves m_items as it
    // was. The limits therefore apply to the merged result, so with 512 items and a maximum of
    // 512, overwriting one passes and adding one fails.
    json next = m_items;
    for (const auto& [key, value] : items.items()) {
        // Reaching the limit exactly is allowed: 8192 bytes pass under the sync quota, 8193 do
        // not.
        if (m_quota.itemBytes && itemBytes(key, value) > *m_quota.itemBytes)
            return quotaError("QUOTA_BYTES_PER_ITEM");
        next[key] = value;
    }
    if (m_quota.maximumItems && next.size() > *m_quota.maximumItems)
        return quotaError("MAX_ITEMS");
    if (m_quota.totalBytes) {
        size_t total = 0;
        for (const auto& [key, value] : next.items())
            total += itemBytes(key, value);
        if (total > *m_quota.totalBytes)
            return quotaError("QUOTA_BYTES");
    }
    // Separate from the total above, which leaves out quotes and escapes; it is also the one size
    // check left when totalBytes is none.
    if (m_filePath && storedBytes(next) > m_quota.fileBytes)
        return quotaError("QUOTA_BYTES");
    json changes = json::object();
    for (const auto& [key, value] : items.items()) {
        auto previous = m_items.find(key);
        // An equal value is not reported, and if all are equal nothing is saved.
        if (previous != m_items.end() && *previous == value)
            continue;
        json change = { { "newValue", value } };
        if (previous != m_items.end())
            change["oldValue"] = *previous;
        changes[key] = std::move(change);
    }
    // Replaced only now, because the loop above takes the old values from m_items.
    m_items = std::move(next);
    if (!changes.empty())
        save();
    return changes;
}

json ExtensionStorageArea::remove(const json& keys)
{
    json changes = json::object();
    for (const auto& key : keyList(keys)) {
        auto found = m_items.find(key);
        if (found == m_items.end())
            continue;
        // The value is copied before the erase, which invalidates the iterator. A key listed twice
        // is not found the second time and is reported once.
        changes[key] = { { "oldValue", *found } };
        m_items.erase(found);
    }
    if (!changes.empty())
        save();
    return changes;
}

json ExtensionStorageArea::clear()
{
    json changes = json::object();
    for (const auto& [key, value] : m_items.items())
        changes[key] = { { "oldValue", value } };
    m_items = json::object();
    if (!changes.empty())
        save();
    return changes;
}

void ExtensionStorageArea::save() const
{
    if (!m_filePath)
        return;
    std::string path = *m_filePath;
    // The text is made here, not in the queued job, so the job holds its own path and text and
    // neither later changes nor the end of this area affect it.
    std::string text = m_items.dump(-1, ' ', false, json::error_handler_t::replace);
    SerialQueue::disk().submit([path, text = std::move(text)] {
        char* folder = g_path_get_dirname(path.c_str());
        ensurePrivateDirectory(folder);
        g_free(folder);
        writeAtomically(text, path);
    });
}

}
