// A page message on the "quilm" channel, as the JSON text WebKit makes of
// the posted value: the decoder, every field reader the handlers use, the
// frame facts, the character cuts applied to page texts, and the local-network
// test of addresses a page names. Nothing a page sends may crash the
// program, and each reader keeps its promise.
#include "FuzzSupport.h"
#include "platform/LocalNetwork.h"
#include "platform/Url.h"
#include "web/ScriptMessage.h"

#include <algorithm>
#include <cctype>

using namespace vantrel;

namespace {

constexpr const char* fieldNames[] = { "type", "text", "url", "title", "count", "delta", "ads", "hosts", "host", "how", "blocked",
    "top", "href", "playing", "artist", "art", "has", "video", "link", "username", "password", "frame" };

size_t characterCount(std::string_view text)
{
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// What the handlers do with a text of the page: cut it to whole characters.
void checkCuts(const std::string& text)
{
    for (size_t count : { 0, 1, 2, 60, 120, 8000 }) {
        std::string cut = prefixCharacters(text, count);
        fuzz::check(fuzz::isValidUtf8(cut), "a cut text is not UTF-8");
        fuzz::check(characterCount(cut) <= count, "a cut text is too long");
        if (fuzz::isValidUtf8(text))
            fuzz::check(std::string_view(text).starts_with(cut), "a cut of a valid text is not its beginning");
    }
}

void checkAddress(const std::string& text)
{
    if (auto url = Url::parse(text); url && url->host())
        isLocalNetworkHost(std::string_view(*url->host()));
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(fuzz::text(data, size));
    // Raw page bytes reach the cut too (a body WebKit could not convert).
    checkCuts(text);
    isLocalNetworkHost(std::string_view(text));

    auto message = ScriptMessage::parse(text);
    if (!message)
        return 0;
    fuzz::check(text.size() <= ScriptMessage::maximumBodyBytes, "an oversized body was read");
    fuzz::check(message->body.is_object(), "a body that is not an object was read");
    fuzz::check(message->string("type") == message->type, "the type is not the body's");
    if (message->originHost) {
        fuzz::check(message->originProtocol.has_value(), "an origin host without its protocol");
        fuzz::check(std::none_of(message->originHost->begin(), message->originHost->end(), [](unsigned char c) { return std::isupper(c); }),
            "the origin host is not lower-cased");
    }

    for (const char* name : fieldNames) {
        if (auto value = message->string(name)) {
            checkCuts(*value);
            checkAddress(*value);
            isLocalNetworkHost(std::string_view(*value));
        }
        message->integer(name);
        message->boolean(name);
        if (auto list = message->stringList(name)) {
            for (const auto& entry : *list)
                checkCuts(entry);
        }
    }
    return 0;
}
