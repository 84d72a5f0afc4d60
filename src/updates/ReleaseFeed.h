// The release feed: "update.json" from the main branch of each release
// repository on the raw-file host, then each repository's latest release on
// the release interface. One request at a time, in the repositories' order
// (the one that answered last time first); each GET times out after 15 s,
// uses no cache and no cookies, and says "User-Agent: Vantrel/<version>".
// Main thread only.
#pragma once

#include "platform/Cancellation.h"
#include "platform/Error.h"
#include "updates/UpdateFeedConfig.h"
#include "updates/UpdateInfo.h"

#include <functional>
#include <string>
#include <vector>

namespace vantrel {

class Defaults;

namespace ReleaseFeed {

constexpr double requestTimeoutSeconds = 15;
// The key that remembers which repository answered.
constexpr const char* repositoryKey = "updateRepo";

// The repositories in the order of the next fetch: the one stored under
// "updateRepo" first when it is one of them.
std::vector<std::string> repositoryOrder(const UpdateFeedConfig& config, const Defaults& defaults);

// Points every raw-file address in `text` ("<rawHost>/<account>/<repo>/…")
// to `repository`, whatever account and repository it named.
std::string rewriteRawAddresses(const std::string& text, const std::string& rawHost, const std::string& repository);

using Completion = std::function<void(Expected<UpdateInfo>)>;

// Fetches the newest release; `done` runs once on the main loop (never
// inside the call) with the record, or with an error when no repository
// answered usefully. Nothing runs after `cancellation` is cancelled.
void fetchLatestRelease(const UpdateFeedConfig& config, Defaults& defaults, const std::string& appVersion, Completion done, Cancellation cancellation = Cancellation());

}

}
