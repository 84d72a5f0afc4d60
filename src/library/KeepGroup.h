// The keeps of one site, as the Notebook page groups them: the site key and
// that site's keeps in the Notebook's order (newest first).
#pragma once

#include "storage/Records.h"

#include <string>
#include <vector>

namespace vantrel {

struct KeepGroup {
    // The key of keeps without a site.
    static constexpr const char* miscellaneousKey = "Divers";

    std::string id; // The site key.
    std::vector<KeepItem> items;

    friend bool operator==(const KeepGroup&, const KeepGroup&) = default;

    // The keep's site (siteHost of its URL), or "Divers" without one.
    static std::string siteKey(const KeepItem& keep);

    // Whether a's newest keep is later than b's; a group without keeps
    // counts as dated at the distant past.
    static bool isNewer(const KeepGroup& a, const KeepGroup& b);

    // The keeps grouped by site, the group with the most recent keep first.
    static std::vector<KeepGroup> groups(const std::vector<KeepItem>& keeps);
};

}
