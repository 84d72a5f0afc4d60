// Helpers shared by the fuzz targets: a check that stops the run with a
// message (so a wrong answer is a finding, like a crash), the round-trip
// check of a stored form, and a private scratch folder set up as the XDG
// folders before any store asks for its data folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::fuzz {

// Stops the run (abort) when `ok` is false.
void check(bool ok, const char* what);

// A folder of this process, made on first use, with the XDG data, config and
// cache homes pointing inside it.
const std::string& scratchFolder();

inline std::string_view text(const uint8_t* data, size_t size)
{
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// A decoded value encodes, decodes again to an equal value, and its second
// encoding is the first one: the decoder accepted nothing the program
// cannot write back.
template<typename Value, typename Encode, typename Decode>
void checkRoundTrip(const Value& value, Encode encode, Decode decode)
{
    std::optional<std::string> encoded = encode(value);
    check(encoded.has_value(), "a decoded value does not encode");
    auto again = decode(std::string_view(*encoded));
    check(again.has_value(), "an encoded value does not decode");
    check(*again == value, "a value changed through encoding and decoding");
    std::optional<std::string> encodedAgain = encode(*again);
    check(encodedAgain.has_value() && *encodedAgain == *encoded, "the second encoding differs from the first");
}

// Whether the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view text);

}
