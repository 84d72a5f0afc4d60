// The zap rules of the current profile: on pages of a site (and of its
// subdomains) the elements matching a CSS selector stay hidden. Rules are
// kept in the order they were added, in "zaps.json" of the profile's data
// folder, written at once after each add and remove. The web layer adds rules
// and asks for a host's selectors; the shield settings list and delete them.
// Views follow rules.changed(). Main thread only.
#pragma once

#include "platform/Date.h"
#include "platform/Observable.h"
#include "platform/Uuid.h"
#include "storage/Records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class ZapStore {
public:
    struct Dependencies {
        // The folder that holds "zaps.json".
        std::string dataFolder;
        Clock clock { now };
    };

    // The largest "zaps.json" read: a rule is an id, a host, a CSS selector
    // and a date, a few hundred bytes; ten thousand rules at 2 KiB each is
    // far more than anyone removes by hand. A larger file is moved aside
    // unread.
    static constexpr uint64_t maximumFileBytes = uint64_t(10'000) * 2048;

    static ZapStore& shared();

    // Reads the file at once; a file that cannot be decoded is set aside
    // ("<name>.corrupt-<stamp>") and the store starts without rules.
    explicit ZapStore(Dependencies dependencies);

    ZapStore(const ZapStore&) = delete;
    ZapStore& operator=(const ZapStore&) = delete;

    // Oldest first. Assigning saves nothing; an equal list does not notify.
    Observable<std::vector<ZapRule>> rules;

    // Appends a rule for the site (siteHost of the host) unless the same
    // site already has this selector; saves when it added one.
    void add(const std::string& host, const std::string& selector);
    // Removes the rules with this id and saves.
    void remove(const Uuid& id);

    // The selectors of the rules whose site is the host's site or a parent
    // domain of it, in stored order; none without a host.
    std::vector<std::string> selectors(const std::optional<std::string>& host) const;

    const std::string& filePath() const { return m_filePath; }

private:
    void save() const;

    std::string m_filePath;
    Clock m_clock;
};

}
