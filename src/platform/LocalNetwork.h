// Whether an address belongs to this computer or to the local network. One
// reading of hosts for the whole program: the agents, the favicon guard of
// the web layer and the artwork lookup ask the same question.
#pragma once

#include "platform/Url.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// True for this computer's loopback only: the host, lower-cased, is
// "localhost", "127.0.0.1", "::1" or "[::1]". Other addresses of 127/8,
// names that resolve to the loopback and private addresses are not.
bool isLoopbackURL(const Url& url);

// True when the host names this computer or a machine of the local network,
// or is an address no public server has: no host or an empty one,
// "localhost", names under ".local", ".localhost", ".internal", ".lan" and
// ".home.arpa", and IPv4 and IPv6 addresses that are not globally reachable
// (see isGloballyReachableAddress: one table of the special-purpose ranges
// for names and peers alike; an IPv6 address that carries an IPv4 one is
// judged by that one). Hosts are read as the web
// engine reads them: a trailing dot is ignored, an IPv4 address may be
// written in one to four parts, in decimal, hexadecimal or octal ("127.1",
// "2130706433", "0x7f.0.0.1", "0177.0.0.1"), percent-escapes and full-width
// forms are undone. A dotted name of four numbers among other labels
// ("10.x.1.2.3") also counts as local, the safe side for a name no resolver
// would give a public meaning.
bool isLocalNetworkHost(std::optional<std::string_view> host);

// The IPv4 address that the web engine reads in a host, or none when the
// host is not an IPv4 address.
std::optional<uint32_t> parseIPv4Host(std::string_view host);

// The IPv4 address, in dotted form, that an IPv6 address in text form
// carries and leads to: the IPv4-mapped ::ffff:a.b.c.d and IPv4-compatible
// ::a.b.c.d forms, NAT64's 64:ff9b::a.b.c.d and 6to4's 2002:aabb:ccdd::/48
// (a.b.c.d being aa.bb.cc.dd). Such an address is judged by that IPv4
// address. None for any other text.
std::optional<std::string> embeddedIPv4Address(std::string_view address);

// Whether an address in text form (a peer's, as the socket gives it) can be
// reached from anywhere on the Internet: false for the ranges of the IANA
// IPv4 and IPv6 special-purpose address registries that are not globally
// reachable (this network, private, shared, loopback, link-local,
// documentation, benchmarking, reserved, broadcast, discard-only, local-use
// translation, Teredo and the other IETF protocol assignments, unique-local,
// site-local) and for multicast; an IPv6 address that carries an IPv4 one
// (see embeddedIPv4Address) is judged by that one. False for text that is
// not an address.
bool isGloballyReachableAddress(std::string_view address);

}
