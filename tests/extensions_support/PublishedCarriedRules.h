// The rules a real blocker's published rulesets carry to the web process
// module (the four rulesets ./test.sh fetches), as the program sends them,
// and requests aimed at what those rulesets name: their hosts, their
// subdomains, the paths of their address filters, the pages their
// initiator domains name. Shared by the matcher's tests and benchmark.
#pragma once

#include "extensions/NetRuleCompiler.h"
#include "extensions/NetRuleMatcher.h"

#include <glib.h>

#include <atomic>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vantrel::test {

inline constexpr const char* publishedRulesetsOrigin = "vantrel-extension://bloqueur-publie";

struct PublishedCarriedRules {
    // The state text the program sends with the rulesets' carried rules.
    std::string state;
    // The rules read, and those the build carries.
    size_t rules { 0 };
    size_t carried { 0 };
    // What requests are aimed at: the address filter of a rule, the
    // domains of its requests and pages, its kinds of requests. The rules
    // that act in the module (redirects, header changes, rules bound to
    // methods or tabs), the allow rules that may outrank them, and a
    // sample of the others.
    struct Aim {
        std::string filter;
        std::vector<std::string> requestDomains;
        std::vector<std::string> initiatorDomains;
        std::vector<std::string> types;
    };
    std::vector<Aim> actingAims;
    std::vector<Aim> allowAims;
    std::vector<Aim> otherAims;
};

inline std::string publishedRulesetFile(const std::string& folder, int number)
{
    return folder + "/ruleset_" + std::to_string(number) + "/ruleset_" + std::to_string(number) + ".json";
}

// None when the rulesets are not in `folder`.
inline std::optional<PublishedCarriedRules> readPublishedCarriedRules(const std::string& folder)
{
    NetRuleBuildRequest request;
    request.origin = publishedRulesetsOrigin;
    for (int number = 1; number <= 4; ++number) {
        std::string file = publishedRulesetFile(folder, number);
        if (!g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR))
            return std::nullopt;
        request.rulesets.push_back({ "ruleset_" + std::to_string(number), file, {} });
    }
    // The blocker's manifest lists the files its redirects name.
    request.webAccessible = [](const std::string& path) { return path.rfind("/web-accessible-resources/", 0) == 0; };
    PublishedCarriedRules published;
    request.checkedRules = [&](const std::vector<nlohmann::json>& rules, const std::atomic<bool>&) {
        using netRuleFields::member;
        using netRuleFields::strings;
        published.rules = rules.size();
        for (size_t index = 0; index < rules.size(); ++index) {
            const auto& condition = member(rules[index], "condition");
            bool bound = false;
            for (const char* key : { "requestMethods", "excludedRequestMethods", "tabIds", "excludedTabIds" })
                bound = bound || !member(condition, key).is_null();
            const auto& type = member(member(rules[index], "action"), "type");
            bool acting = bound || type == "redirect" || type == "modifyHeaders" || type == "upgradeScheme";
            bool allowing = !acting && (type == "allow" || type == "allowAllRequests");
            if (!acting && !allowing && index % 50 != 0)
                continue;
            const auto& filter = member(condition, "urlFilter");
            PublishedCarriedRules::Aim aim { filter.is_string() ? filter.get<std::string>() : std::string(), strings(member(condition, "requestDomains")),
                strings(member(condition, "initiatorDomains")), strings(member(condition, "resourceTypes")) };
            (acting ? published.actingAims : allowing ? published.allowAims : published.otherAims).push_back(std::move(aim));
        }
    };
    std::atomic<bool> cancelled { false };
    NetRuleBuild build = buildNetRules(request, cancelled);
    published.carried = build.carried.size();
    published.state = std::string("{\"extensions\":[{\"origin\":\"") + publishedRulesetsOrigin + "\",\"rules\":[" + build.carriedText + "]}],\"observe\":false}";
    return published;
}

// `count` requests, the same for the same seed, each aimed at one rule
// (half of them at one that acts in the module, a quarter at an allow
// rule): its address filter with "*" and "^"
// filled in (on the filter's host or a subdomain of it, or on an ordinary
// host for a floating filter), else one of its request domains; on a page
// of its initiator domains, of the request's own site or of an ordinary
// host; mostly of a kind the rule names; some in capitals, some with other
// methods and tabs. A few aim at ordinary hosts alone.
inline std::vector<CarriedRequest> requestsAimedAtPublishedRules(const PublishedCarriedRules& published, size_t count, unsigned seed = 2026)
{
    std::mt19937 random(seed);
    auto pick = [&](const auto& list) -> const auto& { return list[random() % std::size(list)]; };
    static const std::vector<std::string> kinds[] = { { "script" }, { "image" }, { "xmlhttprequest" }, { "sub_frame" }, { "main_frame" }, { "stylesheet" },
        { "media" }, { "other" }, { "script", "xmlhttprequest", "other" } };
    static const char* const methods[] = { "get", "get", "get", "post", "head" };
    static const char* const subdomains[] = { "", "", "www.", "cdn.", "a.b." };
    static const std::vector<std::string> ordinaryHosts = { "site.example", "news.test", "127.0.0.1", "192.168.1.20", "xn--bcher-kva.example", "[2001:db8::1]" };
    static const PublishedCarriedRules::Aim nowhere;
    std::vector<CarriedRequest> requests;
    requests.reserve(count);
    while (requests.size() < count) {
        unsigned shape = random() % 20;
        const auto& aim = shape < 10 && !published.actingAims.empty() ? pick(published.actingAims)
            : shape < 15 && !published.allowAims.empty()               ? pick(published.allowAims)
            : shape < 19 && !published.otherAims.empty()               ? pick(published.otherAims)
                                                                       : nowhere;
        std::string address;
        if (!aim.filter.empty()) {
            bool hostAnchored = aim.filter.rfind("||", 0) == 0;
            std::string body = aim.filter.substr(hostAnchored ? 2 : aim.filter.rfind("|", 0) == 0 ? 1 : 0);
            if (!body.empty() && body.back() == '|')
                body.pop_back();
            std::string filled;
            for (char c : body)
                filled += c == '*' ? std::string(random() % 2 ? "x7" : "") : c == '^' ? std::string(random() % 2 ? "/" : "?") : std::string(1, c);
            std::string host = aim.requestDomains.empty() ? pick(ordinaryHosts) : pick(aim.requestDomains);
            if (hostAnchored)
                address = (random() % 3 ? "https://" : "http://") + std::string(subdomains[random() % 5]) + filled;
            else if (filled.rfind("://", 0) == 0)
                address = "https" + filled;
            else if (filled.find("://") != std::string::npos)
                address = filled;
            else
                address = "https://" + host + (filled.empty() || filled[0] != '/' ? "/" : "") + filled;
            size_t scheme = address.find("://");
            if (address.find('/', scheme == std::string::npos ? 0 : scheme + 3) == std::string::npos)
                address += "/x.js";
        } else {
            std::string host = aim.requestDomains.empty() ? pick(ordinaryHosts) : subdomains[random() % 5] + pick(aim.requestDomains);
            address = "https://" + host + "/asset/" + std::to_string(random() % 1000) + ".js?v=1";
        }
        if (random() % 8 == 0) {
            for (auto& c : address)
                c = g_ascii_toupper(c);
        }
        CarriedRequest request;
        request.url = address;
        request.method = methods[random() % 5];
        request.types = !aim.types.empty() && random() % 3 ? std::vector<std::string> { pick(aim.types) } : pick(kinds);
        request.tabID = static_cast<int>(random() % 4);
        unsigned page = random() % 3;
        if (page == 0 && !aim.initiatorDomains.empty())
            request.pageURL = "https://" + std::string(subdomains[random() % 5]) + pick(aim.initiatorDomains) + "/article";
        else if (page == 1)
            request.pageURL = address;
        else
            request.pageURL = "https://" + pick(ordinaryHosts) + "/";
        requests.push_back(std::move(request));
    }
    return requests;
}

}
