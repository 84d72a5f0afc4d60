// The block and allow rules of an extension's lists that WebKit has not
// compiled yet, in a compact read-only form the web processes decide
// requests with until the lists are in effect. Compiling a store blocker's
// lists takes minutes; this form is made in a second or two from the
// checked rules and written once, atomically, to a file every web process
// maps read-only, so the system's page cache holds one copy for all of
// them. The rules are indexed by a token of their address filter (a run of
// letters and digits sure to stand whole in a matching address, the rarest
// among the rules: "||ads.example^" is found by "ads" or "example"), or of
// their request domains, so a request looks at a few rules instead of every
// one. The
// reader checks every offset and count it reads, and never reads outside
// the file: one whose header or index does not hold gives no rule, a rule
// whose domains or filter point outside it is passed over, never a crash. Both sides share this file (standard
// library, GLib and libsoup's domain table only).
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct CarriedRequest;

// What the form was made of.
struct PendingNetRulesBuilt {
    std::string bytes;
    // The rules in the form: those found by a token, and those every
    // request looks at (no token sure to stand whole in an address).
    size_t rules { 0 };
    size_t unindexed { 0 };
    // Rules left to their compiled lists (regexFilter rules) and to the
    // web process's carried rules (redirects, header changes, rules bound
    // to methods or tabs): not in the form.
    size_t regexRules { 0 };
    size_t carriedRules { 0 };
};

// Makes the form of checked chrome.declarativeNetRequest rules (block,
// allow and allowAllRequests rules; others are counted and left out). A
// set `cancelled` stops it (what it answers then is incomplete).
PendingNetRulesBuilt buildPendingNetRules(const std::vector<nlohmann::json>& rules, const std::atomic<bool>* cancelled = nullptr);

class PendingNetRules {
public:
    ~PendingNetRules();
    PendingNetRules(const PendingNetRules&) = delete;
    PendingNetRules& operator=(const PendingNetRules&) = delete;

    // Maps the file read-only; none when it cannot be read or is no form
    // of this version.
    static std::unique_ptr<PendingNetRules> open(const std::string& path);
    // The form held in memory (tests, benchmarks).
    static std::unique_ptr<PendingNetRules> fromBytes(std::string bytes);

    // The strongest rule matching the request: its priority, and whether
    // it allows (allow, allowAllRequests) or blocks.
    struct Verdict {
        int priority { 0 };
        bool allow { false };
        int ruleID { 0 };
    };
    // `host` and `pageHost` are the lower-case hosts of the request and of
    // the page's top document.
    std::optional<Verdict> decide(const CarriedRequest& request, const std::string& host, const std::string& pageHost) const;

    size_t ruleCount() const;
    // The file's identity when it was mapped (device, inode, size, time),
    // so a message naming the same file again keeps the mapping.
    const std::string& identity() const { return m_identity; }
    static std::string identityOf(const std::string& path);

private:
    PendingNetRules() = default;
    bool adopt(const unsigned char* data, size_t size);
    void consider(uint32_t rule, std::string_view address, std::string_view lowerAddress, uint32_t wantedTypes, const std::string& host,
        const std::string& pageHost, bool forPage, std::optional<Verdict>& best) const;

    const unsigned char* m_data { nullptr };
    size_t m_size { 0 };
    void* m_mapping { nullptr };
    std::string m_owned;
    std::string m_identity;
    struct Layout;
    std::unique_ptr<Layout> m_layout;
};

}
