// The rules of the tab organiser that need no model: which tabs it sorts,
// the list it shows the model, the groups it reads from the model's reply,
// and the groups by web site it falls back on.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class BrowserStore;
class BrowserTab;

struct OrganizerGroup {
    std::string title;
    // Positions in the candidate list, in the order the group gives them.
    std::vector<size_t> indices;

    friend bool operator==(const OrganizerGroup&, const OrganizerGroup&) = default;
};

// The top-level tabs of the current context that show a web page.
std::vector<std::shared_ptr<BrowserTab>> organizerCandidates(const BrowserStore& store);
// The host of the tab's address without any "www."; empty without one.
std::string organizerHostKey(const BrowserTab& tab);
// "0: title — host" per candidate, one per line.
std::string organizerListText(const std::vector<std::shared_ptr<BrowserTab>>& candidates);
// The system text sent with the list.
std::string organizerSystemText();
// The usable groups of a model's reply: the JSON object between its first
// "{" and last "}", each group keeping the indices in range and not taken
// by an earlier group, and only when two or more remain.
std::vector<OrganizerGroup> modelGroups(std::string_view reply, size_t candidateCount);
// The candidates grouped by host key: groups of two or more with a host.
std::vector<OrganizerGroup> siteGroups(const std::vector<std::shared_ptr<BrowserTab>>& candidates);
// "1 fil créé", "3 fils créés".
std::string threadsCreatedText(size_t count);

}
