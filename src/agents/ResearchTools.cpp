/*
 * Prepares the input and output of web research as text and values, with no state kept between
 * calls. A query becomes a results address; the records read from that page are checked as a
 * batch, then converted one by one, with redirects unwrapped before the service's own links are
 * dropped. The surviving results become a numbered text. For page reading, a budget chosen by
 * backend is divided among the pages and limits each block of text.
 */
#include "agents/ResearchTools.h"

#include "agents/TextCut.h"
#include "platform/Localize.h"

#include <glib.h>

#include <algorithm>

namespace vantrel::ResearchTools {

namespace {

// The first query item named exactly "uddg", decoded.
std::optional<std::string> uddgValue(const Url& url)
{
    const auto& query = url.query();
    if (!query)
        return std::nullopt;
    std::string_view rest = *query;
    while (true) {
        size_t end = rest.find('&');
        std::string_view item = rest.substr(0, end);
        size_t equals = item.find('=');
        std::string_view name = item.substr(0, equals);
        if (name == "uddg" && equals != std::string_view::npos) {
            std::string raw(item.substr(equals + 1));
            char* decoded = g_uri_unescape_string(raw.c_str(), nullptr);
            // GLib returns null for a malformed escape; the caller then keeps the address it had.
            if (!decoded)
                return std::nullopt;
            std::string value(decoded);
            g_free(decoded);
            return value;
        }
        if (end == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(end + 1);
    }
}

std::string lowercased(std::string text)
{
    // The unsigned char parameter matters: passing a negative char to tolower is undefined.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}

std::optional<Url> resultsPageURL(std::string_view origin, std::string_view query)
{
    std::string address = std::string(origin) + "/html/?q=" + percentEncodeQuery(query) + "&kl=fr-fr";
    return Url::parse(address);
}

std::optional<ResearchResult> parseResult(const nlohmann::json& record)
{
    auto member = [&](const char* key) -> std::optional<std::string> {
        auto found = record.find(key);
        if (found == record.end() || !found->is_string())
            return std::nullopt;
        return found->get<std::string>();
    };
    auto address = member("u");
    auto url = address ? Url::parse(*address) : std::nullopt;
    if (!url)
        return std::nullopt;
    // Unwrapping must come before the domain check, because a redirect sits on the service's own
    // host and would be dropped with its real target. If the target does not parse, the wrapped
    // address stays and faces that check itself.
    if (auto target = uddgValue(*url)) {
        if (auto unwrapped = Url::parse(*target))
            url = unwrapped;
    }
    if (url->host() && lowercased(*url->host()).find(serviceDomain) != std::string::npos)
        return std::nullopt;
    return ResearchResult { .title = member("t").value_or(""), .url = *url, .snippet = member("s").value_or("") };
}

std::vector<ResearchResult> parseResults(const std::optional<nlohmann::json>& value)
{
    std::vector<ResearchResult> results;
    if (!value || !value->is_string())
        return results;
    // The script's value is a JSON string that itself holds JSON, hence this second parse.
    auto records = nlohmann::json::parse(value->get<std::string>(), nullptr, false);
    if (records.is_discarded() || !records.is_array())
        return results;
    // The whole batch is checked before any conversion: one malformed record rejects all of them,
    // whereas a well-formed record without a usable address is merely skipped below.
    for (const auto& record : records) {
        if (!record.is_object())
            return {};
        for (const auto& [key, member] : record.items()) {
            if (!member.is_string())
                return {};
        }
    }
    for (const auto& record : records) {
        if (auto result = parseResult(record))
            results.push_back(std::move(*result));
    }
    return results;
}

std::string searchObservation(const std::vector<ResearchResult>& results)
{
    if (results.empty())
        return L("Aucun résultat.");
    std::string text;
    for (size_t index = 0; index < results.size(); ++index) {
        const auto& result = results[index];
        if (index)
            text += '\n';
        text += std::to_string(index + 1) + ". " + result.title + "\n   " + result.url.absoluteString() + "\n   " + result.snippet;
    }
    return text;
}

size_t readBudget(AIBackendKind backend)
{
    switch (backend) {
    case AIBackendKind::apple:
        return 1400;
    case AIBackendKind::cloud:
        return 9000;
    case AIBackendKind::ollama:
    case AIBackendKind::openAICompatible:
        break;
    }
    return 5000;
}

size_t perPageBudget(AIBackendKind backend, size_t pages)
{
    // With a budget of 1400, two pages get 700 each, while four would get 350 and are raised to
    // 500, so the total can exceed the budget. Zero pages count as one, which avoids dividing by
    // zero.
    return std::max<size_t>(readBudget(backend) / std::max<size_t>(pages, 1), 500);
}

std::string readingHost(const Url& url)
{
    if (!url.host())
        return url.absoluteString();
    std::string host = *url.host();
    for (size_t found; (found = host.find("www.")) != std::string::npos;)
        host.erase(found, 4);
    return host;
}

std::string readBlock(const Url& url, std::string_view text, size_t budget)
{
    // The budget covers the page text alone; the heading and line feeds come on top.
    return "### " + url.absoluteString() + "\n" + prefixCharacters(text, budget) + "\n\n";
}

}
