// What the extension tests share: the checked-in packages and their keys,
// zip archives built entry by entry (hostile ones included), CRX packages
// signed with a test key the way a package writer signs them, the program's
// HTTP client made to trust the HTTPS test server's certificate, and an
// engine that records what it is asked.
#pragma once

#include "extensions/ExtensionEngine.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;

namespace vantrel::test {

// A file of tests/extensions/fixtures.
std::string fixturePath(const std::string& name);
std::string readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::string& bytes);

// The id of the checked-in package and of the other signer's package.
inline constexpr const char* helloExtensionID = "bgbfmmmgabgdbikgdlhjhohnhfhgaell";
inline constexpr const char* otherSignerID = "lkdlolfpdlmofbpcmeamdpeljdcgjmbb";

struct ZipEntry {
    enum class Kind { file, folder, link, device, fifo };
    std::string name;
    std::string contents {};
    Kind kind { Kind::file };
    // The target of a link.
    std::string target {};
};

// A zip archive holding exactly these entries, names as given.
std::string makeZip(const std::vector<ZipEntry>& entries);
// The entries of a small valid extension (manifest, a script).
std::vector<ZipEntry> minimalExtensionEntries(const std::string& name = "Essai");

// A private key read from a PEM file, or made afresh (an EC P-256 key).
struct TestKey {
    explicit TestKey(const std::string& pemPath);
    static TestKey freshEC();
    ~TestKey();
    TestKey(TestKey&& other) noexcept;
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    // The DER SubjectPublicKeyInfo and the extension id made from it.
    std::string publicKey() const;
    std::string extensionID() const;
    bool isEC() const;

    EVP_PKEY* key { nullptr };

private:
    TestKey() = default;
};

struct Crx3Options {
    // The id written into the signed header; the signer's own id by
    // default.
    std::optional<std::string> declaredID;
    // Further signers, each with its own proof.
    std::vector<const TestKey*> extraSigners;
    // A proof whose key is `signer`'s but whose signature is made by this
    // key instead.
    const TestKey* forgedBy { nullptr };
    // The further signers' signatures get one byte changed.
    bool spoilExtraSignatures { false };
};

// A CRX3 package of `zip`, signed as a package writer signs it.
std::string makeCrx3(const std::string& zip, const TestKey& signer, const Crx3Options& options = {});
// A CRX2 package of `zip` (its key and signature are not checked by
// anyone).
std::string makeCrx2(const std::string& zip, const TestKey& signer);

// Makes the program's shared HTTP client trust the test server's
// certificate (and nothing else).
void trustTestServerCertificate();

// An engine that records its calls; each load ends on the next turn of the
// main loop.
class RecordingEngine : public ExtensionEngine {
public:
    void load(const InstalledExtension& extension, std::function<void()> done) override;
    void unload(const std::string& id) override;
    void performAction(const std::string& id) override;
    void openOptionsPage(const std::string& id) override;

    // "load:<id>", "unload:<id>", "action:<id>", "options:<id>" in order.
    std::vector<std::string> calls;
    std::vector<InstalledExtension> loaded;
    // Runs inside each load, before it ends (a test's observer).
    std::function<void(const InstalledExtension&)> onLoad;
};

// Every name in a folder (not recursive), sorted; hidden ones too.
std::vector<std::string> folderNames(const std::string& folder);
// Every relative path below a folder, sorted ("a", "a/b.js"...).
std::vector<std::string> treeOf(const std::string& folder);

}
