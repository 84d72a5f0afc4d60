// One area of an extension's chrome.storage ("local", "sync" or
// "session"): JSON values by key, read, written, removed and cleared the
// way extensions expect, within the area's quotas. A stored area lives in
// one file of the extension's data folder, written whole on the disk queue
// after every change; the session area lives in memory for the run. A
// damaged file is set aside and the area starts empty. GTK-free; main
// thread only.
#pragma once

#include "platform/Error.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

class ExtensionStorageArea {
public:
    struct Quota {
        // Keys plus values as JSON text, for the whole area; none is
        // unlimited.
        std::optional<size_t> totalBytes;
        std::optional<size_t> itemBytes;
        std::optional<size_t> maximumItems;
        // The largest file the area writes and reads back. The quota counts
        // each key and its value's JSON text; the file adds the quotes, the
        // colon and the comma of every item (4 bytes) and the escapes of
        // keys. A change that would make a larger file is refused as over
        // the quota, so the area never writes what it would not read.
        uint64_t fileBytes { 0 };
    };
    static Quota localQuota(bool unlimitedStorage);
    static Quota syncQuota();
    static Quota sessionQuota();

    // `filePath` none keeps the area in memory.
    ExtensionStorageArea(std::optional<std::string> filePath, Quota quota);

    // `keys`: null for everything, a key, a list of keys, or an object of
    // keys with their defaults.
    nlohmann::json get(const nlohmann::json& keys) const;
    size_t bytesInUse(const nlohmann::json& keys) const;

    // Each returns the changes as chrome.storage.onChanged reports them
    // ({key: {oldValue, newValue}}), empty when nothing changed.
    Expected<nlohmann::json> set(const nlohmann::json& items);
    nlohmann::json remove(const nlohmann::json& keys);
    nlohmann::json clear();

    const nlohmann::json& items() const { return m_items; }

private:
    void save() const;

    std::optional<std::string> m_filePath;
    Quota m_quota;
    nlohmann::json m_items = nlohmann::json::object();
};

}
