/*
 * Removes tracking items by slicing the address's text instead of rebuilding it from parsed parts.
 * cleanTrackingParameters finds where the query starts and ends, splits it at "&", and passes each
 * decoded item name with the host to isTrackingParameter. The surviving slices are joined again
 * between the untouched head and fragment.
 */
#include "web/LinkCleaning.h"

#include <glib.h>

#include <set>
#include <string>
#include <vector>

namespace vantrel {

namespace {

const std::set<std::string, std::less<>>& trackingParameterNames()
{
    static const std::set<std::string, std::less<>> names = {
        "fbclid", "gclid", "gclsrc", "dclid", "gbraid", "wbraid", "msclkid", "mc_eid", "mc_cid", "igshid", "igsh",
        "yclid", "twclid", "ttclid", "_hsenc", "_hsmi", "mkt_tok", "oly_anon_id", "oly_enc_id", "vero_id", "si", "_openstat",
    };
    return names;
}

// A query item's name as a reader sees it: percent-decoded, lower-cased.
std::string itemName(std::string_view item)
{
    std::string_view raw = item.substr(0, item.find('='));
    std::string name(raw);
    // The decoder returns null on a malformed escape, and the raw name is then used. Decoding
    // matters for matching: "%75tm_source" becomes "utm_source".
    if (char* decoded = g_uri_unescape_string(name.c_str(), nullptr)) {
        name = decoded;
        g_free(decoded);
    }
    for (auto& c : name)
        c = static_cast<char>(g_ascii_tolower(c));
    return name;
}

}

bool isTrackingParameter(std::string_view name, std::string_view host)
{
    std::string lowered(name);
    for (auto& c : lowered)
        c = static_cast<char>(g_ascii_tolower(c));
    if (lowered.starts_with("utm_"))
        return true;
    // This name is judged by host alone, before the table: "si=1" goes on youtu.be but stays on
    // example.org.
    if (lowered == "si")
        return host.find("youtu") != std::string_view::npos || host.find("spotify") != std::string_view::npos;
    return trackingParameterNames().contains(lowered);
}

std::optional<Url> cleanTrackingParameters(const Url& url)
{
    const std::string& text = url.absoluteString();
    size_t queryStart = text.find('?');
    if (queryStart == std::string::npos)
        return std::nullopt;
    size_t fragmentStart = text.find('#');
    if (fragmentStart != std::string::npos && fragmentStart < queryStart)
        return std::nullopt; // The "?" belongs to the fragment.
    size_t queryEnd = fragmentStart == std::string::npos ? text.size() : fragmentStart;
    std::string_view query(text.data() + queryStart + 1, queryEnd - queryStart - 1);
    if (query.empty())
        return std::nullopt;

    std::string host = url.host().value_or("");
    std::vector<std::string_view> kept;
    size_t total = 0;
    size_t position = 0;
    // Position may equal the size so that an empty last item still counts: "a=1&" gives "a=1" and
    // "", both kept.
    while (position <= query.size()) {
        size_t end = query.find('&', position);
        if (end == std::string_view::npos)
            end = query.size();
        std::string_view item = query.substr(position, end - position);
        ++total;
        if (!isTrackingParameter(itemName(item), host))
            kept.push_back(item);
        position = end + 1;
    }
    if (kept.size() == total)
        return std::nullopt;

    std::string cleaned = text.substr(0, queryStart);
    // "?id=7&utm_source=x#top" becomes "?id=7#top"; with no item kept, the loop adds no "?".
    for (size_t index = 0; index < kept.size(); ++index) {
        cleaned += index == 0 ? '?' : '&';
        cleaned += kept[index];
    }
    cleaned += text.substr(queryEnd);
    return Url::parse(cleaned);
}

}
