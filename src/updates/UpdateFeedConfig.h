// Where the updater looks for releases and whom it trusts: the raw-file and
// release-interface hosts of the code-hosting service, the release
// repositories in their built-in order, the hosts an archive may come from,
// and the public key that signs every release. The program uses official()
// and reads no override; tests build their own (hosts on 127.0.0.1, their
// own key and certificate authority).
#pragma once

#include <memory>
#include <string>
#include <vector>

typedef struct _GTlsDatabase GTlsDatabase;

namespace vantrel {

struct UpdateFeedConfig {
    // Host (and port, in tests) of the raw-file service: "update.json" is
    // read at https://<rawHost>/<repository>/main/update.json.
    std::string rawHost;
    // Host of the release interface: /repos/<repository>/releases/latest.
    std::string apiHost;
    // Account/repository paths: the current release repository first.
    std::vector<std::string> repositories;
    // Host names an archive may be downloaded from, lower-case; compared
    // exactly (no subdomains).
    std::vector<std::string> officialHosts;
    // The 32 bytes of the Ed25519 key that signs releases; empty when the
    // build pins none, and then every archive is refused.
    std::string publicKey;
    // Certificates trusted besides the system's; none in the program.
    std::shared_ptr<GTlsDatabase> trustedCertificates;

    // The program's own feed, key included (the build may pin another key).
    static UpdateFeedConfig official();

    bool isOfficialHost(const std::string& host) const;
};

// The 32 key bytes of 64 hexadecimal digits; empty for anything else.
std::string publicKeyFromHex(const std::string& hex);

}
