/*
 * Tables of literal hosts and addresses are run through the functions that tell this computer and
 * the local network from the public internet. Hosts go in as bare text, while the loopback check
 * takes a whole URL and parses it first. The tests share no state, and each row streams its own
 * text into the failure message, so one bad row doesn't hide the next. The local and globally
 * reachable answers are not opposites: "example.com" is expected to be neither.
 */
#include "platform/LocalNetwork.h"

#include <gtest/gtest.h>

namespace vantrel {

namespace {

// An address that fails to parse gives false, just like one that parses but isn't loopback.
bool loopback(const char* address)
{
    auto url = Url::parse(address);
    return url && isLoopbackURL(*url);
}

}

// The ranges are probed at their edges, as with 172.16 and 172.31. An empty or missing host counts
// as local, and so do malformed names such as "10.x.1.2.3".
TEST(LocalNetwork, localHostsAreRecognised)
{
    // Every name and address of this computer or the local network.
    for (const char* host : {
             "", "[::1]", "::1", "FE80::1%en0", "fe80::1", "printer.local", "app.localhost", "localhost", "LOCALHOST", "fc00::1", "fd12:3456::1", "10.1.2.3", "0.0.0.0",
             "100.64.0.1", "100.127.255.255", "169.254.9.9", "172.16.0.1", "172.31.0.1", "192.168.0.10", "127.0.0.1", "10.999.0.1", "10.x.1.2.3", "nas.internal",
             "router.lan", "box.home.arpa", "[fe80::1]",
             // Addresses no public server has are refused like the local ones.
             "2001:db8::1", "240.0.0.1", "198.18.0.1", "255.255.255.255", "[64:ff9b:1::c0a8:101]", "[::ffff:0:192.168.1.1]",
         })
        EXPECT_TRUE(isLocalNetworkHost(std::string_view(host))) << host;
    EXPECT_TRUE(isLocalNetworkHost(std::nullopt));
}

TEST(LocalNetwork, hostsAreReadAsTheWebEngineReadsThem)
{
    // A trailing dot, IPv4 in one to four parts, hexadecimal and octal parts,
    // percent-escapes and full-width digits all reach the same machine.
    for (const char* host : {
             "localhost.", "printer.local.", "127.1", "2130706433", "0x7f.0.0.1", "0177.0.0.1", "0x7f.1", "127.0.0.1.", "0xA.0x1.0x2.0x3", "012.1.2.3", "192.168.1",
             "0300.0250.0.1", "%31%32%37.0.0.1", "１２７.０.０.１", "::", "::ffff:127.0.0.1", "::ffff:192.168.1.1", "[::ffff:10.0.0.1]", "fe80::1%25eth0",
         })
        EXPECT_TRUE(isLocalNetworkHost(std::string_view(host))) << host;
}

TEST(LocalNetwork, publicHostsAreNotLocal)
{
    // These sit just outside the local ranges or only look local: "fdic.gov" starts like an fd00
    // address but is a name, and 134744072 is 0x08080808, or 8.8.8.8.
    for (const char* host : {
             "100.63.0.1", "100.128.0.1", "172.15.0.1", "172.32.0.1", "192.169.0.1", "8.8.8.8", "10.0.0.1.5", "example.com", "fdic.gov", "fcbarcelona.com",
             "fe80.example.com", "::ffff:8.8.8.8", "0x8.0x8.0x8.0x8", "134744072", "local.example.com", "localhost.example.com", "fc", "fe80:",
         })
        EXPECT_FALSE(isLocalNetworkHost(std::string_view(host))) << host;
}

TEST(LocalNetwork, ipv6AddressesCarryingAnIPv4AddressAreJudgedByIt)
{
    struct Case {
        const char* address;
        std::optional<std::string> carried;
        bool local;
    } cases[] = {
        { "::ffff:127.0.0.1", "127.0.0.1", true },
        { "::ffff:8.8.8.8", "8.8.8.8", false },
        { "::127.0.0.1", "127.0.0.1", true },
        { "::c0a8:101", "192.168.1.1", true },
        { "::8.8.8.8", "8.8.8.8", false },
        { "64:ff9b::7f00:1", "127.0.0.1", true },
        { "64:ff9b::10.0.0.1", "10.0.0.1", true },
        { "64:ff9b::808:808", "8.8.8.8", false },
        { "2002:7f00:1::1", "127.0.0.1", true },
        { "2002:c0a8:101::", "192.168.1.1", true },
        { "[2002:a9fe:0101::1]", std::nullopt, true },
        { "2002:808:808::1", "8.8.8.8", false },
        // Neither the loopback, nor the unspecified address, nor another
        // prefix carries one; the local-use translation prefix and the
        // documentation one are refused whole.
        { "::1", std::nullopt, true },
        { "::", std::nullopt, true },
        { "64:ff9b:1::7f00:1", std::nullopt, true },
        { "2001:db8::7f00:1", std::nullopt, true },
        { "127.0.0.1", std::nullopt, true },
        { "not an address", std::nullopt, false },
    };
    for (const auto& c : cases) {
        // The bracketed row is checked only for being local, so its empty carried value is never
        // compared.
        if (c.address[0] != '[') {
            EXPECT_EQ(embeddedIPv4Address(c.address), c.carried) << c.address;
        }
        EXPECT_EQ(isLocalNetworkHost(std::string_view(c.address)), c.local) << c.address;
    }
}

TEST(LocalNetwork, ipv4HostsParseLikeTheURLParser)
{
    struct Case {
        const char* host;
        // The first part is the highest byte. No value means the text is refused: 4294967296 is
        // one past 32 bits, and "08" has a digit octal lacks.
        std::optional<uint32_t> address;
    } cases[] = {
        { "127.0.0.1", 0x7F000001u },
        { "127.1", 0x7F000001u },
        { "127.0.1", 0x7F000001u },
        { "2130706433", 0x7F000001u },
        { "0x7f000001", 0x7F000001u },
        { "0X7F.0.0.1", 0x7F000001u },
        { "0177.0.0.1", 0x7F000001u },
        { "0x.0.0.1", 0x00000001u },
        { "255.255.255.255", 0xFFFFFFFFu },
        { "4294967296", std::nullopt },
        { "256.0.0.1", std::nullopt },
        { "1.2.3.256", std::nullopt },
        { "1.2.3.4.5", std::nullopt },
        { "08.0.0.1", std::nullopt },
        { "1..2.3", std::nullopt },
        { "example.com", std::nullopt },
        { "", std::nullopt },
        { "99999999999999999999999", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseIPv4Host(c.host), c.address) << c.host;
}

TEST(LocalNetwork, onlyThisComputersLoopbackIsLoopback)
{
    for (const char* address : { "http://localhost:1234/", "http://LOCALHOST/", "http://127.0.0.1:8080/v1", "http://[::1]:11434/", "https://localhost" })
        EXPECT_TRUE(loopback(address)) << address;
    for (const char* address : { "http://127.0.0.2:1234/", "http://192.168.1.20:1234/", "http://127.1/", "file:///tmp/x", "http://example.com/", "http://localhost.example.com/" })
        EXPECT_FALSE(loopback(address)) << address;
}

TEST(LocalNetwork, onlyAddressesAreJudgedGloballyReachable)
{
    // Names are not addresses: the peer check is for what a socket reached.
    for (const char* text : { "", "example.com", "127.1", "[2606:2800:220:1::1]", "fe80::1%eth0", "240.0.0.1" })
        EXPECT_FALSE(isGloballyReachableAddress(text)) << text;
    for (const char* text : { "93.184.216.34", "2606:2800:220:1::1", "2001:3::1", "64:ff9b::808:808" })
        EXPECT_TRUE(isGloballyReachableAddress(text)) << text;
}

}
