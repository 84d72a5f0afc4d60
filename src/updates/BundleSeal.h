// The seal of an install unit: "vantrel-seal.json" lists every file of the
// "Vantrel" folder with its SHA-256 and mode, and "vantrel-seal.sig" holds
// the Ed25519 signature of the seal's exact bytes. A unit is intact when
// every sealed file is there and equal and nothing else is; it comes from
// the release process when the signature verifies under the pinned key.
// Runs on any thread (files and OpenSSL only).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

struct BundleSeal {
    static constexpr const char* fileName = "vantrel-seal.json";
    static constexpr const char* signatureFileName = "vantrel-seal.sig";

    struct Entry {
        // Relative to the unit's folder, "/"-separated, never leaving it.
        std::string path;
        std::string sha256;
        // Permission bits (at most 0777).
        unsigned mode { 0 };
    };

    // The seal's bytes as read, which the signature covers.
    std::string bytes;
    std::vector<Entry> entries;

    // Reads and decodes the unit's seal; none when it is missing, too large
    // or malformed (a path that could leave the folder, a repeated path, a
    // digest or mode that is not one).
    static std::optional<BundleSeal> read(const std::string& bundlePath);

    // Every sealed file present as a plain file with its digest and mode,
    // and nothing in the folder that the seal does not list (only folders
    // that hold sealed files, no links or other kinds of files).
    bool matches(const std::string& bundlePath) const;

    // The signature file of the unit verifies the seal's bytes under the
    // 32-byte Ed25519 `publicKey`. Always false without a key.
    bool isSignedBy(const std::string& bundlePath, const std::string& publicKey) const;
};

// Ed25519 verification of `message` (the key is 32 bytes, the signature 64).
bool verifyEd25519(const std::string& publicKey, const std::string& message, const std::string& signature);

}
