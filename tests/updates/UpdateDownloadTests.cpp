/*
 * Runs whole update downloads against a local test server and checks three results: the updater's
 * final state, the staged path and the working folders left on disk. A typical test builds an
 * UpdateWorld, makes an archive and an offer for it, sets that offer on a fresh updater, then
 * waits in downloadToEnd for the answer. Refusals are recognised by their message, since that is
 * what a failed state carries. The offer has to be set before the download is asked for, because
 * with nothing offered the updater answers false without changing state. Unpacking limits and
 * cancellation are tested directly on unpackArchive.
 */
#include "UpdateTestSupport.h"

#include "platform/FileSystem.h"
#include "updates/BundleSeal.h"
#include "updates/Sha256.h"
#include "updates/UpdateArchive.h"
#include "updates/UpdateRefusal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vantrel {

namespace {

using test::ArchiveRequest;
using test::HttpTestServer;
using test::UpdateWorld;

// Runs a download to its end; returns its answer.
[[nodiscard]] bool downloadToEnd(Updater& updater)
{
    // Empty means no answer yet, which keeps a pending download apart from one that answered
    // false. If the wait runs out, the expectation fails and the function returns false.
    std::optional<bool> answer;
    updater.download([&](bool staged) { answer = staged; });
    EXPECT_TRUE(test::runUntil([&] { return answer.has_value(); }, 60));
    return answer.value_or(false);
}

// A failed state holds text rather than a refusal value, so the expected refusal is turned into
// its message before states are compared.
std::string messageOf(UpdateRefusal refusal)
{
    return updateRefusal(refusal).message;
}

// Serves `archive` (a file) as the offer's download.
UpdateInfo offerFile(UpdateWorld& world, const std::string& archive, const std::string& version = "2.0")
{
    HttpTestServer::Reply reply;
    reply.headers = { { "Content-Type", "application/zip" } };
    // An archive that cannot be read is served as an empty body, so a mistake in a test's setup
    // shows up as an unexpected refusal instead of a crash here.
    reply.body = readFile(archive).value_or("");
    // Each call uses this same path, so an offer made here should be downloaded before the next
    // one is made.
    world.server.route("/downloads/crafted.zip", reply);
    UpdateInfo info;
    info.version = version;
    info.url = *Url::parse(world.archiveURL("/downloads/crafted.zip"));
    // The digest is taken from the very bytes served, so the digest check passes and the test
    // reaches the later ones: unpacking, identity, version, seal and signature.
    info.sha256 = Sha256::of(reply.body);
    return info;
}

}

TEST(UpdateDownload, aSignedNewerReleaseIsStagedBesideTheInstall)
{
    UpdateWorld world;
    auto updater = world.makeUpdater();
    updater->info.set(world.offerArchive("2.0"));
    std::vector<Updater::State> states;
    std::vector<double> progress;
    // Both observers are connected before the download starts, so the recorded list begins with
    // the first transition. It is compared whole below, which means an extra or repeated state
    // would fail the test.
    updater->state.changed().connect([&] { states.push_back(updater->state.get()); });
    updater->progress.changed().connect([&] { progress.push_back(updater->progress.get()); });

    EXPECT_TRUE(downloadToEnd(*updater));
    EXPECT_EQ(updater->state.get(), Updater::State::ready());
    EXPECT_EQ(updater->progress.get(), 1.0);
    ASSERT_TRUE(updater->staged);
    EXPECT_EQ(UpdateWorld::unitVersion(*updater->staged), "2.0");
    EXPECT_EQ(states, (std::vector<Updater::State> { Updater::State::downloading(), Updater::State::installing(), Updater::State::ready() }));
    ASSERT_FALSE(progress.empty());
    // The last two values are left out, since progress may reach 0.8 or more once the transfer is
    // over. With five values, indexes 0, 1 and 2 are checked. Adding 2 to the index, rather than
    // subtracting 2 from the unsigned size, avoids wrapping around when only one value was
    // recorded.
    for (size_t index = 0; index + 2 < progress.size(); ++index)
        EXPECT_LT(progress[index], 0.8) << "the transfer stays below 0.8";
    EXPECT_EQ(progress.back(), 1.0);

    // The working folder is private, beside the install, and holds the unit
    // only (the archive is gone).
    auto folders = world.workingFolders();
    // This must stop the test on failure, because the first folder is read in the lines that
    // follow.
    ASSERT_EQ(folders.size(), 1u);
    struct stat status {};
    ASSERT_EQ(stat(folders[0].c_str(), &status), 0);
    // The mask drops the file type bits from the mode, leaving the permissions: full access for
    // the owner and none for group or others.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // staged path begins with the working folder's path.
    EXPECT_EQ(updater->staged->rfind(folders[0], 0), 0u);
    EXPECT_FALSE(fileExists(joinPath(folders[0], "update.zip")));
    auto request = world.server.requestsTo("/downloads/Vantrel.zip");
    ASSERT_EQ(request.size(), 1u);
    EXPECT_EQ(request[0].header("User-Agent"), "Vantrel/1.0");

    // Asked again: ready at once, nothing downloaded.
    EXPECT_TRUE(downloadToEnd(*updater));
    EXPECT_EQ(world.server.requestsTo("/downloads/Vantrel.zip").size(), 1u);
}

// Both callbacks must be answered, yet the server sees one request and one working folder exists.
// A second transfer would raise either count.
TEST(UpdateDownload, aSecondRequestWhileOneRunsJoinsIt)
{
    UpdateWorld world;
    auto updater = world.makeUpdater();
    updater->info.set(world.offerArchive("2.0"));
    std::vector<bool> answers;
    updater->download([&](bool staged) { answers.push_back(staged); });
    updater->download([&](bool staged) { answers.push_back(staged); });
    EXPECT_TRUE(updater->isDownloading());
    ASSERT_TRUE(test::runUntil([&] { return answers.size() == 2; }, 60));
    EXPECT_EQ(answers, (std::vector<bool> { true, true }));
    EXPECT_EQ(world.server.requestsTo("/downloads/Vantrel.zip").size(), 1u);
    EXPECT_EQ(world.workingFolders().size(), 1u);
}

TEST(UpdateDownload, theOfferIsCheckedBeforeAnythingIsFetched)
{
    UpdateWorld world;
    const std::string digest(64, 'a');
    // One offer and the refusal it should meet. An empty refusal means the offer passes the checks
    // made beforehand and goes on to the transfer.
    struct Case {
        std::string url;
        std::string sha256;
        std::string version;
        std::optional<int64_t> build;
        std::optional<UpdateRefusal> refusal;
    };
    std::string port = std::to_string(world.server.port());
    // Each refused row breaks one rule. The host may differ in case, but an upper-case scheme, a
    // subdomain or a numeric address is refused. A digest needs 64 hexadecimal digits: 32 digits,
    // a space and 31 more also make 64 characters and are still refused, while surrounding blanks
    // and capitals are accepted. Version 1.0.0 counts as equal to 1.0, and at equal versions the
    // build decides: build 1 is refused and build 2 accepted.
    const Case cases[] = {
        { "http://localhost:" + port + "/a.zip", digest, "2.0", std::nullopt, UpdateRefusal::unofficialAddress },
        { "HTTPS://localhost:" + port + "/a.zip", digest, "2.0", std::nullopt, UpdateRefusal::unofficialAddress },
        { "https://sub.localhost:" + port + "/a.zip", digest, "2.0", std::nullopt, UpdateRefusal::unofficialAddress },
        { "https://127.0.0.1:" + port + "/a.zip", digest, "2.0", std::nullopt, UpdateRefusal::unofficialAddress },
        { "https://localhost:" + port + "/a.zip", "", "2.0", std::nullopt, UpdateRefusal::missingDigest },
        { "https://localhost:" + port + "/a.zip", std::string(63, 'a'), "2.0", std::nullopt, UpdateRefusal::missingDigest },
        { "https://localhost:" + port + "/a.zip", std::string(32, 'a') + " " + std::string(31, 'a'), "2.0", std::nullopt, UpdateRefusal::missingDigest },
        { "https://localhost:" + port + "/a.zip", std::string(63, 'a') + "g", "2.0", std::nullopt, UpdateRefusal::missingDigest },
        { "https://localhost:" + port + "/a.zip", "sha256:" + digest, "2.0", std::nullopt, UpdateRefusal::missingDigest },
        { "https://localhost:" + port + "/a.zip", digest, "1.0", std::nullopt, UpdateRefusal::notNewer },
        { "https://localhost:" + port + "/a.zip", digest, "1.0.0", std::nullopt, UpdateRefusal::notNewer },
        { "https://localhost:" + port + "/a.zip", digest, "0.9", std::nullopt, UpdateRefusal::notNewer },
        { "https://localhost:" + port + "/a.zip", digest, "1.0", 1, UpdateRefusal::notNewer },
        // Accepted checks go on to the transfer (which finds nothing here).
        { "https://LOCALHOST:" + port + "/a.zip", digest, "2.0", std::nullopt, std::nullopt },
        { "https://localhost:" + port + "/a.zip", " \t" + std::string(64, 'A') + " ", "2.0", std::nullopt, std::nullopt },
        { "https://localhost:" + port + "/a.zip", digest, "1.0", 2, std::nullopt },
    };
    for (const auto& item : cases) {
        // A new updater for each row keeps the state of one case out of the next.
        auto updater = world.makeUpdater();
        UpdateInfo offer;
        offer.version = item.version;
        offer.build = item.build;
        offer.url = *Url::parse(item.url);
        offer.sha256 = item.sha256;
        updater->info.set(offer);
        // The server is shared by all rows, so requests are counted from here: a refused offer
        // must add none and an accepted one exactly one.
        size_t before = world.server.requests().size();
        bool staged = downloadToEnd(*updater);
        EXPECT_FALSE(staged);
        if (item.refusal) {
            EXPECT_EQ(updater->state.get(), Updater::State::failed(messageOf(*item.refusal))) << item.url << " " << item.sha256 << " " << item.version;
            EXPECT_EQ(world.server.requests().size(), before) << "refused before any request";
        } else {
            EXPECT_EQ(updater->state.get(), Updater::State::failed(messageOf(UpdateRefusal::unofficialDownload))) << item.url << " " << item.sha256;
            EXPECT_EQ(world.server.requests().size(), before + 1);
        }
        EXPECT_TRUE(world.workingFolders().empty());
    }
}

TEST(UpdateDownload, withNothingOfferedNothingHappens)
{
    UpdateWorld world;
    auto updater = world.makeUpdater();
    // Counts state changes. The answer is a plain false, and the state must not move to failed
    // when there was no offer to begin with.
    int told = 0;
    updater->state.changed().connect([&] { ++told; });
    EXPECT_FALSE(downloadToEnd(*updater));
    EXPECT_EQ(told, 0);
}

TEST(UpdateDownload, oneAlteredByteIsRefusedByItsDigestAndLeavesNothing)
{
    UpdateWorld world;
    auto updater = world.makeUpdater();
    auto offer = world.offerArchive("2.0");
    // The digest is altered instead of the archive, since a mismatch looks the same from either
    // side. A '0' becomes '1' and any other digit becomes '0', so the character differs in every
    // case and the digest stays well formed. It therefore passes the check made before the
    // transfer and fails only when compared with the received bytes.
    offer.sha256[10] = offer.sha256[10] == '0' ? '1' : '0';
    updater->info.set(offer);
    EXPECT_FALSE(downloadToEnd(*updater));
    EXPECT_EQ(updater->state.get(), Updater::State::failed(messageOf(UpdateRefusal::digestMismatch)));
    EXPECT_FALSE(updater->staged);
    EXPECT_LT(updater->progress.get(), 0.8) << "progress stays where it was";
    EXPECT_TRUE(world.workingFolders().empty());
}

TEST(UpdateDownload, theAnswerMustComeFromAnOfficialHostWithStatus200)
{
    UpdateWorld world;
    // The archive, digest and version are valid throughout, and only the address is replaced
    // below, so a refusal can come only from the way the server answered.
    auto real = world.offerArchive("2.0");
    struct Case {
        std::string path;
        HttpTestServer::Reply reply;
    };
    auto redirect = [](const std::string& to) {
        HttpTestServer::Reply reply;
        reply.status = 302;
        reply.headers = { { "Location", to } };
        return reply;
    };
    // The first case redirects to the genuine archive, whose bytes would match the digest, so the
    // host alone causes the refusal. The 206 case shows that a success status other than 200 is
    // not enough.
    std::vector<Case> cases = {
        // Redirected to the same server under a name that is not official.
        { "/moved-away.zip", redirect(world.server.url("127.0.0.1", "/downloads/Vantrel.zip")) },
        { "/not-modified.zip", HttpTestServer::Reply::text(304, "") },
        { "/partial.zip", HttpTestServer::Reply::text(206, "abc") },
        { "/missing.zip", HttpTestServer::Reply::text(404, "") },
    };
    for (auto& item : cases) {
        world.server.route(item.path, item.reply);
        auto updater = world.makeUpdater();
        auto offer = real;
        offer.url = *Url::parse(world.archiveURL(item.path));
        updater->info.set(offer);
        EXPECT_FALSE(downloadToEnd(*updater)) << item.path;
        EXPECT_EQ(updater->state.get(), Updater::State::failed(messageOf(UpdateRefusal::unofficialDownload))) << item.path;
        EXPECT_TRUE(world.workingFolders().empty());
    }

    // Redirected within the official host, the download goes on.
    world.server.route("/moved-here.zip", redirect(world.archiveURL("/downloads/Vantrel.zip")));
    auto updater = world.makeUpdater();
    auto offer = real;
    offer.url = *Url::parse(world.archiveURL("/moved-here.zip"));
    updater->info.set(offer);
    EXPECT_TRUE(downloadToEnd(*updater));
}

TEST(UpdateDownload, anAnswerAnnouncedOrGrownTooLargeIsStoppedAtTheCap)
{
    UpdateWorld world;
    UpdateInfo offer;
    offer.version = "2.0";
    // Well formed, so it passes the check made before the transfer, but it is not the digest of
    // any body served here. The expected refusal has to come from the size, before digests are
    // compared.
    offer.sha256 = std::string(64, 'a');

    // Announced: refused from the head, before the body.
    HttpTestServer::Reply announced;
    announced.headers = { { "Content-Type", "application/zip" } };
    announced.announcedLength = 300'000'000;
    announced.chunks = { "PK" };
    announced.endless = true;
    // The body trickles out in 1024-byte pieces with a delay between them, so a prompt refusal
    // comes from the announced length and not from counting received bytes.
    announced.filler = std::string(1024, 'z');
    announced.chunkDelay = 0.05;
    world.server.route("/announced.zip", announced);
    auto updater = world.makeUpdater();
    offer.url = *Url::parse(world.archiveURL("/announced.zip"));
    updater->info.set(offer);
    EXPECT_FALSE(downloadToEnd(*updater));
    EXPECT_EQ(updater->state.get(), Updater::State::failed(messageOf(UpdateRefusal::oversized)));
    EXPECT_TRUE(world.workingFolders().empty());
    // A dropped reply shows that the updater closed the connection instead of letting the endless
    // body run on. The server keeps counting across both halves of this test, which is why the
    // second half waits for two.
    EXPECT_TRUE(test::runUntil([&] { return world.server.droppedReplies() >= 1; }));

    // Unannounced: the transfer stops when the cap is reached and the
    // server sees the connection close.
    HttpTestServer::Reply endless;
    endless.headers = { { "Content-Type", "application/zip" } };
    endless.chunks = { "PK" };
    endless.endless = true;
    // Large pieces without delay bring the transfer to the cap quickly. No length is announced, so
    // the received bytes themselves have to be counted.
    endless.filler = std::string(256 * 1024, 'z');
    endless.chunkDelay = 0;
    world.server.route("/endless.zip", endless);
    auto again = world.makeUpdater();
    offer.url = *Url::parse(world.archiveURL("/endless.zip"));
    again->info.set(offer);
    EXPECT_FALSE(downloadToEnd(*again));
    EXPECT_EQ(again->state.get(), Updater::State::failed(messageOf(UpdateRefusal::oversized)));
    EXPECT_TRUE(test::runUntil([&] { return world.server.droppedReplies() >= 2; }, 20));
    EXPECT_TRUE(world.workingFolders().empty());
}

TEST(UpdateDownload, theUnpackedUnitMustBeVantrelInTheOfferedVersionIntactAndSigned)
{
    UpdateWorld world;
    struct Case {
        const char* what;
        // A function rather than a ready offer, so that each archive is built and routed just
        // before its own download. Offers made by offerFile share one path on the server.
        std::function<UpdateInfo()> offer;
        UpdateRefusal refusal;
    };
    std::vector<Case> cases;
    cases.push_back({ "another program", [&] {
                         ArchiveRequest request;
                         request.identifier = "org.example.Other";
                         return world.offerArchive(request);
                     },
        UpdateRefusal::notVantrel });
    cases.push_back({ "another version", [&] {
                         // The archive really holds 2.0 while the offer claims 2.1. The digest
                         // still matches, so the difference is found only by reading the unpacked
                         // unit.
                         auto offer = world.offerArchive("2.0");
                         offer.version = "2.1";
                         return offer;
                     },
        UpdateRefusal::versionMismatch });
    cases.push_back({ "another signer", [&] {
                         // The unit is intact and properly signed, but with a key other than the
                         // one this world's updater expects.
                         auto stranger = test::SigningKey::make(world.folder.path(), "stranger");
                         std::string archive = world.folder.file("stranger.zip");
                         test::makeUpdateArchive(ArchiveRequest {}, stranger, archive);
                         return offerFile(world, archive);
                     },
        UpdateRefusal::badSignature });
    // A sealed file changed after signing.
    cases.push_back({ "a changed file", [&] {
                         std::string units = world.folder.file("changed");
                         // With no archive path and a folder given instead, the signed unit is
                         // left unpacked there, so it can be altered before it is zipped. The
                         // cases below start the same way.
                         test::makeUpdateArchive(ArchiveRequest {}, world.key, "", units);
                         std::string css = joinPath(units, "Vantrel/share/vantrel/css/window.css");
                         writeAtomically("/* changed */", css);
                         // Sets the mode explicitly after the rewrite, so that the content is what
                         // differs. A changed mode is enough for a refusal by itself, as a case
                         // below shows.
                         chmod(css.c_str(), 0644);
                         test::zipFolder(units, "", world.folder.file("changed.zip"));
                         return offerFile(world, world.folder.file("changed.zip"));
                     },
        UpdateRefusal::damaged });
    cases.push_back({ "a file added", [&] {
                         std::string units = world.folder.file("added");
                         test::makeUpdateArchive(ArchiveRequest {}, world.key, "", units);
                         // The files listed in the seal are untouched here, so checking those
                         // alone would not notice the extra one. The unit's contents must also
                         // hold nothing that the seal does not list.
                         writeAtomically("#!/bin/sh\n", joinPath(units, "Vantrel/bin/helper"));
                         test::zipFolder(units, "", world.folder.file("added.zip"));
                         return offerFile(world, world.folder.file("added.zip"));
                     },
        UpdateRefusal::damaged });
    cases.push_back({ "a mode changed", [&] {
                         std::string units = world.folder.file("mode");
                         test::makeUpdateArchive(ArchiveRequest {}, world.key, "", units);
                         chmod(joinPath(units, "Vantrel/share/vantrel/css/window.css").c_str(), 0755);
                         test::zipFolder(units, "", world.folder.file("mode.zip"));
                         return offerFile(world, world.folder.file("mode.zip"));
                     },
        UpdateRefusal::damaged });
    cases.push_back({ "the seal missing", [&] {
                         std::string units = world.folder.file("unsealed");
                         test::makeUpdateArchive(ArchiveRequest {}, world.key, "", units);
                         // Without its seal the unit counts as damaged, not as badly signed.
                         removeRecursively(joinPath(units, "Vantrel/vantrel-seal.json"));
                         test::zipFolder(units, "", world.folder.file("unsealed.zip"));
                         return offerFile(world, world.folder.file("unsealed.zip"));
                     },
        UpdateRefusal::damaged });
    // A seal rewritten to match a changed file, signature left as it was.
    cases.push_back({ "a seal rewritten", [&] {
                         std::string units = world.folder.file("resealed");
                         test::makeUpdateArchive(ArchiveRequest {}, world.key, "", units);
                         std::string unit = joinPath(units, "Vantrel");
                         std::string css = joinPath(unit, "share/vantrel/css/window.css");
                         // Has to be read before the file is overwritten, because this old digest
                         // is the text to look for in the seal.
                         std::string before = *Sha256::ofFile(css);
                         writeAtomically("/* changed */", css);
                         chmod(css.c_str(), 0644);
                         std::string seal = *readFile(joinPath(unit, "vantrel-seal.json"));
                         // Swaps the old digest for the new one, so the seal agrees with the
                         // changed file again and only the signature can reveal the change. If the
                         // old digest were not in the seal, replace would throw and the test would
                         // fail.
                         seal.replace(seal.find(before), before.size(), *Sha256::ofFile(css));
                         writeAtomically(seal, joinPath(unit, "vantrel-seal.json"));
                         test::zipFolder(units, "", world.folder.file("resealed.zip"));
                         return offerFile(world, world.folder.file("resealed.zip"));
                     },
        UpdateRefusal::badSignature });
    cases.push_back({ "no unit", [&] {
                         test::writeZip(world.folder.file("empty.zip"), { { "Lisez-moi.txt", "Bonjour" }, { "Autre/", "" }, { "Autre/fichier", "x" } });
                         return offerFile(world, world.folder.file("empty.zip"));
                     },
        UpdateRefusal::noApplication });
    cases.push_back({ "no information file", [&] {
                         // The folder and its program are present, so a unit is found, but nothing
                         // states what it is. The refusal therefore differs from that of the
                         // archive without a unit.
                         test::writeZip(world.folder.file("bare.zip"), { { "Vantrel/", "" }, { "Vantrel/bin/vantrel", "#!/bin/sh\n", 0755 } });
                         return offerFile(world, world.folder.file("bare.zip"));
                     },
        UpdateRefusal::notVantrel });

    for (auto& item : cases) {
        auto offer = item.offer();
        auto updater = world.makeUpdater();
        updater->info.set(offer);
        EXPECT_FALSE(downloadToEnd(*updater)) << item.what;
        EXPECT_EQ(updater->state.get(), Updater::State::failed(messageOf(item.refusal))) << item.what;
        EXPECT_FALSE(updater->staged) << item.what;
        EXPECT_TRUE(world.workingFolders().empty()) << item.what;
    }
}

TEST(UpdateDownload, entriesThatCouldLeaveTheFolderRefuseTheArchive)
{
    UpdateWorld world;
    // The place the escaping entries aim for. It lies outside the updater's working folder, and
    // after each case it must still not exist.
    std::string outside = world.folder.file("outside");
    struct Case {
        const char* what;
        std::vector<test::UpdateZipEntry> entries;
    };
    // Covers names that climb out, a name that is an absolute path, and symbolic links. A link
    // pointing outside is refused even when no entry goes through it. In the last case the link
    // leads to the world's folder, so writing through it would create the watched file.
    const std::vector<Case> cases = {
        { "dot-dot", { { "Vantrel/", "" }, { "Vantrel/../../outside", "pwned" } } },
        { "leading dot-dot", { { "../outside", "pwned" } } },
        { "absolute", { { outside, "pwned" } } },
        { "link out", { { "Vantrel/", "" }, { "Vantrel/bin", "", 0777, std::string("/tmp") } } },
        { "link then through it", { { "escape", "", 0777, world.folder.path() }, { "escape/outside", "pwned" } } },
    };
    for (const auto& item : cases) {
        std::string archive = world.folder.file(std::string("hostile-") + item.what + ".zip");
        test::writeZip(archive, item.entries);
        auto updater = world.makeUpdater();
        updater->info.set(offerFile(world, archive));
        EXPECT_FALSE(downloadToEnd(*updater)) << item.what;
        EXPECT_EQ(updater->state.get(), Updater::State::failed(messageOf(UpdateRefusal::badArchive))) << item.what;
        EXPECT_FALSE(fileExists(outside)) << item.what;
        EXPECT_TRUE(world.workingFolders().empty()) << item.what;
    }
    // Not a zip at all.
    writeAtomically("this is not an archive", world.folder.file("garbage.zip"));
    // The digest matches this text, so the refusal comes from the attempt to unpack it.
    auto updater = world.makeUpdater();
    updater->info.set(offerFile(world, world.folder.file("garbage.zip")));
    EXPECT_FALSE(downloadToEnd(*updater));
    EXPECT_EQ(updater->state.get(), Updater::State::failed(messageOf(UpdateRefusal::badArchive)));
}

TEST(UpdateDownload, anArchiveThatUnpacksToMoreThanTheLimitsIsRefused)
{
    test::TemporaryFolder folder;
    std::string archive = folder.file("big.zip");
    // Three entries that unpack to 2 x 600 KiB, which is 1,228,800 bytes.
    test::writeZip(archive, { { "Vantrel/", "" }, { "Vantrel/a", std::string(600 * 1024, '\0') }, { "Vantrel/b", std::string(600 * 1024, '\0') } });
    std::atomic<bool> cancelled { false };
    struct Case {
        UnpackLimits limits;
        std::optional<UnpackFailure> failure;
    };
    // The first limit is in bytes and the second in entries. 2 << 20 is 2,097,152 bytes and leaves
    // room for both files. 1 << 20 is 1,048,576, which holds either file alone but not the two
    // together, so the total is what counts. The last row has enough bytes but allows two entries
    // where the archive has three.
    const Case cases[] = {
        { { 2 << 20, 10 }, std::nullopt },
        { { 1 << 20, 10 }, UnpackFailure::tooLarge },
        { { 2 << 20, 2 }, UnpackFailure::tooLarge },
    };
    int round = 0;
    for (const auto& item : cases) {
        // Each case unpacks into a new folder, so leftovers cannot affect the next one. The
        // counter has already moved on when the message is printed, so the first case is reported
        // as 1.
        std::string target = ensureDirectory(folder.file("out-" + std::to_string(round++)));
        EXPECT_EQ(unpackArchive(archive, target, cancelled, item.limits), item.failure) << round;
    }
    // Set before the call, so unpacking must notice the flag by itself and report a cancellation,
    // not a success or a limit.
    cancelled = true;
    EXPECT_EQ(unpackArchive(archive, ensureDirectory(folder.file("stopped")), cancelled), UnpackFailure::cancelled);
}

TEST(UpdateDownload, aBuildWithoutAPinnedKeyRefusesEveryArchive)
{
    UpdateWorld world;
    auto config = world.feed();
    // The archive offered is the properly signed one that other tests accept. With no key to
    // verify it against, the updater must refuse it as badly signed instead of skipping the check.
    config.publicKey.clear();
    auto offer = world.offerArchive("2.0");
    // Built by hand because the changed feed has to be passed in, with the other dependencies
    // taken from the world.
    Updater updater(Updater::Dependencies {
        .defaults = *world.defaults,
        .settings = *world.settings,
        .feed = config,
        .install = *RunningInstall::forBundle(world.bundle),
    });
    updater.info.set(offer);
    EXPECT_FALSE(downloadToEnd(updater));
    EXPECT_EQ(updater.state.get(), Updater::State::failed(messageOf(UpdateRefusal::badSignature)));
    EXPECT_TRUE(world.workingFolders().empty());
}

TEST(UpdateDownload, aTransferThatFailsOrIsCutShortLeavesNothing)
{
    UpdateWorld world;
    HttpTestServer::Reply cut;
    cut.headers = { { "Content-Type", "application/zip" } };
    cut.chunks = { "PK", std::string(100000, 'z') };
    // Ends the connection after the listed chunks, in the middle of the transfer.
    cut.cutAfterChunks = true;
    world.server.route("/cut.zip", cut);
    UpdateInfo offer;
    offer.version = "2.0";
    offer.sha256 = std::string(64, 'a');
    offer.url = *Url::parse(world.archiveURL("/cut.zip"));
    auto updater = world.makeUpdater();
    updater->info.set(offer);
    EXPECT_FALSE(downloadToEnd(*updater));
    // Only the kind of state is checked, since the message depends on how the break is noticed.
    EXPECT_TRUE(updater->state.get().is(Updater::State::Case::failed));
    EXPECT_TRUE(world.workingFolders().empty());

    // A transport error ends with the transport's own message.
    auto config = world.feed();
    // Nothing listens on this port, but the host is an official one, so the offer passes the
    // address check and fails on connecting.
    offer.url = *Url::parse("https://localhost:" + std::to_string(test::closedPort()) + "/Vantrel.zip");
    auto refused = world.makeUpdater();
    refused->info.set(offer);
    EXPECT_FALSE(downloadToEnd(*refused));
    EXPECT_EQ(refused->state.get(), Updater::State::failed("Impossible de se connecter au serveur."));
    EXPECT_TRUE(world.workingFolders().empty());
}

TEST(UpdateDownload, theQuitLeavesNeitherARunningDownloadNorAnUnusedUnit)
{
    UpdateWorld world;
    HttpTestServer::Reply slow;
    slow.chunks = { "PK" };
    slow.endless = true;
    // One byte at a time without end keeps the transfer running until the quit interrupts it.
    slow.filler = "z";
    slow.chunkDelay = 0.05;
    world.server.route("/slow.zip", slow);
    UpdateInfo offer;
    offer.version = "2.0";
    offer.sha256 = std::string(64, 'a');
    offer.url = *Url::parse(world.archiveURL("/slow.zip"));
    {
        auto updater = world.makeUpdater();
        updater->info.set(offer);
        updater->download();
        // Waits for both the working folder and the request, so that the quit meets a transfer
        // truly under way with something on disk to remove.
        ASSERT_TRUE(test::runUntil([&] { return !world.workingFolders().empty() && !world.server.requestsTo("/slow.zip").empty(); }));
        updater->finishAtQuit();
        // Checked straight after the call, without waiting: the folder must be gone and the
        // download over by the time finishAtQuit returns, as the process may end right after it.
        EXPECT_TRUE(world.workingFolders().empty());
        EXPECT_FALSE(updater->isDownloading());
    }
    EXPECT_TRUE(test::runUntil([&] { return world.server.droppedReplies() >= 1; }));

    // A unit staged for a program the system installed stays behind no
    // more than the run.
    auto outside = world.makeUpdater(RunningInstall::outsideBundle());
    outside->info.set(world.offerArchive("2.0"));
    ASSERT_TRUE(downloadToEnd(*outside));
    // Copied before the quit, so the path can still be checked whatever finishAtQuit does to the
    // updater's own value.
    std::string staged = *outside->staged;
    EXPECT_TRUE(world.workingFolders().empty()) << "staged in the temporary folder, not beside a unit";
    outside->finishAtQuit();
    EXPECT_FALSE(directoryExists(staged));
}

}
