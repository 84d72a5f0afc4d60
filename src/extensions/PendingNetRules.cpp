/*
 * Packs block, allow and allowAllRequests rules into one flat run of bytes with a token index, and
 * decides requests straight from those bytes. `buildPendingNetRules` files each rule under the
 * rarest tokens its address must hold; rules it cannot carry are counted or left out. `open` maps
 * such a file and `fromBytes` holds one in memory, and both go through `adopt`, without whose
 * consent `decide` finds nothing. `decide` cuts the request's address, then the page's, into
 * tokens and hands the rules of each token's bucket to `consider`, which keeps the strongest
 * verdict. Builder and reader must agree on the parts' order, sizes and hashing.
 */
#include "extensions/PendingNetRules.h"

#include "extensions/DeclarativeNetRules.h"
#include "extensions/NetRuleMatcher.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace vantrel {

namespace {

using nlohmann::json;
using namespace netRuleFields;

// The file: a header, then the rules, the index's buckets (offsets into
// the entries, one past the last bucket for the rules every request looks
// at), the entries (rule numbers), the domains and the strings, each part
// at an offset the counts give, a multiple of eight.
constexpr char magic[8] = { 'V', 'N', 'R', 'P', 'E', 'N', 'D', '1' };
// `adopt` refuses any other number, so a change to the records, their order, the token hash or the
// order of the resource type names needs a new one.
constexpr uint32_t formVersion = 1;
// Beyond any extension's rules: a larger count is a damaged file.
constexpr uint32_t maximumRules = 1u << 22;
// A power of two, as every bucket count must be: the builder doubles up to it and the reader picks
// buckets with a mask.
constexpr uint32_t maximumBuckets = 1u << 23;
// The builder stops taking rules once their strings pass half of this; the reader refuses a larger
// file before it maps it.
constexpr uint64_t maximumFileBytes = 1ull << 31;

// Written and read as raw memory, so its 48 bytes must keep this order and hold no gaps. The
// counts alone fix where each part begins.
struct FileHeader {
    char magic[8];
    uint32_t version;
    uint32_t ruleCount;
    uint32_t bucketCount;
    uint32_t domainCount;
    uint64_t entryCount;
    uint64_t stringBytes;
    uint64_t totalBytes;
};

// The numbers are stored in the file. Every value but `blockAction` counts as an allow, and
// `consider` drops a rule whose number is above the last one here.
enum Action : uint8_t { blockAction = 0, allowAction = 1, allowAllAction = 2 };
// Stored in one byte. Without `hasFilterFlag` a rule takes any address; with it and an empty body
// the filter still runs, and matches as its anchors permit.
enum Flag : uint8_t {
    caseSensitiveFlag = 1,
    firstPartyFlag = 2,
    thirdPartyFlag = 4,
    hasFilterFlag = 8,
    leftAnchorFlag = 16,
    hostAnchorFlag = 32,
    rightAnchorFlag = 64,
};
// The domain lists of a rule.
enum DomainList { requestList = 0, excludedRequestList = 1, initiatorList = 2, excludedInitiatorList = 3 };

// One rule at a fixed size, found by its number alone. `reserved` fills the gap before `types`, so
// no stray memory reaches the file. `types` holds one bit for each resource type, and the two
// arrays are indexed by `DomainList`, each pair naming a run in the domains part.
struct RuleRecord {
    int32_t id;
    int32_t priority;
    uint8_t action;
    uint8_t flags;
    uint16_t reserved;
    uint32_t types;
    uint32_t filterOffset;
    uint32_t filterLength;
    uint32_t domainStart[4];
    uint32_t domainCount[4];
};

// A piece of the strings part; the strings carry no end mark, so the length is needed.
struct DomainRef {
    uint32_t offset;
    uint32_t length;
};

// Rounds up to a multiple of eight: 48 stays 48, 49 becomes 56. Builder and reader both use it,
// which keeps their offsets equal.
uint64_t aligned(uint64_t value)
{
    return (value + 7) & ~uint64_t(7);
}

// Folds ASCII letters only, whatever the locale, so the program and the web process get the same
// hashes.
char folded(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// FNV-1a over the lower-case token.
uint32_t tokenHash(std::string_view token)
{
    // Case is folded here because a case-sensitive filter keeps its capitals while `decide` looks
    // up a lowered address. Two tokens with one hash only bring extra candidates, since `consider`
    // still matches the whole rule.
    uint32_t hash = 2166136261u;
    for (char c : token) {
        hash ^= static_cast<unsigned char>(folded(c));
        hash *= 16777619u;
    }
    return hash;
}

// Tokens nearly every address holds: a rule found by one would be looked
// at for most requests.
bool commonToken(std::string_view token)
{
    static const char* const common[] = { "http", "https", "www", "com", "net", "org", "fr", "de", "uk", "co", "io", "js", "css", "html", "htm", "php",
        "png", "jpg", "gif", "svg", "json", "api", "cdn", "static", "img", "ws", "wss" };
    // The listed words must be lower-case, as only the token's side is folded.
    return std::any_of(std::begin(common), std::end(common), [&](const char* word) {
        return token.size() == std::strlen(word) && std::equal(token.begin(), token.end(), word, [](char a, char b) { return folded(a) == b; });
    });
}

// The tokens of an address filter's body that stand whole in every
// address it matches: bounded on each side by a character that is no
// token's (a literal, a separator "^") or by an anchor, never by "*". The
// commonest words are left out unless nothing else is left.
std::vector<uint32_t> filterTokens(std::string_view body, bool leftBounded, bool rightBounded)
{
    std::vector<uint32_t> found;
    std::vector<uint32_t> common;
    forEachToken(body, [&](size_t start, size_t end) {
        // At the body's edge the anchor decides. In "||ads.com" the "com" is not bounded on the
        // right, since the address may go on as "ads.company", so only "ads" can be used; in
        // "||ads.com^" both stand whole.
        bool left = start > 0 ? body[start - 1] != '*' : leftBounded;
        bool right = end < body.size() ? body[end] != '*' : rightBounded;
        if (!left || !right)
            return;
        std::string_view token = body.substr(start, end - start);
        (commonToken(token) ? common : found).push_back(tokenHash(token));
    });
    // Common tokens are still correct, only slow to search by. An empty answer means that the
    // index cannot find the rule by this text.
    return found.empty() ? common : found;
}

// The bit is the name's place in `resourceTypeNames`. An unknown name gives no bit, so a rule that
// lists only unknown types matches no request.
uint32_t typeBit(const std::string& name)
{
    const auto& names = resourceTypeNames();
    auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? 0 : (1u << static_cast<unsigned>(found - names.begin()));
}

template <typename T>
void append(std::string& bytes, const T& value)
{
    bytes.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

// Fills with zeros up to the next multiple of eight, where the reader expects the next part to
// begin.
void pad(std::string& bytes)
{
    bytes.resize(aligned(bytes.size()), '\0');
}

// Bytes outside ASCII count as separators too, as `g_ascii_isalnum` knows ASCII letters and digits
// only.
bool isSeparator(char c)
{
    return !(g_ascii_isalnum(c) || c == '_' || c == '.' || c == '%' || c == '-');
}

// The subject must have a character here; the "^" that stands for the address's end is handled in
// `bodyMatches`.
bool charMatches(char pattern, char subject)
{
    return pattern == '^' ? isSeparator(subject) : pattern == subject;
}

// Whether the filter's body matches the address from `start` on: "*" any
// run of characters, "^" a separator (the last "^" also the address's
// end); to the address's end when `toEnd`, else to any point. A floating
// body may begin anywhere from `start` on. Greedy with one backtrack
// point, linear in practice and never worse than the product of the
// lengths.
bool bodyMatches(std::string_view subject, size_t start, std::string_view body, bool toEnd, bool floating)
{
    // Marks that there is no "*" to go back to, so the first mismatch of an anchored body ends the
    // search.
    constexpr size_t none = static_cast<size_t>(-1);
    size_t si = start;
    size_t pi = 0;
    // The pattern position after the last "*" and the subject position it
    // stood at; a floating body has one before its first character.
    size_t starP = floating ? 0 : none;
    size_t starS = start;
    while (true) {
        // When the body is used up but the address is not and `toEnd` asks for its end, control
        // falls to the backtrack below. A floating "ab" on "abab" first ends at 2, then is tried
        // from 1 and from 2, where it reaches the end.
        if (pi == body.size()) {
            if (!toEnd || si == subject.size())
                return true;
        } else if (body[pi] == '*') {
            // Only the latest "*" is kept: whatever a longer run of an earlier one could reach,
            // this one can reach too.
            starP = ++pi;
            starS = si;
            continue;
        } else if (body[pi] == '^' && pi + 1 == body.size() && si == subject.size()) {
            // Takes no character, so the next turn sees the body used up and the address at its
            // end.
            ++pi;
            continue;
        } else if (si < subject.size() && charMatches(body[pi], subject[si])) {
            ++pi;
            ++si;
            continue;
        }
        if (starP == none || starS >= subject.size())
            return false;
        // Lets the "*" swallow one more character and tries the rest again. For "a*c" on "abbc",
        // the "c" is tried at 1, 2 and then 3, where it matches. As `starS` only grows up to the
        // address's length, the loop ends.
        si = ++starS;
        pi = starP;
    }
}

bool filterMatches(std::string_view subject, std::string_view body, uint8_t flags)
{
    bool toEnd = (flags & rightAnchorFlag) != 0;
    if (flags & leftAnchorFlag)
        return bodyMatches(subject, 0, body, toEnd, false);
    if (flags & hostAnchorFlag) {
        // As the compiled form's "^[^:]+://+([^/]*\.)?": the host's start,
        // or just past any dot before the path.
        size_t colon = subject.find(':');
        // Needs a scheme of at least one character, then ":/"; an address such as "data:text"
        // matches no host-anchored filter.
        if (colon == 0 || colon == std::string_view::npos || colon + 1 >= subject.size() || subject[colon + 1] != '/')
            return false;
        size_t host = colon + 1;
        while (host < subject.size() && subject[host] == '/')
            ++host;
        if (bodyMatches(subject, host, body, toEnd, false))
            return true;
        for (size_t index = host; index < subject.size() && subject[index] != '/'; ++index) {
            if (subject[index] == '.' && bodyMatches(subject, index + 1, body, toEnd, false))
                return true;
        }
        return false;
    }
    // Without a left anchor the body may begin at any place in the address.
    return bodyMatches(subject, 0, body, toEnd, true);
}

}

// The checked header, and the byte offset of each part from the start of the data. The offsets are
// not in the file: `adopt` works them out from the counts.
struct PendingNetRules::Layout {
    FileHeader header;
    uint64_t rules { 0 };
    uint64_t buckets { 0 };
    uint64_t entries { 0 };
    uint64_t domains { 0 };
    uint64_t strings { 0 };
};

// Works in passes: rules become records with groups of possible tokens, the tokens are counted,
// each group keeps its rarest, and the records are sorted into buckets and written. A build
// stopped by `cancelled` returns with `bytes` empty; a null `cancelled` never stops it.
PendingNetRulesBuilt buildPendingNetRules(const std::vector<json>& rules, const std::atomic<bool>* cancelled)
{
    PendingNetRulesBuilt built;
    std::vector<RuleRecord> records;
    std::vector<DomainRef> domains;
    std::string strings;
    // Each rule's tokens (none: looked at by every request), first the
    // groups of candidates a rule needs one token of each: the rule is
    // found by any token it is filed under.
    std::vector<std::vector<std::vector<uint32_t>>> candidates;
    // The chosen tokens of each rule, in step with `records`; an empty list puts the rule in the
    // last bucket.
    std::vector<std::vector<uint32_t>> tokens;
    records.reserve(rules.size());
    candidates.reserve(rules.size());
    auto addString = [&](const std::string& text) {
        // Offsets are 32 bits wide. The check at the end of the rule loop stops at 1 GiB of
        // strings, far below where they would wrap.
        uint32_t offset = static_cast<uint32_t>(strings.size());
        strings += text;
        return offset;
    };
    std::unordered_map<uint32_t, uint32_t> frequency;
    // Checked every few thousand rules. Only the program's end stops a
    // build: the rules' pieces go with the process instead of being freed
    // one by one.
    size_t looked = 0;
    // The count runs on through all three loops, and the flag is read on each 4096th call. Once it
    // answers true the containers have been moved from, so the caller must return at once.
    auto stopped = [&] {
        if (!cancelled || (++looked & 4095) != 0 || !cancelled->load(std::memory_order_relaxed))
            return false;
        keepUntilExit(std::make_shared<decltype(candidates)>(std::move(candidates)));
        keepUntilExit(std::make_shared<decltype(tokens)>(std::move(tokens)));
        keepUntilExit(std::make_shared<decltype(frequency)>(std::move(frequency)));
        return true;
    };
    for (const auto& rule : rules) {
        if (stopped())
            return built;
        if (records.size() >= maximumRules)
            break;
        const json& action = member(rule, "action");
        const json& condition = member(rule, "condition");
        std::string type = member(action, "type").is_string() ? member(action, "type").get<std::string>() : std::string();
        // Any other action, a missing one included, is only counted here.
        if (type != "block" && type != "allow" && type != "allowAllRequests") {
            ++built.carriedRules;
            continue;
        }
        // Rules bound to methods or tabs are the web process's carried
        // rules; response headers are decided on no request.
        bool carried = false;
        for (const char* key : { "requestMethods", "excludedRequestMethods", "tabIds", "excludedTabIds", "responseHeaders", "excludedResponseHeaders" })
            carried = carried || !member(condition, key).is_null();
        if (carried) {
            ++built.carriedRules;
            continue;
        }
        if (!member(condition, "regexFilter").is_null()) {
            ++built.regexRules;
            continue;
        }
        // Zeroed, so the fields a rule does not set have fixed bytes in the file.
        RuleRecord record {};
        record.id = member(rule, "id").is_number_integer() ? member(rule, "id").get<int32_t>() : 0;
        // 1 is Chrome's default priority.
        record.priority = member(rule, "priority").is_number_integer() ? member(rule, "priority").get<int32_t>() : 1;
        record.action = type == "block" ? blockAction : type == "allow" ? allowAction : allowAllAction;
        bool caseSensitive = member(condition, "isUrlFilterCaseSensitive").is_boolean() && member(condition, "isUrlFilterCaseSensitive").get<bool>();
        if (caseSensitive)
            record.flags |= caseSensitiveFlag;
        if (member(condition, "domainType") == "firstParty")
            record.flags |= firstPartyFlag;
        else if (member(condition, "domainType") == "thirdParty")
            record.flags |= thirdPartyFlag;
        // Chrome's default is every type but the main frame.
        if (member(condition, "resourceTypes").is_array()) {
            // When `resourceTypes` is an array, `excludedResourceTypes` is not looked at.
            for (const auto& name : netRuleFields::strings(member(condition, "resourceTypes")))
                record.types |= typeBit(name);
        } else {
            auto excluded = netRuleFields::strings(member(condition, "excludedResourceTypes"));
            // A given exclusion list lifts the main frame default: excluding only "image" takes in
            // "main_frame", and so does an empty list.
            bool explicitExclusion = !member(condition, "excludedResourceTypes").is_null();
            for (const auto& name : resourceTypeNames()) {
                if (std::find(excluded.begin(), excluded.end(), name) == excluded.end() && (explicitExclusion || name != "main_frame"))
                    record.types |= typeBit(name);
            }
        }
        std::vector<uint32_t> ownTokens;
        if (member(condition, "urlFilter").is_string()) {
            std::string text = member(condition, "urlFilter").get<std::string>();
            // Leaves out the whole rule before any of its text or domains are stored, so the
            // shared arrays keep nothing of it.
            if (text.size() > NetRuleLimits::filterLength)
                continue;
            // "||" must be tested before "|", which it also begins with.
            if (text.rfind("||", 0) == 0) {
                record.flags |= hostAnchorFlag;
                text.erase(0, 2);
            } else if (text.rfind("|", 0) == 0) {
                record.flags |= leftAnchorFlag;
                text.erase(0, 1);
            }
            // A filter of a lone "|" is already empty here: the sign was taken as the left anchor.
            if (!text.empty() && text.back() == '|') {
                record.flags |= rightAnchorFlag;
                text.pop_back();
            }
            if (!caseSensitive)
                text = asciiLowered(std::move(text));
            record.flags |= hasFilterFlag;
            record.filterOffset = addString(text);
            record.filterLength = static_cast<uint32_t>(text.size());
            // Taken from the body without its anchor signs; the flags stand in for them as bounds
            // at its two edges.
            ownTokens = filterTokens(text, (record.flags & (hostAnchorFlag | leftAnchorFlag)) != 0, (record.flags & rightAnchorFlag) != 0);
        }
        // In `DomainList` order, as the loop's number is the index in the record. The second name
        // of a pair is Chrome's older key, read only when the first is absent or null.
        std::pair<const char*, const char*> lists[4] = { { "requestDomains", nullptr }, { "excludedRequestDomains", nullptr },
            { "initiatorDomains", "domains" }, { "excludedInitiatorDomains", "excludedDomains" } };
        // Each group stands for one way the rule can match, and any token of a group finds it. A
        // filter gives a single group, which replaces those of the domains, since its tokens must
        // be in the address whichever domain it has. Two request domains give two groups, and the
        // rule is filed under a token of each.
        std::vector<std::vector<uint32_t>> groups;
        bool domainsIndexed = true;
        for (int list = 0; list < 4; ++list) {
            const json& given = member(condition, lists[list].first).is_null() && lists[list].second ? member(condition, lists[list].second)
                                                                                                      : member(condition, lists[list].first);
            auto names = netRuleFields::strings(given);
            // The domains of one list lie side by side, so a start and a count describe them; an
            // empty list has count 0.
            record.domainStart[list] = static_cast<uint32_t>(domains.size());
            record.domainCount[list] = static_cast<uint32_t>(names.size());
            for (auto& name : names) {
                name = asciiLowered(std::move(name));
                domains.push_back({ addString(name), static_cast<uint32_t>(name.size()) });
                // A rule without a token of its filter is found by its
                // request domains, each by one of its labels.
                // The domain ends the host: each of its labels stands whole
                // in the address.
                if (list == requestList) {
                    groups.push_back(filterTokens(name, true, true));
                    // One domain without a token spoils the index for the whole rule: requests to
                    // that domain would miss it. It is then filed with the rules every request
                    // looks at.
                    domainsIndexed = domainsIndexed && !groups.back().empty();
                }
            }
        }
        // An allowAllRequests rule is looked for by the page's address.
        if (!ownTokens.empty())
            groups = { std::move(ownTokens) };
        else if (!domainsIndexed || record.action == allowAllAction)
            groups.clear();
        // Covers rules with neither filter tokens nor request domains, and allowAllRequests rules
        // without filter tokens. `consider` does not compare the page with their domains, so
        // filing them by domain would hide them from pages they apply to.
        if (groups.empty())
            ++built.unindexed;
        records.push_back(record);
        candidates.push_back(std::move(groups));
        if (strings.size() > (maximumFileBytes >> 1))
            break;
    }
    built.rules = records.size();
    // Each group's rarest token: a request looks at the fewest rules.
    for (const auto& groups : candidates) {
        if (stopped())
            return built;
        for (const auto& group : groups) {
            // Counts every possible token, before any is chosen, so the choice below does not
            // depend on the order of the rules.
            for (uint32_t hash : group)
                ++frequency[hash];
        }
    }
    tokens.resize(candidates.size());
    for (size_t rule = 0; rule < candidates.size(); ++rule) {
        if (stopped())
            return built;
        for (const auto& group : candidates[rule]) {
            // A group is never empty here, so the result can be read. If "example" was counted 900
            // times and "banner" 3 times, a rule that holds both is filed under "banner".
            uint32_t chosen = *std::min_element(group.begin(), group.end(), [&](uint32_t a, uint32_t b) { return frequency[a] < frequency[b]; });
            tokens[rule].push_back(chosen);
        }
        std::sort(tokens[rule].begin(), tokens[rule].end());
        // Two domains may choose the same token; without this the rule would stand twice in one
        // bucket.
        tokens[rule].erase(std::unique(tokens[rule].begin(), tokens[rule].end()), tokens[rule].end());
        // Swapping with an empty vector gives the memory back now, which clearing would not do.
        std::vector<std::vector<uint32_t>>().swap(candidates[rule]);
    }

    // A power of two, so a mask can pick the bucket: 1000 rules get 1024 buckets, and fewer than
    // 17 rules get 16.
    uint32_t bucketCount = 16;
    while (bucketCount < records.size() && bucketCount < maximumBuckets)
        bucketCount <<= 1;
    // The entries in bucket order (counting sort): the last "bucket" holds
    // the rules without a token.
    std::vector<uint32_t> bucketOffsets(bucketCount + 2, 0);
    // Counts are put one slot after their bucket, so that the running sum turns them into starts.
    for (size_t rule = 0; rule < records.size(); ++rule) {
        if (tokens[rule].empty())
            ++bucketOffsets[bucketCount + 1];
        for (uint32_t hash : tokens[rule])
            ++bucketOffsets[(hash & (bucketCount - 1)) + 1];
    }
    // Counts of 2, 0 and 1, held as 0, 2, 0, 1, become 0, 2, 2, 3: the first bucket is entries 0
    // to 2, the second is empty and the third is entry 2. Each bucket ends where the next one
    // starts.
    for (size_t bucket = 1; bucket < bucketOffsets.size(); ++bucket)
        bucketOffsets[bucket] += bucketOffsets[bucket - 1];
    std::vector<uint32_t> entries(bucketOffsets.back());
    // The next free slot of each bucket, starting from a copy because the offsets themselves go
    // into the file. The last offset is only an end and is left out.
    std::vector<uint32_t> fill(bucketOffsets.begin(), bucketOffsets.end() - 1);
    for (size_t rule = 0; rule < records.size(); ++rule) {
        if (tokens[rule].empty())
            entries[fill[bucketCount]++] = static_cast<uint32_t>(rule);
        for (uint32_t hash : tokens[rule])
            entries[fill[hash & (bucketCount - 1)]++] = static_cast<uint32_t>(rule);
    }

    FileHeader header {};
    std::memcpy(header.magic, magic, sizeof(magic));
    header.version = formVersion;
    header.ruleCount = static_cast<uint32_t>(records.size());
    header.bucketCount = bucketCount;
    header.domainCount = static_cast<uint32_t>(domains.size());
    header.entryCount = entries.size();
    header.stringBytes = strings.size();
    std::string& bytes = built.bytes;
    // Must add up the same parts that are written below, as `adopt` refuses a file whose size
    // differs. Without any rule it is 48 for the header and 72 for 18 offsets, 120 bytes in all.
    uint64_t total = aligned(sizeof(FileHeader)) + aligned(records.size() * sizeof(RuleRecord)) + aligned(bucketOffsets.size() * sizeof(uint32_t))
        + aligned(entries.size() * sizeof(uint32_t)) + aligned(domains.size() * sizeof(DomainRef)) + aligned(strings.size());
    header.totalBytes = total;
    bytes.reserve(total);
    append(bytes, header);
    pad(bytes);
    // From here the order is rules, buckets, entries, domains, strings, the one `adopt` computes
    // its offsets by.
    bytes.append(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(RuleRecord));
    pad(bytes);
    bytes.append(reinterpret_cast<const char*>(bucketOffsets.data()), bucketOffsets.size() * sizeof(uint32_t));
    pad(bytes);
    bytes.append(reinterpret_cast<const char*>(entries.data()), entries.size() * sizeof(uint32_t));
    pad(bytes);
    bytes.append(reinterpret_cast<const char*>(domains.data()), domains.size() * sizeof(DomainRef));
    pad(bytes);
    bytes += strings;
    pad(bytes);
    return built;
}

// Only a form made by `open` has a mapping; one made by `fromBytes` frees its string by itself.
PendingNetRules::~PendingNetRules()
{
    if (m_mapping)
        munmap(m_mapping, m_size);
}

// Device, inode, size and change time in the same form as `open` records them, so the two texts
// are equal while the path names the same unchanged file. Empty when the file cannot be looked at.
std::string PendingNetRules::identityOf(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return {};
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino) + ":" + std::to_string(status.st_size) + ":"
        + std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
}

std::unique_ptr<PendingNetRules> PendingNetRules::open(const std::string& path)
{
    // `O_NOFOLLOW` makes the call fail when the path's last part is a symbolic link.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return nullptr;
    struct stat status {};
    // Asks the open descriptor, not the path, so the checks hold for the very file that is mapped,
    // even if the path is replaced meanwhile.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < static_cast<off_t>(sizeof(FileHeader))
        || static_cast<uint64_t>(status.st_size) > maximumFileBytes) {
        close(descriptor);
        return nullptr;
    }
    size_t size = static_cast<size_t>(status.st_size);
    void* mapping = mmap(nullptr, size, PROT_READ, MAP_SHARED, descriptor, 0);
    // The mapping stays valid without the descriptor.
    close(descriptor);
    if (mapping == MAP_FAILED)
        return nullptr;
    std::unique_ptr<PendingNetRules> form(new PendingNetRules);
    // Set before `adopt`, so that the destructor unmaps a file it refuses.
    form->m_mapping = mapping;
    form->m_size = size;
    // Must be put together exactly as in `identityOf`, or the two would never compare equal.
    form->m_identity = std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino) + ":" + std::to_string(status.st_size) + ":"
        + std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
    if (!form->adopt(static_cast<const unsigned char*>(mapping), size))
        return nullptr;
    return form;
}

std::unique_ptr<PendingNetRules> PendingNetRules::fromBytes(std::string bytes)
{
    std::unique_ptr<PendingNetRules> form(new PendingNetRules);
    // The bytes move into their final place first, since `adopt` keeps a pointer to them and a
    // short string lies inside the object itself.
    form->m_owned = std::move(bytes);
    if (!form->adopt(reinterpret_cast<const unsigned char*>(form->m_owned.data()), form->m_owned.size()))
        return nullptr;
    return form;
}

// Checks the header and the buckets and keeps a pointer to `data`, which must outlive the form.
// Members are set only after every check, so a refused form has no layout. Rule numbers, domain
// runs and string offsets are not checked here but by `consider`, when they are used.
bool PendingNetRules::adopt(const unsigned char* data, size_t size)
{
    if (size < sizeof(FileHeader))
        return false;
    auto layout = std::make_unique<Layout>();
    FileHeader& header = layout->header;
    std::memcpy(&header, data, sizeof(FileHeader));
    // The bucket count must be a power of two because `decide` uses it less one as a mask; zero is
    // refused before that test, which it would pass.
    if (std::memcmp(header.magic, magic, sizeof(magic)) != 0 || header.version != formVersion || header.ruleCount > maximumRules
        || header.bucketCount < 1 || header.bucketCount > maximumBuckets || (header.bucketCount & (header.bucketCount - 1)) != 0
        || header.entryCount > (maximumFileBytes / sizeof(uint32_t)) || header.stringBytes > maximumFileBytes || header.domainCount > maximumFileBytes / sizeof(DomainRef))
        return false;
    // Every count is bounded above, so these sums cannot overflow.
    layout->rules = aligned(sizeof(FileHeader));
    layout->buckets = layout->rules + aligned(uint64_t(header.ruleCount) * sizeof(RuleRecord));
    layout->entries = layout->buckets + aligned((uint64_t(header.bucketCount) + 2) * sizeof(uint32_t));
    layout->domains = layout->entries + aligned(header.entryCount * sizeof(uint32_t));
    layout->strings = layout->domains + aligned(uint64_t(header.domainCount) * sizeof(DomainRef));
    uint64_t total = layout->strings + aligned(header.stringBytes);
    // With both sizes equal to the computed total, every part lies within the data.
    if (total != header.totalBytes || total != size)
        return false;
    // The buckets' offsets rise and stay within the entries.
    uint32_t previous = 0;
    for (uint64_t bucket = 0; bucket < uint64_t(header.bucketCount) + 2; ++bucket) {
        uint32_t offset;
        // Copied out, as the data may come from a string and need not be aligned for a direct
        // read.
        std::memcpy(&offset, data + layout->buckets + bucket * sizeof(uint32_t), sizeof(offset));
        if (offset < previous || offset > header.entryCount)
            return false;
        previous = offset;
    }
    m_data = data;
    m_size = size;
    m_layout = std::move(layout);
    return true;
}

size_t PendingNetRules::ruleCount() const
{
    return m_layout ? m_layout->header.ruleCount : 0;
}

void PendingNetRules::consider(uint32_t rule, std::string_view address, std::string_view lowerAddress, uint32_t wantedTypes, const std::string& host,
    const std::string& pageHost, bool forPage, std::optional<Verdict>& best) const
{
    const Layout& layout = *m_layout;
    // The number comes from the entries, whose values `adopt` did not check.
    if (rule >= layout.header.ruleCount)
        return;
    RuleRecord record;
    std::memcpy(&record, m_data + layout.rules + uint64_t(rule) * sizeof(RuleRecord), sizeof(record));
    // Both allow actions count alike. Against a held block of priority 2, an allow of 2 wins,
    // while another block of 2 or an allow of 1 is dropped before the costlier tests.
    bool allow = record.action != blockAction;
    // Only a stronger rule changes the verdict: a higher priority, or an
    // allow rule over a block of the same.
    if (best && (record.priority < best->priority || (record.priority == best->priority && (best->allow || !allow))))
        return;
    // allowAllRequests rules are weighed only against the page's address, all others only against
    // the request's.
    if (record.action > allowAllAction || (record.action == allowAllAction) != forPage)
        return;
    std::string_view stringsView(reinterpret_cast<const char*>(m_data + layout.strings), layout.header.stringBytes);
    // Answers whether the subject is in one of the list's domains, and none when the record points
    // outside the data, which drops the rule. `any` tells an empty list from one without a match:
    // an empty inclusion list admits every host.
    auto domainList = [&](int list, const std::string& subject, bool& any) {
        any = record.domainCount[list] > 0;
        // Held in 64 bits, so the sum of two 32-bit numbers from the file cannot wrap.
        uint64_t start = record.domainStart[list];
        uint64_t count = record.domainCount[list];
        if (start + count > layout.header.domainCount)
            return std::optional<bool>();
        for (uint64_t index = start; index < start + count; ++index) {
            DomainRef ref;
            std::memcpy(&ref, m_data + layout.domains + index * sizeof(DomainRef), sizeof(ref));
            if (uint64_t(ref.offset) + ref.length > layout.header.stringBytes)
                return std::optional<bool>();
            if (inDomain(subject, stringsView.substr(ref.offset, ref.length)))
                return std::optional<bool>(true);
        }
        return std::optional<bool>(false);
    };
    // Against the page's address only the filter is tested; types, domain lists and party concern
    // the single request.
    if (!forPage) {
        // One shared bit is enough, so a request of unclear kind is matched if any of its possible
        // types is listed.
        if (!(record.types & wantedTypes))
            return;
        bool any = false;
        auto inRequest = domainList(requestList, host, any);
        if (!inRequest || (any && !*inRequest))
            return;
        auto inExcludedRequest = domainList(excludedRequestList, host, any);
        if (!inExcludedRequest || *inExcludedRequest)
            return;
        auto inInitiator = domainList(initiatorList, pageHost, any);
        if (!inInitiator || (any && !*inInitiator))
            return;
        auto inExcludedInitiator = domainList(excludedInitiatorList, pageHost, any);
        if (!inExcludedInitiator || *inExcludedInitiator)
            return;
        if (record.flags & (firstPartyFlag | thirdPartyFlag)) {
            // A request without a known page host counts as third-party, so a first-party rule
            // does not match it.
            bool third = pageHost.empty() || siteOf(host) != siteOf(pageHost);
            if (((record.flags & thirdPartyFlag) != 0) != third)
                return;
        }
    }
    if (record.flags & hasFilterFlag) {
        if (uint64_t(record.filterOffset) + record.filterLength > layout.header.stringBytes)
            return;
        // The filter as it was written (case-sensitive) or lowered, and
        // the address the same.
        std::string_view url = (record.flags & caseSensitiveFlag) ? address : lowerAddress;
        if (!filterMatches(url, stringsView.substr(record.filterOffset, record.filterLength), record.flags))
            return;
    }
    // Every test has passed and the rule is stronger than the held one, so it takes its place.
    best = Verdict { record.priority, allow, record.id };
}

// Returns the strongest verdict over both addresses, or none when no rule matches. `host` and
// `pageHost` must belong to the two addresses in `request`, since the domain lists are compared
// with them alone.
std::optional<PendingNetRules::Verdict> PendingNetRules::decide(const CarriedRequest& request, const std::string& host, const std::string& pageHost) const
{
    std::optional<Verdict> best;
    if (!m_layout)
        return best;
    const Layout& layout = *m_layout;
    uint32_t mask = layout.header.bucketCount - 1;
    uint32_t wantedTypes = 0;
    for (const auto& type : request.types)
        wantedTypes |= typeBit(type);
    // Takes the mask plus one as well, for the rules without a token. It reads the offset after
    // the bucket's own, which is why the file holds two more offsets than buckets. `adopt` has
    // checked that the range lies within the entries.
    auto bucketRange = [&](uint64_t bucket) {
        uint32_t from, to;
        std::memcpy(&from, m_data + layout.buckets + bucket * sizeof(uint32_t), sizeof(from));
        std::memcpy(&to, m_data + layout.buckets + (bucket + 1) * sizeof(uint32_t), sizeof(to));
        return std::pair { from, to };
    };
    auto entry = [&](uint32_t index) {
        uint32_t rule;
        std::memcpy(&rule, m_data + layout.entries + uint64_t(index) * sizeof(uint32_t), sizeof(rule));
        return rule;
    };
    // Each candidate is matched with the address as it is (a
    // case-sensitive rule) or lowered (the others, written lowered).
    auto lookUp = [&](const std::string& address, bool forPage) {
        std::string lower = asciiLowered(address);
        // A token that comes twice, or two tokens in one bucket, shows a rule again. That does no
        // harm: a rule equal to the held one changes nothing.
        forEachToken(lower, [&](size_t start, size_t end) {
            auto [from, to] = bucketRange(tokenHash(std::string_view(lower).substr(start, end - start)) & mask);
            for (uint32_t position = from; position < to; ++position)
                consider(entry(position), address, lower, wantedTypes, host, pageHost, forPage, best);
        });
        // The rules without a token, looked at once for each address.
        auto [from, to] = bucketRange(uint64_t(mask) + 1);
        for (uint32_t position = from; position < to; ++position)
            consider(entry(position), address, lower, wantedTypes, host, pageHost, forPage, best);
    };
    lookUp(request.url, false);
    // Shares `best` with the first search, so an allowAllRequests rule found by the page's address
    // lifts a block of the same or a lower priority.
    if (!request.pageURL.empty())
        lookUp(request.pageURL, true);
    return best;
}

}
