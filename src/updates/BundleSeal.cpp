/*
 * Decodes the list of files that seals an install unit and checks a folder against it. read()
 * accepts only a list whose paths, digests and modes are all well formed, and keeps the exact
 * bytes it decoded. matches() compares the folder with the entries, while isSignedBy() verifies
 * the kept bytes against the signature file. The two answer different questions and neither calls
 * the other, so a caller that needs both intact content and a known origin must ask both.
 */
#include "updates/BundleSeal.h"

#include "platform/FileSystem.h"
#include "platform/PathContainment.h"
#include "updates/BoundedJson.h"
#include "updates/Sha256.h"

#include <openssl/evp.h>

#include <dirent.h>
#include <sys/stat.h>

#include <map>
#include <set>

namespace vantrel {

namespace {

// A seal for tens of thousands of files stays far below this.
constexpr uint64_t largestSealFile = 16 * 1024 * 1024;
constexpr uint64_t signatureLength = 64;

// A seal names each file by a relative path inside the unit: not absolute,
// no empty, "." or ".." component.
const PathContainment strictlySpelled { PathContainment::Spelling::strict, PathContainment::ParentSteps::refused, {} };

// Reads up to four octal digits: "755" gives 7*64 + 5*8 + 5 = 493. "1777" has valid digits but
// gives 1023, above 0777 (511), and is refused.
std::optional<unsigned> parseMode(const std::string& text)
{
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    unsigned mode = 0;
    for (char c : text) {
        if (c < '0' || c > '7')
            return std::nullopt;
        mode = mode * 8 + static_cast<unsigned>(c - '0');
    }
    if (mode > 0777)
        return std::nullopt;
    return mode;
}

// Walks the folder without following links. Fills the relative paths of
// plain files and folders; false when anything else is met or a folder
// cannot be read.
bool listTree(const std::string& root, const std::string& relative, std::vector<std::string>& files, std::vector<std::string>& folders)
{
    std::string path = relative.empty() ? root : joinPath(root, relative);
    DIR* directory = opendir(path.c_str());
    if (!directory)
        return false;
    bool fine = true;
    while (dirent* entry = readdir(directory)) {
        // Skipping "." and ".." is what keeps the recursion from running in place or climbing out.
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // Built without a leading slash, as in "lib/a.so", so that it compares equal to the paths
        // in the seal.
        std::string child = relative.empty() ? name : relative + "/" + name;
        struct stat status {};
        if (lstat(joinPath(root, child).c_str(), &status) != 0) {
            fine = false;
            break;
        }
        if (S_ISREG(status.st_mode)) {
            files.push_back(child);
        } else if (S_ISDIR(status.st_mode)) {
            folders.push_back(child);
            if (!listTree(root, child, files, folders)) {
                fine = false;
                break;
            }
        } else {
            // A link, pipe, socket or device fails the whole walk, since a seal can only describe
            // plain files.
            fine = false;
            break;
        }
    }
    closedir(directory);
    return fine;
}

}

std::optional<BundleSeal> BundleSeal::read(const std::string& bundlePath)
{
    auto bytes = readRegularFile(joinPath(bundlePath, fileName), largestSealFile, FinalLink::refuse);
    if (!bytes)
        return std::nullopt;
    auto parsed = parseBoundedJSON(*bytes);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    auto files = parsed->find("files");
    if (files == parsed->end() || !files->is_array())
        return std::nullopt;
    BundleSeal seal;
    // `parsed` holds its own values, so the text can be moved away; the signature is checked over
    // these bytes, not over JSON written anew.
    seal.bytes = std::move(*bytes);
    std::set<std::string> seen;
    for (const auto& item : *files) {
        if (!item.is_object())
            return std::nullopt;
        auto path = item.find("path");
        auto digest = item.find("sha256");
        auto mode = item.find("mode");
        if (path == item.end() || !path->is_string() || digest == item.end() || !digest->is_string() || mode == item.end() || !mode->is_string())
            return std::nullopt;
        Entry entry { path->get<std::string>(), digest->get<std::string>(), 0 };
        auto bits = parseMode(mode->get<std::string>());
        // One bad entry refuses the whole seal, so no caller ever works with a partial list.
        if (!bits || !containedComponents(entry.path, strictlySpelled) || !isLowerHexDigest(entry.sha256))
            return std::nullopt;
        // The seal cannot hold its own digest, and the signature is made after it, so neither may
        // be listed. A path given twice is refused because it could carry two different digests.
        if (entry.path == fileName || entry.path == signatureFileName || !seen.insert(entry.path).second)
            return std::nullopt;
        entry.mode = *bits;
        seal.entries.push_back(std::move(entry));
    }
    return seal;
}

bool BundleSeal::matches(const std::string& bundlePath) const
{
    std::vector<std::string> files;
    std::vector<std::string> folders;
    if (!listTree(bundlePath, "", files, folders))
        return false;

    std::map<std::string, const Entry*> sealed;
    std::set<std::string> sealedFolders;
    for (const auto& entry : entries) {
        sealed.emplace(entry.path, &entry);
        // Collects every parent folder: "lib/a/b.so" adds "lib" and "lib/a". A folder found on
        // disk but not in this set holds no sealed file, so even an empty extra one fails.
        for (size_t slash = entry.path.find('/'); slash != std::string::npos; slash = entry.path.find('/', slash + 1))
            sealedFolders.insert(entry.path.substr(0, slash));
    }
    for (const auto& folder : folders) {
        if (!sealedFolders.contains(folder))
            return false;
    }
    size_t present = 0;
    for (const auto& file : files) {
        // Compares the path from the unit's top, so a file of the same name in a subfolder still
        // has to be sealed.
        if (file == fileName || file == signatureFileName)
            continue;
        auto found = sealed.find(file);
        if (found == sealed.end())
            return false;
        ++present;
    }
    // Each file counted was found in the seal and each path is met once, so equal counts mean that
    // no sealed file is missing.
    if (present != sealed.size())
        return false;
    for (const auto& entry : entries) {
        std::string path = joinPath(bundlePath, entry.path);
        struct stat status {};
        // The mask includes the setuid, setgid and sticky bits. Sealed modes stop at 0777, so a
        // file with one of those set never matches.
        if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || (status.st_mode & 07777) != entry.mode)
            return false;
        // Hashing reads whole files, so it comes last, after the cheaper tests of names, counts
        // and modes.
        auto digest = Sha256::ofFile(path);
        if (!digest || *digest != entry.sha256)
            return false;
    }
    return true;
}

bool BundleSeal::isSignedBy(const std::string& bundlePath, const std::string& publicKey) const
{
    if (publicKey.empty())
        return false;
    auto signature = readRegularFile(joinPath(bundlePath, signatureFileName), signatureLength, FinalLink::refuse);
    if (!signature)
        return false;
    return verifyEd25519(publicKey, bytes, *signature);
}

bool verifyEd25519(const std::string& publicKey, const std::string& message, const std::string& signature)
{
    // The raw key is passed by pointer and length, and any length but 32 and 64 ends here.
    if (publicKey.size() != 32 || signature.size() != static_cast<size_t>(signatureLength))
        return false;
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()), publicKey.size());
    if (!key)
        return false;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // Ed25519 hashes the message itself, so no digest is named and the message goes in by one
    // call. Only a result of 1 counts, since errors can be negative.
    bool valid = context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1
        && EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
               reinterpret_cast<const unsigned char*>(message.data()), message.size())
            == 1;
    // Freeing a null context does nothing, so this also serves when its creation failed.
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return valid;
}

}
