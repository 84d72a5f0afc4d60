/*
 * Builds extension packages in memory and supplies the keys, file helpers and recording engine
 * that tests use around them. Entries become a zip through makeZip, and those bytes pass to
 * makeCrx3 or makeCrx2, which sign them with a TestKey and put a binary header in front. An
 * extension id is derived from the public key, so one key yields both the signature and the id
 * that a package declares. The packers keep no state between calls; only the certificate setup
 * changes something process-wide, the HTTP session. Failures to read or create a key are reported
 * through test expectations.
 */
#include "ExtensionTestSupport.h"

#include "TestCertificate.h"
#include "TestSupport.h"
#include "platform/FileSystem.h"
#include "platform/Http.h"
#include "platform/MainQueue.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace vantrel::test {

std::string fixturePath(const std::string& name)
{
    return joinPath(VANTREL_EXTENSION_FIXTURES, name);
}

// Binary mode keeps the bytes as they are. A missing file gives an empty string, the same result
// as an empty file.
std::string readBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Replaces any earlier content; the folder must already exist. The stream closes on return, so a
// readBytes that follows sees the full content.
void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

namespace {

// Table-driven CRC-32 in its reflected form, as zip requires. The table is built on the first call
// and then reused. Empty data gives 0, since the start value and the final inversion cancel out,
// which is what folder entries carry.
uint32_t crc32Of(const std::string& bytes)
{
    static const auto table = [] {
        std::array<uint32_t, 256> values {};
        for (uint32_t index = 0; index < 256; ++index) {
            uint32_t value = index;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? 0xEDB88320u ^ (value >> 1) : value >> 1;
            values[index] = value;
        }
        return values;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes)
        crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Low byte first: 0x0314 is written as 14 03.
void put16(std::string& out, uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void put32(std::string& out, uint32_t value)
{
    for (int index = 0; index < 4; ++index)
        out.push_back(static_cast<char>((value >> (8 * index)) & 0xFF));
}

}

// Written by hand (stored entries, Unix modes in the external attributes)
// so that any name and any file type can be put in, as a hostile archive
// would.
std::string makeZip(const std::vector<ZipEntry>& entries)
{
    std::string archive;
    std::string directory;
    // Each entry is written twice: a local header with its data into the archive, and a record
    // into the directory, which can only be appended once all the data is in place. Names are not
    // checked or altered, and duplicates are kept.
    for (const auto& item : entries) {
        uint32_t mode = 0;
        std::string data;
        switch (item.kind) {
        case ZipEntry::Kind::file:
            mode = S_IFREG | 0644;
            data = item.contents;
            break;
        // Folders, devices and fifos leave the data empty, so their sizes and checksum are 0; only
        // the mode tells them apart.
        case ZipEntry::Kind::folder:
            mode = S_IFDIR | 0755;
            break;
        // A link's target path is stored as the entry's data, which is how Unix zip tools
        // represent links.
        case ZipEntry::Kind::link:
            mode = S_IFLNK | 0777;
            data = item.target;
            break;
        case ZipEntry::Kind::device:
            mode = S_IFCHR | 0644;
            break;
        case ZipEntry::Kind::fifo:
            mode = S_IFIFO | 0644;
            break;
        }
        uint32_t crc = crc32Of(data);
        // Must be taken before the local header is written, because the directory record points at
        // that header. With a first entry named "a" holding "hi", the header takes 30 bytes, the
        // name 1 and the data 2, so the second entry's offset is 33.
        auto offset = static_cast<uint32_t>(archive.size());

        put32(archive, 0x04034b50);
        put16(archive, 10); // Version needed.
        put16(archive, 0x0800); // Names in UTF-8.
        put16(archive, 0); // Stored.
        put16(archive, 0);
        put16(archive, 0x21);
        put32(archive, crc);
        // The compressed and the plain size are equal because the data is stored as is.
        put32(archive, static_cast<uint32_t>(data.size()));
        put32(archive, static_cast<uint32_t>(data.size()));
        put16(archive, static_cast<uint16_t>(item.name.size()));
        put16(archive, 0);
        archive += item.name;
        archive += data;

        put32(directory, 0x02014b50);
        put16(directory, (3 << 8) | 20); // Made on Unix.
        put16(directory, 10);
        put16(directory, 0x0800);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, static_cast<uint32_t>(data.size()));
        put32(directory, static_cast<uint32_t>(data.size()));
        put16(directory, static_cast<uint16_t>(item.name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        // The Unix mode sits in the upper half of the attributes: a regular file with 0644 is
        // 0x81A4, written as 0x81A40000. It is read as a Unix mode because the record says it was
        // made on Unix.
        put32(directory, mode << 16);
        put32(directory, offset);
        directory += item.name;
    }
    // Taken before the directory is appended, so it is where the directory starts; the end record
    // repeats it for readers, which search from the end of the file.
    auto directoryOffset = static_cast<uint32_t>(archive.size());
    archive += directory;
    put32(archive, 0x06054b50);
    put16(archive, 0);
    put16(archive, 0);
    put16(archive, static_cast<uint16_t>(entries.size()));
    put16(archive, static_cast<uint16_t>(entries.size()));
    put32(archive, static_cast<uint32_t>(directory.size()));
    put32(archive, directoryOffset);
    put16(archive, 0);
    return archive;
}

// The name is pasted into the JSON without escaping, so it must hold no quotes or backslashes.
std::vector<ZipEntry> minimalExtensionEntries(const std::string& name)
{
    return {
        { "manifest.json", R"({"manifest_version":3,"name":")" + name + R"(","version":"1.0","permissions":["storage"]})" },
        { "scripts/", "", ZipEntry::Kind::folder },
        { "scripts/main.js", "console.log('essai');" },
    };
}

// Uses EXPECT because a constructor cannot use the ASSERT macros, which return from the function.
// After a failure the key stays null.
TestKey::TestKey(const std::string& pemPath)
{
    FILE* file = std::fopen(pemPath.c_str(), "r");
    EXPECT_TRUE(file) << pemPath;
    if (file) {
        key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
        std::fclose(file);
    }
    EXPECT_TRUE(key) << pemPath;
}

TestKey TestKey::freshEC()
{
    TestKey made;
    made.key = EVP_EC_gen("P-256");
    EXPECT_TRUE(made.key);
    return made;
}

TestKey::~TestKey()
{
    EVP_PKEY_free(key);
}

// Takes over the key and leaves null behind, so the moved-from object's destructor frees nothing
// and the key is freed once.
TestKey::TestKey(TestKey&& other) noexcept
    : key(std::exchange(other.key, nullptr))
{
}

std::string TestKey::publicKey() const
{
    // With a null pointer passed in, OpenSSL allocates the buffer itself, hence the OPENSSL_free
    // below. A negative length, its error result, becomes an empty string.
    unsigned char* der = nullptr;
    int length = i2d_PUBKEY(key, &der);
    std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(std::max(length, 0)));
    OPENSSL_free(der);
    return bytes;
}

std::string TestKey::extensionID() const
{
    std::string der = publicKey();
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(der.data()), der.size(), digest);
    std::string id;
    // The first 16 bytes of the hash become 32 letters, one per half byte, with 0 as "a" and 15 as
    // "p": the byte 0x16 gives "bg".
    for (int index = 0; index < 16; ++index) {
        id.push_back(static_cast<char>('a' + (digest[index] >> 4)));
        id.push_back(static_cast<char>('a' + (digest[index] & 0x0F)));
    }
    return id;
}

bool TestKey::isEC() const
{
    return EVP_PKEY_get_base_id(key) == EVP_PKEY_EC;
}

namespace {

// Seven bits per byte, lowest first, with the top bit set on each byte but the last: 300 becomes
// AC 02, and 0 is a single zero byte.
void appendVarint(std::string& out, uint64_t value)
{
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

void appendBytesField(std::string& out, uint64_t number, const std::string& bytes)
{
    // The low three bits hold wire type 2, a length-delimited field. Field 10000 gives the tag
    // 80002, written as 82 F1 04.
    appendVarint(out, (number << 3) | 2);
    appendVarint(out, bytes.size());
    out += bytes;
}

void appendLittleEndian32(std::string& out, uint32_t value)
{
    for (int index = 0; index < 4; ++index)
        out.push_back(static_cast<char>((value >> (8 * index)) & 0xFF));
}

// The reverse of the lettering in extensionID: "bg" becomes 0x16, so 32 letters give 16 bytes. An
// odd last letter is dropped.
std::string idBytes(const std::string& id)
{
    std::string bytes;
    for (size_t index = 0; index + 1 < id.size(); index += 2)
        bytes.push_back(static_cast<char>(((id[index] - 'a') << 4) | (id[index + 1] - 'a')));
    return bytes;
}

std::string sign(const TestKey& signer, const std::string& message)
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, signer.key);
    size_t length = 0;
    // The first call only asks for the largest possible size. An EC signature may come out
    // shorter, so the string is cut to the length the second call reports.
    EVP_DigestSign(context, nullptr, &length, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    std::string signature(length, '\0');
    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    signature.resize(length);
    EVP_MD_CTX_free(context);
    return signature;
}

}

std::string makeCrx3(const std::string& zip, const TestKey& signer, const Crx3Options& options)
{
    std::string signedData;
    appendBytesField(signedData, 1, idBytes(options.declaredID.value_or(signer.extensionID())));

    // The signed message is this label with a closing zero byte, the length of the signed data,
    // the signed data and the zip. It must be complete before the first proof is added, since each
    // proof signs it whole.
    std::string message("CRX3 SignedData", 15);
    message.push_back('\0');
    appendLittleEndian32(message, static_cast<uint32_t>(signedData.size()));
    message += signedData;
    message += zip;

    std::string header;
    // The key holder's public key and key type decide what the proof claims, while the signing key
    // makes the signature; passing two different keys gives a well-formed proof that does not
    // verify.
    auto addProof = [&](const TestKey& keyHolder, const TestKey& signingKey, bool spoiled = false) {
        std::string proof;
        appendBytesField(proof, 1, keyHolder.publicKey());
        std::string signature = sign(signingKey, message);
        // Flips one bit in the middle byte, so the length stays the same and only the verification
        // can fail.
        if (spoiled)
            signature[signature.size() / 2] = static_cast<char>(signature[signature.size() / 2] ^ 0x40);
        appendBytesField(proof, 2, signature);
        appendBytesField(header, keyHolder.isEC() ? 3 : 2, proof);
    };
    addProof(signer, options.forgedBy ? *options.forgedBy : signer);
    for (const TestKey* extra : options.extraSigners)
        addProof(*extra, *extra, options.spoilExtraSignatures);
    // The same bytes that went into the message; any difference would make each signature wrong.
    appendBytesField(header, 10000, signedData);

    std::string package = "Cr24";
    appendLittleEndian32(package, 3);
    appendLittleEndian32(package, static_cast<uint32_t>(header.size()));
    package += header;
    package += zip;
    return package;
}

std::string makeCrx2(const std::string& zip, const TestKey& signer)
{
    std::string key = signer.publicKey();
    // Here the signature covers the zip alone, and both lengths come before the key and the
    // signature so that a reader can split them.
    std::string signature = sign(signer, zip);
    std::string package = "Cr24";
    appendLittleEndian32(package, 2);
    appendLittleEndian32(package, static_cast<uint32_t>(key.size()));
    appendLittleEndian32(package, static_cast<uint32_t>(signature.size()));
    return package + key + signature + zip;
}

void trustTestServerCertificate()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    std::string pem = testCertificatePEM;
    // Keeps the text up to the end of the first certificate block; 25 is the length of the end
    // marker, which find locates by its start.
    pem = pem.substr(0, pem.find("-----END CERTIFICATE-----") + 25) + "\n";
    std::string path = joinPath(makeTemporaryFolder("vantrel-ca"), "test-ca.pem");
    writeBytes(path, pem);
    GError* error = nullptr;
    GTlsDatabase* database = g_tls_file_database_new(path.c_str(), &error);
    // ASSERT returns from the function on failure, which is allowed only because the function
    // returns void.
    ASSERT_TRUE(database) << (error ? error->message : "");
    soup_session_set_tls_database(Http::session(), database);
    // The session holds its own reference, so this one can be released.
    g_object_unref(database);
}

void RecordingEngine::load(const InstalledExtension& extension, std::function<void()> done)
{
    calls.push_back("load:" + extension.id);
    loaded.push_back(extension);
    if (onLoad)
        onLoad(extension);
    // Posted rather than called, so the caller gets control back before the load ends; a test has
    // to run the main loop to see it finish.
    MainQueue::post(std::move(done));
}

void RecordingEngine::unload(const std::string& id)
{
    calls.push_back("unload:" + id);
}

void RecordingEngine::performAction(const std::string& id)
{
    calls.push_back("action:" + id);
}

void RecordingEngine::openOptionsPage(const std::string& id)
{
    calls.push_back("options:" + id);
}

std::vector<std::string> folderNames(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* directory = opendir(folder.c_str())) {
        while (dirent* entry = readdir(directory)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(directory);
    }
    // readdir gives no fixed order, so sorting makes results comparable. A folder that cannot be
    // opened gives an empty list.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> treeOf(const std::string& folder)
{
    std::vector<std::string> paths;
    // A std::function, because the lambda has to call itself by name.
    std::function<void(const std::string&, const std::string&)> visit = [&](const std::string& path, const std::string& prefix) {
        for (const auto& name : folderNames(path)) {
            std::string relative = prefix.empty() ? name : prefix + "/" + name;
            paths.push_back(relative);
            struct stat info;
            std::string child = joinPath(path, name);
            // lstat does not follow links, so a link to a folder is listed but not entered, and a
            // link cycle cannot cause endless recursion.
            if (lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                visit(child, relative);
        }
    };
    visit(folder, "");
    // The visit order is not the order of the full paths: it gives "a", "a/x", "a-b", while
    // sorting puts "a-b" before "a/x".
    std::sort(paths.begin(), paths.end());
    return paths;
}

}
