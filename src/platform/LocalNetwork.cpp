#include "platform/LocalNetwork.h"

#include <gio/gio.h>
#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <vector>

namespace vantrel {

namespace {

std::string lowered(std::string_view text)
{
    std::string result(text);
    for (auto& c : result)
        c = static_cast<char>(g_ascii_tolower(c));
    return result;
}

bool isASCII(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; });
}

// Undoes percent-escapes and maps a non-ASCII name through UTS 46 (full-width
// digits and dots, ideographic full stops) as the URL parser does before it
// looks for an IPv4 address. A host that does not map stays as it was.
std::string normalisedHost(std::string_view raw)
{
    std::string host(raw);
    if (host.find('%') != std::string::npos && host.find(':') == std::string::npos) {
        if (char* unescaped = g_uri_unescape_string(host.c_str(), nullptr)) {
            host = unescaped;
            g_free(unescaped);
        }
    }
    if (!isASCII(host)) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* idna = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
        if (U_SUCCESS(status) && idna) {
            std::array<char, 1024> buffer {};
            UIDNAInfo info = UIDNA_INFO_INITIALIZER;
            int32_t length = uidna_nameToASCII_UTF8(idna, host.data(), static_cast<int32_t>(host.size()), buffer.data(), static_cast<int32_t>(buffer.size()), &info, &status);
            if (U_SUCCESS(status) && length > 0 && length < static_cast<int32_t>(buffer.size()))
                host.assign(buffer.data(), static_cast<size_t>(length));
        }
        if (idna)
            uidna_close(idna);
    }
    return lowered(host);
}

// One part of an IPv4 address: "0x" or "0X" then hexadecimal digits (none
// reads as 0), a leading "0" then octal digits, or decimal digits.
std::optional<uint64_t> ipv4Number(std::string_view part)
{
    if (part.empty())
        return std::nullopt;
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        radix = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        radix = 8;
        part.remove_prefix(1);
    }
    uint64_t value = 0;
    for (char c : part) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (radix == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (radix == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        if (digit >= radix)
            return std::nullopt;
        value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit);
        // Anything this large is out of range for every position.
        if (value > 0xFFFFFFFFull)
            return uint64_t { 0x100000000ull };
    }
    return value;
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return parts;
}

bool isReachableIPv4(uint32_t address);

// Whether an IPv4 address is one no public server has: the special-purpose
// table below decides, as it does for a peer.
bool isLocalIPv4(uint32_t address)
{
    return !isReachableIPv4(address);
}

// The loose reading of a dotted name: the parts that read as decimal
// integers (an optional sign allowed), the others dropped; four of them,
// the first two in a private range, make the name local.
bool fourNumbersLookLocal(std::string_view host)
{
    std::vector<long long> numbers;
    for (auto part : split(host, '.')) {
        if (part.empty())
            continue;
        std::string_view digits = part;
        if (digits.front() == '+' || digits.front() == '-')
            digits.remove_prefix(1);
        if (digits.empty() || digits.size() > 18 || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
            continue;
        long long value = std::stoll(std::string(digits));
        numbers.push_back(part.front() == '-' ? -value : value);
    }
    if (numbers.size() != 4)
        return false;
    if (std::all_of(numbers.begin(), numbers.end(), [](long long number) { return number >= 0 && number <= 255; })) {
        uint32_t address = 0;
        for (long long number : numbers)
            address = (address << 8) | static_cast<uint32_t>(number);
        if (isLocalIPv4(address))
            return true;
    }
    long long a = numbers[0];
    long long b = numbers[1];
    return a == 0 || a == 10 || a == 127 || (a == 100 && b >= 64 && b <= 127) || (a == 169 && b == 254) || (a == 172 && b >= 16 && b <= 31)
        || (a == 192 && b == 168);
}

uint32_t readIPv4(const guint8* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

// The IPv4 address that the 16 bytes of an IPv6 address carry and lead to:
// IPv4-mapped (::ffff:a.b.c.d) and IPv4-compatible (::a.b.c.d) addresses
// are that address; a NAT64 address (64:ff9b::a.b.c.d) is translated to it
// by the network's gateway, and a 6to4 address (2002:aabb:ccdd::/48) is
// routed through it. The unspecified address and the loopback are not
// IPv4-compatible ones.
std::optional<uint32_t> embeddedIPv4(const guint8* bytes)
{
    static constexpr std::array<guint8, 12> mapped { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF };
    static constexpr std::array<guint8, 12> compatible {};
    static constexpr std::array<guint8, 12> nat64 { 0, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0 };
    if (std::equal(mapped.begin(), mapped.end(), bytes) || std::equal(nat64.begin(), nat64.end(), bytes))
        return readIPv4(bytes + 12);
    if (std::equal(compatible.begin(), compatible.end(), bytes)) {
        uint32_t v4 = readIPv4(bytes + 12);
        if (v4 <= 1)
            return std::nullopt;
        return v4;
    }
    if (bytes[0] == 0x20 && bytes[1] == 0x02)
        return readIPv4(bytes + 2);
    return std::nullopt;
}

struct AddressDeleter {
    void operator()(GInetAddress* address) const { g_object_unref(address); }
};

// Whether an IPv6 address (a zone, "fe80::1%en0", names an interface of this
// computer; the address before it decides) is one no public server has: the
// special-purpose table below decides, as it does for a peer, the forms that
// carry an IPv4 address by that address. Text that is not an IPv6 address
// is not one.
bool isLocalIPv6(std::string host)
{
    if (auto zone = host.find('%'); zone != std::string::npos)
        host.erase(zone);
    std::unique_ptr<GInetAddress, AddressDeleter> address(g_inet_address_new_from_string(host.c_str()));
    if (!address || g_inet_address_get_family(address.get()) != G_SOCKET_FAMILY_IPV6)
        return false;
    return !isGloballyReachableAddress(host);
}

// One range of the special-purpose registries: the addresses whose first
// `length` bits are those of `prefix`.
struct SpecialRange {
    const char* prefix;
    unsigned length;
    bool globallyReachable;
};

// The IANA IPv4 and IPv6 special-purpose address registries, with multicast
// and the deprecated site-local and 6to4-relay ranges besides. The longest
// range that holds an address decides, so the few globally reachable
// anycast and assignment blocks inside a refused range stay reachable; an
// address in none of them is. The forms that carry an IPv4 address
// (mapped, compatible, NAT64's well-known prefix, 6to4) are judged by it
// before this table is looked at.
constexpr SpecialRange specialRanges[] = {
    { "0.0.0.0", 8, false },          // "this network"
    { "10.0.0.0", 8, false },         // private
    { "100.64.0.0", 10, false },      // shared address space (carrier NAT)
    { "127.0.0.0", 8, false },        // loopback
    { "169.254.0.0", 16, false },     // link-local
    { "172.16.0.0", 12, false },      // private
    { "192.0.0.0", 24, false },       // IETF protocol assignments
    { "192.0.0.9", 32, true },        //   port control anycast
    { "192.0.0.10", 32, true },       //   relay (TURN) anycast
    { "192.0.2.0", 24, false },       // documentation (TEST-NET-1)
    { "192.88.99.0", 24, false },     // 6to4 relay anycast, deprecated
    { "192.168.0.0", 16, false },     // private
    { "198.18.0.0", 15, false },      // benchmarking
    { "198.51.100.0", 24, false },    // documentation (TEST-NET-2)
    { "203.0.113.0", 24, false },     // documentation (TEST-NET-3)
    { "224.0.0.0", 4, false },        // multicast
    { "240.0.0.0", 4, false },        // reserved
    { "255.255.255.255", 32, false }, // limited broadcast
    { "::", 128, false },             // unspecified
    { "::1", 128, false },            // loopback
    { "::ffff:0:0:0", 96, false },    // IPv4-translated (SIIT)
    { "64:ff9b:1::", 48, false },     // local-use IPv4/IPv6 translation
    { "100::", 64, false },           // discard-only
    { "100:0:0:1::", 64, false },     // dummy prefix
    { "2001::", 23, false },          // IETF protocol assignments
    { "2001::", 32, false },          //   Teredo
    { "2001:1::1", 128, true },       //   port control anycast
    { "2001:1::2", 128, true },       //   relay (TURN) anycast
    { "2001:1::3", 128, true },       //   service registration anycast
    { "2001:2::", 48, false },        //   benchmarking
    { "2001:3::", 32, true },         //   automatic multicast tunnelling
    { "2001:4:112::", 48, true },     //   AS112 name service
    { "2001:10::", 28, false },       //   ORCHID, deprecated
    { "2001:20::", 28, true },        //   ORCHIDv2
    { "2001:30::", 28, true },        //   drone remote identification
    { "2001:db8::", 32, false },      // documentation
    { "3fff::", 20, false },          // documentation
    { "5f00::", 16, false },          // segment routing identifiers
    { "fc00::", 7, false },           // unique-local
    { "fe80::", 10, false },          // link-local
    { "fec0::", 10, false },          // site-local, deprecated
    { "ff00::", 8, false },           // multicast
};

bool startsWithBits(const guint8* bytes, const guint8* prefix, unsigned length)
{
    for (unsigned bit = 0; bit < length; ++bit) {
        unsigned mask = 0x80u >> (bit % 8);
        if ((bytes[bit / 8] & mask) != (prefix[bit / 8] & mask))
            return false;
    }
    return true;
}

// Whether the longest special range that holds the address, if any, is
// globally reachable.
bool reachableByRanges(GInetAddress* address)
{
    GSocketFamily family = g_inet_address_get_family(address);
    const guint8* bytes = g_inet_address_to_bytes(address);
    std::optional<SpecialRange> longest;
    for (const auto& range : specialRanges) {
        std::unique_ptr<GInetAddress, AddressDeleter> prefix(g_inet_address_new_from_string(range.prefix));
        if (!prefix || g_inet_address_get_family(prefix.get()) != family)
            continue;
        if (startsWithBits(bytes, g_inet_address_to_bytes(prefix.get()), range.length) && (!longest || range.length >= longest->length))
            longest = range;
    }
    return !longest || longest->globallyReachable;
}

bool isReachableIPv4(uint32_t address)
{
    guint8 bytes[4] = { guint8(address >> 24), guint8(address >> 16), guint8(address >> 8), guint8(address) };
    std::unique_ptr<GInetAddress, AddressDeleter> inet(g_inet_address_new_from_bytes(bytes, G_SOCKET_FAMILY_IPV4));
    return reachableByRanges(inet.get());
}

}

bool isLoopbackURL(const Url& url)
{
    const auto& host = url.host();
    if (!host)
        return false;
    std::string lower = lowered(*host);
    return lower == "localhost" || lower == "127.0.0.1" || lower == "::1" || lower == "[::1]";
}

std::optional<uint32_t> parseIPv4Host(std::string_view text)
{
    std::string host = normalisedHost(text);
    std::string_view view = host;
    // The web engine reads "127.0.0.1." as "127.0.0.1".
    while (!view.empty() && view.back() == '.')
        view.remove_suffix(1);
    if (view.empty())
        return std::nullopt;
    auto parts = split(view, '.');
    if (parts.size() > 4)
        return std::nullopt;
    std::vector<uint64_t> numbers;
    for (auto part : parts) {
        auto number = ipv4Number(part);
        if (!number)
            return std::nullopt;
        numbers.push_back(*number);
    }
    uint64_t address = 0;
    for (size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255)
            return std::nullopt;
        address |= numbers[i] << (8 * (3 - i));
    }
    uint64_t last = numbers.back();
    if (last >= (uint64_t { 1 } << (8 * (5 - numbers.size()))))
        return std::nullopt;
    address |= last;
    return static_cast<uint32_t>(address);
}

bool isLocalNetworkHost(std::optional<std::string_view> rawHost)
{
    if (!rawHost)
        return true;
    std::string host = normalisedHost(*rawHost);
    auto isBracket = [](char c) { return c == '[' || c == ']'; };
    while (!host.empty() && isBracket(host.front()))
        host.erase(0, 1);
    while (!host.empty() && isBracket(host.back()))
        host.pop_back();
    if (host.find(':') != std::string::npos)
        return isLocalIPv6(host);
    while (!host.empty() && host.back() == '.')
        host.pop_back();
    if (host.empty())
        return true;
    if (host == "localhost")
        return true;
    for (std::string_view suffix : { ".local", ".localhost", ".internal", ".lan", ".home.arpa" }) {
        if (host.ends_with(suffix))
            return true;
    }
    if (auto address = parseIPv4Host(host))
        return isLocalIPv4(*address);
    return fourNumbersLookLocal(host);
}

std::optional<std::string> embeddedIPv4Address(std::string_view address)
{
    std::string text(address);
    std::unique_ptr<GInetAddress, AddressDeleter> parsed(g_inet_address_new_from_string(text.c_str()));
    if (!parsed || g_inet_address_get_family(parsed.get()) != G_SOCKET_FAMILY_IPV6)
        return std::nullopt;
    auto v4 = embeddedIPv4(g_inet_address_to_bytes(parsed.get()));
    if (!v4)
        return std::nullopt;
    return std::to_string(*v4 >> 24) + "." + std::to_string((*v4 >> 16) & 0xFF) + "." + std::to_string((*v4 >> 8) & 0xFF) + "." + std::to_string(*v4 & 0xFF);
}

bool isGloballyReachableAddress(std::string_view text)
{
    std::string host(text);
    // A zone names an interface of this computer; the address before it
    // decides.
    if (auto zone = host.find('%'); zone != std::string::npos)
        host.erase(zone);
    std::unique_ptr<GInetAddress, AddressDeleter> address(g_inet_address_new_from_string(host.c_str()));
    if (!address)
        return false;
    if (g_inet_address_get_family(address.get()) == G_SOCKET_FAMILY_IPV6) {
        if (auto v4 = embeddedIPv4(g_inet_address_to_bytes(address.get())))
            return isReachableIPv4(*v4);
    }
    return reachableByRanges(address.get());
}

}
