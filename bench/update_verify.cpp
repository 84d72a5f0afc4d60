// The worker's part of an update once the archive has arrived: the SHA-256
// of a 100 MB archive (the download hashes as it writes, at this cost),
// then unpacking it and checking the unit's identity, version, seal and
// Ed25519 signature. Aim: under one second in all.
#include "platform/FileSystem.h"
#include "updates/BundleInfo.h"
#include "updates/BundleSeal.h"
#include "updates/Sha256.h"
#include "updates/UpdateDownload.h"

#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <glib.h>
#include <openssl/evp.h>

#include <random>
#include <vector>

namespace {

using namespace vantrel;

// What the benchmark needs of the built update: its temporary folder, the zip's path and digest,
// and the public key as raw bytes.
struct Release {
    std::string folder;
    std::string archive;
    std::string digest;
    std::string publicKey;
};

// A unit of about 100 MB: four large program files and a few hundred
// small resources, sealed and signed, zipped.
const Release& release()
{
    // Built by the first call and kept for the whole process, so repeated benchmark runs and main
    // work on the same folder, archive and key.
    static const Release made = [] {
        Release release;
        char* folder = g_dir_make_tmp("vantrel-bench-XXXXXX", nullptr);
        release.folder = folder;
        g_free(folder);

        // The fixed seed gives the same file contents in every run. Random bytes hardly compress,
        // so the zip stays near the size of its files.
        std::mt19937_64 random(41);
        auto bytes = [&](size_t size) {
            std::string data(size, '\0');
            for (size_t index = 0; index + 8 <= size; index += 8) {
                uint64_t value = random();
                std::memcpy(&data[index], &value, 8);
            }
            return data;
        };
        std::vector<std::pair<std::string, std::string>> files;
        // 4 files of 24 MiB make 96 MiB, the 300 icons of 16 KiB add about 4.7 MiB and the program
        // 2 MiB, so roughly 103 MiB.
        for (int index = 0; index < 4; ++index)
            files.emplace_back("lib/part" + std::to_string(index) + ".so", bytes(24 << 20));
        for (int index = 0; index < 300; ++index)
            files.emplace_back("share/vantrel/icons/icon" + std::to_string(index) + ".svg", bytes(16 << 10));
        files.emplace_back("bin/vantrel", bytes(2 << 20));
        files.emplace_back("vantrel-bundle.json", R"({"identifier":"studio.quilm.Vantrel","version":"2.0","build":"7"})");

        std::string seal = "{\"files\":[";
        // Runs before the seal and signature files join the list, so the seal names neither of
        // them, only the files gathered so far.
        for (size_t index = 0; index < files.size(); ++index) {
            if (index)
                seal += ",";
            seal += "{\"path\":\"" + files[index].first + "\",\"sha256\":\"" + Sha256::of(files[index].second) + "\",\"mode\":\"0644\"}";
        }
        seal += "]}";

        EVP_PKEY* key = nullptr;
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        EVP_PKEY_keygen(context, &key);
        EVP_PKEY_CTX_free(context);
        unsigned char publicKey[32];
        size_t publicLength = sizeof(publicKey);
        EVP_PKEY_get_raw_public_key(key, publicKey, &publicLength);
        release.publicKey.assign(reinterpret_cast<char*>(publicKey), publicLength);
        unsigned char signature[64];
        size_t signatureLength = sizeof(signature);
        EVP_MD_CTX* signer = EVP_MD_CTX_new();
        // Ed25519 hashes the message itself, so no digest is named here and the whole seal goes
        // through one EVP_DigestSign call.
        EVP_DigestSignInit(signer, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(signer, signature, &signatureLength, reinterpret_cast<const unsigned char*>(seal.data()), seal.size());
        EVP_MD_CTX_free(signer);
        EVP_PKEY_free(key);
        files.emplace_back("vantrel-seal.json", seal);
        files.emplace_back("vantrel-seal.sig", std::string(reinterpret_cast<char*>(signature), signatureLength));

        release.archive = joinPath(release.folder, "update.zip");
        archive* writer = archive_write_new();
        archive_write_set_format_zip(writer);
        archive_write_open_filename(writer, release.archive.c_str());
        for (const auto& [path, data] : files) {
            archive_entry* entry = archive_entry_new();
            // Archive paths carry a top folder that the seal's paths leave out: "bin/vantrel" in
            // the seal is "Vantrel/bin/vantrel" here.
            archive_entry_set_pathname(entry, ("Vantrel/" + path).c_str());
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
            archive_write_header(writer, entry);
            archive_write_data(writer, data.data(), data.size());
            archive_entry_free(entry);
        }
        archive_write_close(writer);
        archive_write_free(writer);
        // Taken after the close, since closing writes the zip's directory at the end of the file.
        release.digest = *Sha256::ofFile(release.archive);
        return release;
    }();
    return made;
}

void hashAndVerifyArchive(benchmark::State& state)
{
    const auto& made = release();
    std::atomic<bool> cancelled { false };
    int round = 0;
    for (auto _ : state) {
        if (*Sha256::ofFile(made.archive) != made.digest)
            state.SkipWithError("digest");
        // Each round unpacks into a folder of its own. The count restarts at 0 when the library
        // calls this function again, which works because each round removes its folder.
        std::string folder = joinPath(made.folder, "unpacked-" + std::to_string(round++));
        ensureDirectory(folder);
        auto unit = unpackAndVerify(made.archive, folder, { BundleInfo::programIdentifier, "2.0", made.publicKey }, cancelled);
        if (!unit)
            state.SkipWithError(unit.error().message.c_str());
        // Deleting the unpacked files is no part of an update, so the clock stands still for it.
        state.PauseTiming();
        removeRecursively(folder);
        state.ResumeTiming();
    }
    // Counts the zip's own size for each round, not the unpacked bytes.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(readFile(made.archive)->size()));
}
// Measures wall-clock time, so waits for the disk count too.
BENCHMARK(hashAndVerifyArchive)->Unit(benchmark::kMillisecond)->UseRealTime();

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Takes the archive and whatever a round left beside it.
    removeRecursively(release().folder);
    return 0;
}
