// One message of the page scripts on the "quilm" channel, as its handler
// sees it: the body the script posted, already converted to JSON and capped
// in size, and the facts about its sender that the program trusts.
//
// The body is hostile input. The readers below give the documented default
// for a field that is missing or of another kind, and never throw.
//
// Trusted facts: only scripts of the program's own script world can post on
// this channel (the page's world has no "quilm" handler), and those scripts
// read the sending frame's place and origin from their own view of the
// frame, which the page cannot replace. Every program script therefore sends
// one more field, "frame": {"main": window === window.top, "origin":
// window.origin}. A message without it counts as coming from a subframe
// without origin, so every check that needs them refuses it. The page's host
// is never taken from the body: it is the host of the web view's address.
// GTK-free.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

struct ScriptMessage {
    // The body's "type".
    std::string type;
    // The whole body, a JSON object.
    nlohmann::json body;
    // Whether the sending frame is the tab's main frame.
    bool isMainFrame { false };
    // The sending frame's security origin: scheme and host, lower-cased;
    // none for an opaque origin ("null") or a message without frame facts.
    std::optional<std::string> originProtocol;
    std::optional<std::string> originHost;
    // The host of the tab's current address, lower-cased; none without one.
    std::optional<std::string> pageHost;
    // The port of that address (the scheme's default when it shows none);
    // none without one.
    std::optional<int> pagePort;

    // A string field, or none when absent or of another kind.
    std::optional<std::string> string(const char* field) const;
    // An integer field (a number with a fractional part is cut towards
    // zero, a number beyond the 64-bit range is absent), else none.
    std::optional<int64_t> integer(const char* field) const;
    std::optional<bool> boolean(const char* field) const;
    // A list of strings, or none when absent, not a list, or when any entry
    // is not a string.
    std::optional<std::vector<std::string>> stringList(const char* field) const;

    // Reads the body from the JSON text WebKit made of the posted value,
    // together with its frame facts. None when the text is longer than
    // maximumBodyBytes, is not a JSON object, or has no string "type".
    static std::optional<ScriptMessage> parse(const std::string& jsonText);

    // Bodies above this size are dropped unread.
    static constexpr size_t maximumBodyBytes = 512 * 1024;
};

// The first `count` characters (Unicode scalar values, not bytes) of UTF-8
// text; invalid bytes are left out.
std::string prefixCharacters(const std::string& text, size_t count);

}
