/*
 * Turns what a person types or picks in the channel editor into channel data, through functions
 * that keep no state between calls. A typed address passes through trimming, a scheme test and the
 * URL parser in normalizedURL. previewName and finishedChannel both rely on that result, so the
 * preview and the saved record accept the same addresses and derive a missing name the same way.
 * The colour functions work on hex strings, and newChannel builds the record that editing starts
 * from.
 */
#include "settings/ChannelEditorRules.h"

#include "design/Color.h"
#include "platform/Localize.h"
#include "platform/TextTrim.h"
#include "platform/Uuid.h"

#include <glib.h>

#include <cctype>

namespace vantrel::ChannelEditorRules {

const std::array<Swatch, 10> channelSwatches { {
    { "#FF2D2D", "#7A0000" },
    { "#E50914", "#2B0000" },
    { "#1ED760", "#0B3D20" },
    { "#0063E5", "#0A1A3D" },
    { "#9146FF", "#2A0E5C" },
    { "#FF9900", "#3D2400" },
    { "#00A8E1", "#062A3D" },
    { "#F472B6", "#4A0D2E" },
    { "#6366F1", "#1E1B4B" },
    { "#94A3B8", "#0F172A" },
} };

namespace {

bool isTrimmed(gunichar character)
{
    // A tab is a control character, not a Unicode space separator, so it needs its own test. Line
    // breaks fail both tests and stay.
    return character == '\t' || g_unichar_type(character) == G_UNICODE_SPACE_SEPARATOR;
}

// The length of the scheme at the start of `text` ("https" in
// "HTTPS://a.b"), or 0 when it has none. "example.com:8080/x" has no scheme:
// a colon followed by a port is a host's.
size_t schemeLength(std::string_view text)
{
    // The cast is needed because a UTF-8 byte can be negative as a plain char, which isalpha does
    // not accept.
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0])))
        return 0;
    size_t length = 1;
    while (length < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[length]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            break;
        ++length;
    }
    if (length >= text.size() || text[length] != ':')
        return 0;
    size_t after = length + 1;
    size_t digits = after;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
        ++digits;
    bool port = digits > after && (digits == text.size() || text[digits] == '/' || text[digits] == '?' || text[digits] == '#');
    return port ? 0 : length;
}

std::string lowered(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

}

std::string trimmedSpaces(std::string_view text)
{
    // isTrimmed judges decoded characters, so text that is not valid UTF-8 comes back whole,
    // untrimmed.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return std::string(text);
    return trimmedEnds(text, isTrimmed);
}

std::optional<Url> normalizedURL(std::string_view typed)
{
    std::string text = trimmedSpaces(typed);
    if (text.empty())
        return std::nullopt;
    size_t scheme = schemeLength(text);
    if (scheme == 0) {
        // Completed as the address bar does: the player's load tries https
        // first and falls back to http when the secure connection fails
        // (an "https://" guess was final and failed on servers that speak
        // http only). A scheme the user typed is kept as typed.
        text = "http://" + text;
    } else {
        std::string name = lowered(text.substr(0, scheme));
        if (name != "http" && name != "https")
            return std::nullopt;
        text.replace(0, scheme, name);
    }
    auto url = Url::parse(text);
    if (!url || (url->scheme() != "http" && url->scheme() != "https"))
        return std::nullopt;
    if (!url->host() || url->host()->find('.') == std::string::npos)
        return std::nullopt;
    return url;
}

std::string defaultName(const Url& url)
{
    std::string host = url.host().value_or("");
    if (host.size() >= 4 && lowered(host.substr(0, 4)) == "www.")
        host.erase(0, 4);
    return host;
}

std::string previewName(const TVChannel& channel, std::string_view typedAddress)
{
    if (!channel.name.empty())
        return channel.name;
    if (auto url = normalizedURL(typedAddress))
        return defaultName(*url);
    return L("Nouvelle chaîne");
}

std::optional<TVChannel> finishedChannel(TVChannel channel, std::string_view typedAddress)
{
    auto url = normalizedURL(typedAddress);
    if (!url)
        return std::nullopt;
    channel.url = *url;
    // Trimming serves the test only: a name such as " Films " is stored with its spaces.
    if (trimmedSpaces(channel.name).empty())
        channel.name = defaultName(*url);
    return channel;
}

std::string endColorFor(const std::string& startHex)
{
    return Color::fromHex(startHex).blended(Color { 0, 0, 0, 1 }, 0.75).hexString();
}

bool isSelected(const TVChannel& channel, const Swatch& swatch)
{
    return channel.start == swatch.start && channel.end == swatch.end;
}

TVChannel newChannel()
{
    TVChannel channel;
    channel.id = Uuid::random().text();
    if (auto placeholder = Url::parse("https://"))
        channel.url = *placeholder;
    // The same text as the ninth swatch, case included, so isSelected matches that swatch for a
    // new channel.
    channel.start = "#6366F1";
    channel.end = "#1E1B4B";
    channel.enabled = true;
    return channel;
}

std::string initialAddress(const TVChannel& channel, bool isNew)
{
    return isNew ? std::string() : channel.url.absoluteString();
}

}
