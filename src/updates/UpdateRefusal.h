// The reasons an update is refused, each an error {domain "Vantrel", code,
// French message} that ends in the updater's failed state.
#pragma once

#include "platform/Error.h"

namespace vantrel {

enum class UpdateRefusal : int {
    digestMismatch = 2,
    noApplication = 3,
    // The archive could not be unpacked safely (an entry outside the
    // folder, a link, a damaged or oversized archive).
    badArchive = 4,
    unofficialAddress = 5,
    notVantrel = 6,
    badSignature = 7,
    missingDigest = 8,
    notNewer = 9,
    unofficialDownload = 10,
    oversized = 11,
    versionMismatch = 12,
    damaged = 13,
};

Error updateRefusal(UpdateRefusal refusal);

// The message of a failed check that was asked for by the user.
const char* unreachableFeedMessage();
// The message of an install the program cannot make itself.
const char* systemInstallMessage();

}
