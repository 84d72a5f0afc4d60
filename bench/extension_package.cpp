// What installing a store package costs once it is downloaded: the
// signature check (a SHA-256 over the whole package and one signature),
// taking the archive out, and unpacking it into a folder (off the main
// thread in the program). Packages of 1 MB and 16 MB: half text, half
// incompressible bytes, in 200 files.
#include "extensions/CrxPackage.h"
#include "extensions/ExtensionArchive.h"
#include "platform/FileSystem.h"

#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <glib.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vantrel;

std::string makeZip(size_t totalBytes)
{
    // The writer fills this buffer in place and cannot grow it, hence twice the contents plus 1
    // MiB for the entries' headers and the directory.
    std::vector<char> buffer(totalBytes * 2 + (1 << 20));
    size_t used = 0;
    archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
    // The fixed seed gives the same bytes on every run, so timings can be compared between runs.
    std::mt19937 random(7);
    const size_t files = 200;
    for (size_t index = 0; index < files; ++index) {
        std::string contents;
        // The division rounds down: 1 MB gives 5,242 bytes a file, 176 bytes less than asked over
        // the 200 files.
        size_t size = totalBytes / files;
        contents.reserve(size);
        if (index % 2 == 0) {
            while (contents.size() < size)
                contents += "function handler(event) { return event.detail; }\n";
            // The loop ends on a whole line at or past the size; this cuts the excess.
            contents.resize(size);
        } else {
            for (size_t byte = 0; byte < size; ++byte)
                contents.push_back(static_cast<char>(random() & 0xFF));
        }
        std::string name = index == 0 ? "manifest.json" : "scripts/file" + std::to_string(index) + ".js";
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(contents.size()));
        archive_write_header(writer, entry);
        archive_write_data(writer, contents.data(), contents.size());
        archive_entry_free(entry);
    }
    // Closing writes the zip's central directory, so `used` has the full length only after this
    // call.
    archive_write_close(writer);
    archive_write_free(writer);
    return std::string(buffer.data(), used);
}

// Seven bits a byte, lowest first, the high bit set on all but the last byte: 300 becomes AC 02.
// Zero still takes one byte.
void appendVarint(std::string& out, uint64_t value)
{
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

void appendField(std::string& out, uint64_t number, const std::string& bytes)
{
    // The low three bits give the protobuf wire type, 2 for length-delimited bytes. Field 1 gives
    // the tag 0A; field 10000 gives 80002, written as 82 F1 04.
    appendVarint(out, (number << 3) | 2);
    appendVarint(out, bytes.size());
    out += bytes;
}

void appendLittleEndian(std::string& out, uint32_t value)
{
    for (int index = 0; index < 4; ++index)
        out.push_back(static_cast<char>((value >> (8 * index)) & 0xFF));
}

struct Package {
    std::string bytes;
    std::string id;
};

// A CRX3 package signed with a fresh RSA key, as a package writer makes one.
Package makePackage(size_t totalBytes)
{
    std::string zip = makeZip(totalBytes);
    EVP_PKEY* key = EVP_RSA_gen(2048);
    unsigned char* der = nullptr;
    // With `der` null, OpenSSL allocates the buffer itself, so it must be released with
    // OPENSSL_free once copied.
    int length = i2d_PUBKEY(key, &der);
    std::string publicKey(reinterpret_cast<char*>(der), static_cast<size_t>(length));
    OPENSSL_free(der);
    std::string id = extensionIDForPublicKey(publicKey);
    std::string idBytes;
    // Each pair of letters, 'a' to 'p', packs into one byte, high half first: "bp" is 1 and 15, so
    // 1F. The 32 letters give 16 bytes.
    for (size_t index = 0; index < 32; index += 2)
        idBytes.push_back(static_cast<char>(((id[index] - 'a') << 4) | (id[index + 1] - 'a')));
    std::string signedData;
    appendField(signedData, 1, idBytes);
    // The signature covers this label with its closing zero byte, the length of `signedData`,
    // `signedData` itself and the zip. Here `signedData` is 18 bytes (tag, length, 16 of ID), so
    // the length reads 12 00 00 00.
    std::string message("CRX3 SignedData", 15);
    message.push_back('\0');
    appendLittleEndian(message, static_cast<uint32_t>(signedData.size()));
    message += signedData + zip;

    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key);
    size_t signatureLength = 0;
    // The first call, without an output buffer, only reports the size to reserve; the second one
    // signs.
    EVP_DigestSign(context, nullptr, &signatureLength, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    std::string signature(signatureLength, '\0');
    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &signatureLength, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);

    std::string proof;
    appendField(proof, 1, publicKey);
    appendField(proof, 2, signature);
    std::string header;
    appendField(header, 2, proof);
    // These must be the very bytes that were signed above, or the signature would not match.
    appendField(header, 10000, signedData);
    std::string package = "Cr24";
    appendLittleEndian(package, 3);
    // The zip follows the header directly, so it starts at byte 12 plus this length.
    appendLittleEndian(package, static_cast<uint32_t>(header.size()));
    return { package + header + zip, id };
}

const Package& package(size_t megabytes)
{
    // The benchmark library may call a function several times to settle its iteration count;
    // keeping each package avoids a new key and signature every time. Map entries stay in place
    // when others are added, so returned references remain valid.
    static std::map<size_t, Package> made;
    auto found = made.find(megabytes);
    if (found == made.end())
        found = made.emplace(megabytes, makePackage(megabytes << 20)).first;
    return found->second;
}

void verifyPackage(benchmark::State& state)
{
    const Package& made = package(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // A value here means refusal; an empty result means the package passed.
        auto refused = verifyCrx3(made.bytes, made.id);
        if (refused)
            state.SkipWithError("the package was refused");
        auto zip = crxToZip(made.bytes);
        benchmark::DoNotOptimize(zip);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * made.bytes.size()));
}
BENCHMARK(verifyPackage)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

void unpackPackage(benchmark::State& state)
{
    const Package& made = package(static_cast<size_t>(state.range(0)));
    // Taken out before the loop, so that only the unpacking is timed.
    std::string zip = crxToZip(made.bytes).value();
    char* base = g_dir_make_tmp("vantrel-bench-XXXXXX", nullptr);
    std::string root = base;
    g_free(base);
    int round = 0;
    for (auto _ : state) {
        // A new folder each round, so no iteration overwrites the files of another.
        std::string folder = joinPath(root, std::to_string(round++));
        ensureDirectory(folder);
        if (unpackExtensionArchive(zip, folder))
            state.SkipWithError("the archive was refused");
        // Deleting the files is not part of an install, so the clock stops meanwhile.
        state.PauseTiming();
        removeRecursively(folder);
        state.ResumeTiming();
    }
    removeRecursively(root);
    // Counts the nominal unpacked size, whereas verifyPackage counts the bytes of the whole
    // package.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (static_cast<int64_t>(state.range(0)) << 20)));
}
BENCHMARK(unpackPackage)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
