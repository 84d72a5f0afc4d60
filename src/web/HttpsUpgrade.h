// The HTTPS upgrade's rules: which plain-http addresses are tried over https
// first, and which failures of that attempt fall back to http. Pure and
// GTK-free; the tab controller keeps the per-tab state.
#pragma once

#include "platform/Url.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vantrel {

// Local names and the hosts that already failed in this tab are never
// upgraded: a host beginning with "localhost", "127." or "192.168.", or
// ending with ".local". The host is compared as the address writes it.
bool isExemptFromHttpsUpgrade(std::string_view host, const std::set<std::string>& exceptions);

// The https form of a plain-http address on a host that is not exempt: the
// scheme alone changes (user, host, explicit port, path, query and fragment
// stay). None for any other address.
std::optional<Url> httpsUpgradeOf(const Url& url, const std::set<std::string>& exceptions);

// What made a load fail, from the error's domain and code.
enum class LoadFailureKind {
    network, // no connection, refused, reset, name not resolved, time-out,
             // a server that does not speak TLS
    tls, // the secure connection could not be set up or was not trusted
    cancelled, // the load was stopped (a new navigation, stop, the program)
    policy, // the load was interrupted by a policy decision (a download, …)
    other,
};
LoadFailureKind classifyLoadFailure(std::string_view domain, int code);

// The fallback to http runs only for the upgraded address itself, and only
// when it failed for want of a working secure connection: a cancellation or
// a policy interruption is not a reason to load the page in the clear.
bool shouldFallBackToHttp(std::string_view failingAddress, std::string_view upgradedAddress, LoadFailureKind failure);

}
