/*
 * Runs whole installs through an ExtensionStore, from a store link or from a developer's folder,
 * and checks the outcome together with the records, files, toasts, prompts and engine calls it
 * leaves. For a link, a test puts a reply in `packages` under an id, the store asks the local
 * HTTPS server for it, and the handler answers from that map. The world opens the store and
 * records what it did; its settings, such as `accept` or `withEngine`, are changed before open. An
 * install ends through a callback, which the helpers wait for.
 */
#include "ExtensionStoreWorld.h"
#include "HttpTestServer.h"
#include "TestServer.h"

#include "extensions/ChromeWebStore.h"
#include "extensions/CrxPackage.h"

#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {
namespace {

using namespace test;

// The store's package endpoint on an HTTPS server of 127.0.0.1, whose
// certificate the client trusts; each id gets the package the test gives.
class ExtensionInstallTest : public ::testing::Test {
protected:
    ExtensionInstallTest()
    {
        trustTestServerCertificate();
        world.webStore = ChromeWebStore { "https://127.0.0.1:" + std::to_string(server.port()), "chromewebstore.google.com" };
        // The handler looks in `packages` at each request, so a test may fill or change the map
        // after the constructor has run. An id without a reply gets a 404.
        server.handle("/service/update2/crx", [this](const TestServer::Request& request) {
            TestServer::Response response;
            response.contentType = "application/x-chrome-extension";
            for (const auto& [id, reply] : packages) {
                // The query still carries the inner parameters encoded: %3D is "=" and %26 is "&".
                // Matching up to "%26uc" ties the reply to the whole id, not just to its start.
                if (request.query.find("id%3D" + id + "%26uc") != std::string::npos)
                    return reply;
            }
            response.status = 404;
            return response;
        });
    }

    void serve(const std::string& id, std::string body, int status = 200)
    {
        TestServer::Response response;
        response.status = status;
        response.contentType = "application/x-chrome-extension";
        response.body = std::move(body);
        // A later call for the same id replaces the reply, which lets a loop serve one bad package
        // after another.
        packages[id] = response;
    }

    // Installs from the link and waits for the end.
    [[nodiscard]] std::optional<ExtensionStore::InstallOutcome> install(ExtensionStore& store, const std::string& link)
    {
        std::optional<ExtensionStore::InstallOutcome> outcome;
        // The callback may come after this call has returned, so the result goes into an optional
        // that runUntil watches. If it never comes, the optional stays empty and the caller's
        // comparison with an outcome fails too.
        store.installFromLink(link, [&](ExtensionStore::InstallOutcome result) { outcome = result; });
        EXPECT_TRUE(runUntil([&] { return outcome.has_value(); }, 20)) << "the install never ended";
        world.settle();
        return outcome;
    }

    [[nodiscard]] std::optional<ExtensionStore::InstallOutcome> installFolder(ExtensionStore& store, const std::string& folder)
    {
        std::optional<ExtensionStore::InstallOutcome> outcome;
        store.installFromFolder(folder, [&](ExtensionStore::InstallOutcome result) { outcome = result; });
        EXPECT_TRUE(runUntil([&] { return outcome.has_value(); }, 20)) << "the install never ended";
        world.settle();
        return outcome;
    }

    std::string helloPackage() { return readBytes(fixturePath("hello-extension.crx")); }
    std::string helloZip() { return crxToZip(helloPackage()).value(); }

    // Members are destroyed in reverse order, so the server still stands while the world and its
    // store are torn down.
    TestServer server { TestServer::Address::ipv4, TestServer::Security::tls };
    ExtensionStoreWorld world;
    std::map<std::string, TestServer::Response> packages;
};

TEST_F(ExtensionInstallTest, aSignedPackageInstallsFromAStoreLink)
{
    serve(helloExtensionID, helloPackage());
    ExtensionStore& store = world.open();
    store.lastError.set("Une ancienne erreur");
    std::vector<std::optional<std::string>> busyValues;
    // The changes are recorded in order: the id while the install runs, then nothing once it has
    // ended. Reading `busy` at the end alone would miss the first.
    store.busy.changed().connect([&] { busyValues.push_back(store.busy.get()); });

    std::string link = "  https://chromewebstore.google.com/detail/bonjour/" + std::string(helloExtensionID) + "?hl=fr \n";
    EXPECT_EQ(install(store, link), ExtensionStore::InstallOutcome::installed);

    EXPECT_EQ(busyValues, (std::vector<std::optional<std::string>> { std::string(helloExtensionID), std::nullopt }));
    EXPECT_EQ(store.lastError.get(), std::nullopt);
    std::string folder = joinPath(world.extensionsFolder(), helloExtensionID);
    ASSERT_EQ(store.items.get().size(), 1u);
    EXPECT_EQ(store.items.get()[0], (InstalledExtension { helloExtensionID, "Bonjour le monde", true, folder }));
    EXPECT_EQ(treeOf(folder), treeOf(fixturePath("hello-extension")));
    // Only the installed folder is left in "Extensions".
    EXPECT_EQ(folderNames(world.extensionsFolder()), std::vector<std::string> { helloExtensionID });

    // The request the store's endpoint expects.
    auto requests = server.requestsFor("/service/update2/crx");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, "response=redirect&prodversion=140.0.0.0&acceptformat=crx2,crx3&x=id%3D" + std::string(helloExtensionID) + "%26uc");
    EXPECT_EQ(requests[0].header("cookie"), "");

    // The user was asked first, with what the manifest asks for.
    ASSERT_EQ(world.prompts.size(), 1u);
    EXPECT_EQ(world.prompts[0].name, "Bonjour le monde");
    EXPECT_EQ(world.prompts[0].access.permissions, (std::vector<std::string> { "storage", "tabs" }));
    EXPECT_EQ(world.prompts[0].access.hostPatterns, (std::vector<std::string> { "https://*.example.org/*", "https://news.example.com/*" }));

    EXPECT_EQ(world.engine.calls, std::vector<std::string> { "load:" + std::string(helloExtensionID) });
    ASSERT_EQ(world.toasts.size(), 1u);
    EXPECT_EQ(world.toasts[0].title, "Extension ajoutée");
    EXPECT_EQ(world.toasts[0].subtitle, "Bonjour le monde");
    EXPECT_EQ(world.toasts[0].icon, "puzzlepiece.extension.fill");
    EXPECT_EQ(world.toasts[0].tint, "purple");

    // The written JSON escapes its slashes, so "/a/b" in the folder's path appears as "\/a\/b";
    // the replacement does the same to the expected path.
    EXPECT_EQ(world.file(), R"([{"id":")" + std::string(helloExtensionID) + R"(","name":"Bonjour le monde","enabled":true,"folder":")"
            + std::regex_replace(folder, std::regex("/"), "\\/") + R"("}])");

    // A second time: already installed, nothing downloaded, busy untouched.
    busyValues.clear();
    // A bare id serves as a link too. The refusal comes before the download: the server still
    // counts one request and `busy` does not change.
    EXPECT_EQ(install(store, helloExtensionID), ExtensionStore::InstallOutcome::failed);
    EXPECT_EQ(store.lastError.get(), "Cette extension est déjà installée.");
    EXPECT_TRUE(busyValues.empty());
    EXPECT_EQ(server.requestsFor("/service/update2/crx").size(), 1u);
}

TEST_F(ExtensionInstallTest, refusedPackagesLeaveNothingBehind)
{
    TestKey helloKey(fixturePath("hello-extension.pem"));
    std::string package = helloPackage();
    std::string flipped = package;
    // The byte lies 40 from the end, in the archive and not in the header, so the header still
    // reads well and the signature is what no longer fits.
    flipped[flipped.size() - 40] = static_cast<char>(flipped[flipped.size() - 40] ^ 0x01);
    // Signs the archive with the right key, so the package passes the signature check and the
    // refusal has to come from its contents.
    auto signedZip = [&](std::vector<ZipEntry> extra) {
        auto entries = minimalExtensionEntries();
        entries.insert(entries.end(), extra.begin(), extra.end());
        return makeCrx3(makeZip(entries), helloKey);
    };

    struct Case {
        const char* what;
        std::string body;
        int status;
        std::string message;
    };
    // The message shows how far each package got. A 404 counts whatever the body holds, and a body
    // of 16 bytes is treated as a missing extension while one of 17 goes on to the package check.
    // The signed packages at the end pass that check and fail later: on an entry's name or kind,
    // on reading the zip, or on the absent manifest.
    const Case cases[] = {
        { "a changed byte", flipped, 200, "Fichier d'extension invalide." },
        { "a CRX2 package", makeCrx2(helloZip(), helloKey), 200, "Fichier d'extension invalide." },
        { "a bare zip", helloZip(), 200, "Fichier d'extension invalide." },
        { "another signer's package", readBytes(fixturePath("other-signer.crx")), 200, "Fichier d'extension invalide." },
        { "a missing extension", "", 404, "Extension introuvable sur le Chrome Web Store." },
        { "an error page", std::string(200, 'x'), 404, "Extension introuvable sur le Chrome Web Store." },
        { "a body of 16 bytes", std::string(16, 'x'), 200, "Extension introuvable sur le Chrome Web Store." },
        { "a body of 17 bytes", std::string(17, 'x'), 200, "Fichier d'extension invalide." },
        { "a name climbing out", signedZip({ { "../evil.js", "x" } }), 200, "Archive d'extension dangereuse : refusée." },
        { "an absolute name", signedZip({ { "/tmp/vantrel-evil.js", "x" } }), 200, "Archive d'extension dangereuse : refusée." },
        { "a link out", signedZip({ { "evil", "", ZipEntry::Kind::link, "../../../.." } }), 200, "Archive d'extension dangereuse : refusée." },
        { "a device", signedZip({ { "dev", "", ZipEntry::Kind::device } }), 200, "Archive d'extension dangereuse : refusée." },
        { "an archive that cannot be read", makeCrx3("PK\x03\x04 broken", helloKey), 200, "Archive d'extension illisible." },
        { "no manifest", makeCrx3(makeZip({ { "main.js", "x" } }), helloKey), 200, "Pas de manifest.json : ce n'est pas une extension." },
    };
    // One store goes through the whole list, so a failure must also leave it able to try again.
    ExtensionStore& store = world.open();
    for (const auto& example : cases) {
        serve(helloExtensionID, example.body, example.status);
        EXPECT_EQ(install(store, helloExtensionID), ExtensionStore::InstallOutcome::failed) << example.what;
        EXPECT_EQ(store.lastError.get(), example.message) << example.what;
        EXPECT_EQ(store.busy.get(), std::nullopt) << example.what;
        EXPECT_TRUE(store.items.get().empty()) << example.what;
        // Work folders count too: whatever was unpacked before the refusal must be gone.
        EXPECT_TRUE(folderNames(world.extensionsFolder()).empty()) << example.what;
        EXPECT_FALSE(fileExists("/tmp/vantrel-evil.js"));
    }
    // After the whole list, no record file was written and nothing was shown or loaded. The user
    // was not asked either, so the prompt comes after these checks on the package.
    EXPECT_FALSE(fileExists(world.filePath()));
    EXPECT_TRUE(world.toasts.empty());
    EXPECT_TRUE(world.engine.calls.empty());
    EXPECT_TRUE(world.prompts.empty());
}

TEST_F(ExtensionInstallTest, aDownloadLargerThanAnyExtensionIsRefused)
{
    // The bound is 65536 bytes, and the entry added below is 100000.
    world.maximumDownloadBytes = 64 * 1024;
    TestKey helloKey(fixturePath("hello-extension.pem"));
    auto entries = minimalExtensionEntries();
    std::string noise;
    // The step between letters is 7919 mod 26 = 15, so the text runs a, p, e, t and so on. The
    // largest product, 99999 × 7919 = 791892081, fits an int of 32 bits.
    for (int index = 0; index < 100000; ++index)
        noise.push_back(static_cast<char>('a' + (index * 7919) % 26));
    entries.push_back({ "big.bin", noise });
    serve(helloExtensionID, makeCrx3(makeZip(entries), helloKey));
    ExtensionStore& store = world.open();
    EXPECT_EQ(install(store, helloExtensionID), ExtensionStore::InstallOutcome::failed);
    // A download over the bound gets the same text as an unreadable archive, so the message alone
    // does not tell the two apart.
    EXPECT_EQ(store.lastError.get(), "Archive d'extension illisible.");
    EXPECT_TRUE(folderNames(world.extensionsFolder()).empty());
}

TEST_F(ExtensionInstallTest, linksAreReadForTheFirstIDOnly)
{
    const std::string id = helloExtensionID;
    const std::string other = otherSignerID;
    struct Case {
        std::string link;
        std::optional<std::string> id;
    };
    // An id is 32 letters from a to p, standing as a word of its own. So 33 or 31 letters fail,
    // "q" and capitals fail, and "_" joins the id to the word before it while "-" parts them. When
    // one id follows another, the first wins. Bytes that are not valid UTF-8 spoil the text even
    // with a good id after them.
    const Case cases[] = {
        { id, id },
        { " \t" + id + "\r\n", id },
        { "https://chromewebstore.google.com/detail/nom/" + id, id },
        { "https://chromewebstore.google.com/detail/" + other + "/" + id, other },
        { "abc", std::nullopt },
        { "", std::nullopt },
        { "   ", std::nullopt },
        { std::string(32, 'q'), std::nullopt },
        { id + "a", std::nullopt },
        { id.substr(1), std::nullopt },
        { "x" + id, std::nullopt },
        { "BGBFMMMGABGDBIKGDLHJHOHNHFHGAELL", std::nullopt },
        { "https://chromewebstore.google.com/detail/nom_" + id, std::nullopt },
        { "https://chromewebstore.google.com/detail/nom-" + id, id },
        { "\xFF\xFE" + id, std::nullopt },
    };
    for (const auto& example : cases)
        EXPECT_EQ(extensionIDInText(trimmedLink(example.link)), example.id) << example.link;

    ExtensionStore& store = world.open();
    // The same kinds of text through the store: the link is refused without a request to the
    // server, as the last check shows.
    for (const char* link : { "abc", "", "  ", "BGBFMMMGABGDBIKGDLHJHOHNHFHGAELL" }) {
        EXPECT_EQ(install(store, link), ExtensionStore::InstallOutcome::failed);
        EXPECT_EQ(store.lastError.get(), "Lien du Chrome Web Store non reconnu.") << link;
        EXPECT_EQ(store.busy.get(), std::nullopt);
    }
    EXPECT_TRUE(server.requestsFor("/service/update2/crx").empty());
}

TEST_F(ExtensionInstallTest, thePackageMustComeFromASecureAddress)
{
    // A public name over plain HTTP, which the test's names lead to a
    // server of its own.
    TestNames names;
    names.map("paquets.test");
    HttpTestServer plain;
    plain.route("/package.crx", HttpTestServer::Reply::text(200, helloPackage()));
    // Loopback counts as the local network, which would refuse this download for another reason.
    // The exception lets that one port through, so that the insecure address is what is tested.
    // The port is captured by value because the world outlives `plain`.
    world.redirectPeerAllowed = [port = plain.port()](const std::string& address, int peerPort) { return address == "127.0.0.1" && peerPort == port; };
    TestServer::Response redirect;
    redirect.status = 302;
    redirect.headers = { { "Location", plain.url("paquets.test", "/package.crx") } };
    packages[helloExtensionID] = redirect;
    ExtensionStore& store = world.open();
    EXPECT_EQ(install(store, helloExtensionID), ExtensionStore::InstallOutcome::failed);
    EXPECT_EQ(store.lastError.get(), "Extension introuvable sur le Chrome Web Store.");
    EXPECT_TRUE(store.items.get().empty());
    // The plain server was asked once: the redirect is followed and the package refused
    // afterwards, not turned down beforehand.
    EXPECT_EQ(plain.requestsTo("/package.crx").size(), 1u);
}

TEST_F(ExtensionInstallTest, aDownloadSentToTheLocalNetworkIsRefusedAndSaysSo)
{
    // Whether the store sends it there by an address or by a name that
    // leads there, nothing is asked of the local server.
    TestNames names;
    names.map("paquets.test");
    HttpTestServer local;
    local.route("/package.crx", HttpTestServer::Reply::text(200, helloPackage()));
    for (const std::string& location : { local.url("/package.crx"), local.url("paquets.test", "/package.crx"), std::string("https://192.168.1.20/package.crx"),
             std::string("https://[::ffff:10.0.0.1]/package.crx") }) {
        SCOPED_TRACE(location);
        TestServer::Response redirect;
        redirect.status = 302;
        redirect.headers = { { "Location", location } };
        packages[helloExtensionID] = redirect;
        ExtensionStore& store = world.open();
        EXPECT_EQ(install(store, helloExtensionID), ExtensionStore::InstallOutcome::failed);
        EXPECT_EQ(store.lastError.get(), "Le paquet de l'extension est sur le réseau local : Vantrel ne télécharge pas d'extension depuis le réseau local.");
        EXPECT_TRUE(store.items.get().empty());
        EXPECT_EQ(store.busy.get(), std::nullopt);
    }
    EXPECT_TRUE(local.requestsTo("/package.crx").empty());
}

TEST_F(ExtensionInstallTest, aTransferFailureShowsItsOwnText)
{
    // Nothing listens on a closed port, so the connection itself fails. The text must then tell of
    // the connection and not claim that the extension cannot be found.
    world.webStore.packageBase = "https://127.0.0.1:" + std::to_string(closedPort());
    ExtensionStore& store = world.open();
    EXPECT_EQ(install(store, helloExtensionID), ExtensionStore::InstallOutcome::failed);
    EXPECT_EQ(store.lastError.get(), "Impossible de se connecter au serveur.");
    EXPECT_EQ(store.busy.get(), std::nullopt);
}

TEST_F(ExtensionInstallTest, decliningTheAccessInstallsNothing)
{
    serve(helloExtensionID, helloPackage());
    world.accept = false;
    ExtensionStore& store = world.open();
    // Declining is an outcome of its own, not a failure: `lastError` stays empty although the
    // package was downloaded and the prompt shown.
    EXPECT_EQ(install(store, helloExtensionID), ExtensionStore::InstallOutcome::declined);
    EXPECT_EQ(world.prompts.size(), 1u);
    EXPECT_TRUE(store.items.get().empty());
    EXPECT_EQ(store.busy.get(), std::nullopt);
    EXPECT_EQ(store.lastError.get(), std::nullopt);
    EXPECT_TRUE(folderNames(world.extensionsFolder()).empty());
    EXPECT_TRUE(world.toasts.empty());
    EXPECT_TRUE(world.engine.calls.empty());
    EXPECT_FALSE(fileExists(world.filePath()));
}

TEST_F(ExtensionInstallTest, withoutAnEngineTheExtensionIsInstalledAndNotLoaded)
{
    serve(helloExtensionID, helloPackage());
    // There is nothing to load into, but the record and the toast are still made.
    world.withEngine = false;
    ExtensionStore& store = world.open();
    EXPECT_EQ(install(store, helloExtensionID), ExtensionStore::InstallOutcome::installed);
    EXPECT_EQ(store.items.get().size(), 1u);
    EXPECT_EQ(world.toasts.size(), 1u);
}

// Adds developers' folders to the same world. developerFolder makes them in a temporary folder of
// their own, outside the profile, so that a copy and its source stay apart.
class FolderInstallTest : public ExtensionInstallTest {
protected:
    // A developer's folder: the checked-in extension copied under `name`.
    std::string developerFolder(const std::string& name)
    {
        std::string path = joinPath(source.path(), name);
        removeRecursively(path);
        ensureDirectory(joinPath(path, "_locales/fr"));
        ensureDirectory(joinPath(path, "_locales/en"));
        // Copied by name: when the fixture gains a file it has to be added here too, since the
        // next test compares the installed tree with the fixture's.
        for (const char* file : { "manifest.json", "background.js", "content.js", "_locales/fr/messages.json", "_locales/en/messages.json" })
            writeBytes(joinPath(path, file), readBytes(joinPath(fixturePath("hello-extension"), file)));
        return path;
    }

    TemporaryFolder source;
};

TEST_F(FolderInstallTest, aDeveloperFolderIsCopiedUnderItsOwnName)
{
    std::string chosen = developerFolder("Mon extension");
    ASSERT_EQ(symlink("manifest.json", joinPath(chosen, "inside.json").c_str()), 0);
    ExtensionStore& store = world.open();
    store.lastError.set("Avant");

    EXPECT_EQ(installFolder(store, chosen), ExtensionStore::InstallOutcome::installed);
    std::string copy = joinPath(world.extensionsFolder(), "local-Mon extension");
    ASSERT_EQ(store.items.get().size(), 1u);
    // The id is "local-" followed by the chosen folder's name, and the copy's folder bears the
    // same name; the displayed name comes from the manifest instead.
    EXPECT_EQ(store.items.get()[0], (InstalledExtension { "local-Mon extension", "Bonjour le monde", true, copy }));
    // The link inside was left out; the rest was copied.
    EXPECT_EQ(treeOf(copy), treeOf(fixturePath("hello-extension")));
    // This road sets no busy mark, and an earlier failure goes once the
    // folder is taken.
    EXPECT_EQ(store.busy.get(), std::nullopt);
    EXPECT_EQ(store.lastError.get(), std::nullopt);
    EXPECT_EQ(world.toasts.size(), 1u);
    EXPECT_EQ(world.engine.calls, std::vector<std::string> { "load:local-Mon extension" });

    // Removing it deletes the copy, never the chosen folder.
    store.remove(store.items.get()[0]);
    world.settle();
    EXPECT_FALSE(directoryExists(copy));
    EXPECT_TRUE(fileExists(joinPath(chosen, "manifest.json")));
    EXPECT_TRUE(fileExists(joinPath(chosen, "inside.json")));
}

TEST_F(FolderInstallTest, addingTheSameFolderAgainUpdatesItsRecordInPlace)
{
    std::string chosen = developerFolder("dev");
    ExtensionStore& store = world.open();
    // A record ahead of it puts the new one at index 1, so an update that moved it or added a
    // second one would show.
    store.items.set({ InstalledExtension { "before", "Avant", true, "/b" } });
    ASSERT_EQ(installFolder(store, chosen), ExtensionStore::InstallOutcome::installed);
    // Switched off so that the reinstall can be seen to switch it on again: the record expected
    // below is enabled.
    store.setEnabled(store.items.get()[1], false);
    // Lets the work of switching off run before the calls are cleared, so that the list checked
    // below holds only those of the update.
    runFor(0.05);
    world.engine.calls.clear();

    // The developer renames the extension and adds a file.
    writeBytes(joinPath(chosen, "manifest.json"), R"({"manifest_version":3,"name":"Nouveau nom","version":"2.0"})");
    writeBytes(joinPath(chosen, "new.js"), "nouveau");
    EXPECT_EQ(installFolder(store, chosen), ExtensionStore::InstallOutcome::installed);

    std::string copy = joinPath(world.extensionsFolder(), "local-dev");
    ASSERT_EQ(store.items.get().size(), 2u);
    EXPECT_EQ(store.items.get()[0].id, "before");
    EXPECT_EQ(store.items.get()[1], (InstalledExtension { "local-dev", "Nouveau nom", true, copy }));
    EXPECT_EQ(readBytes(joinPath(copy, "new.js")), "nouveau");
    // Loaded afresh.
    EXPECT_EQ(world.engine.calls, (std::vector<std::string> { "unload:local-dev", "load:local-dev" }));
    // No second copy and no work folder stays.
    EXPECT_EQ(folderNames(world.extensionsFolder()), std::vector<std::string> { "local-dev" });
}

TEST_F(FolderInstallTest, aFolderThatIsNotAnExtensionIsRefused)
{
    std::string chosen = joinPath(source.path(), "empty");
    // The manifest sits one level down, which is not enough: it has to be at the top of the chosen
    // folder.
    ensureDirectory(joinPath(chosen, "sub"));
    writeBytes(joinPath(chosen, "sub/manifest.json"), "{}");
    std::string linked = developerFolder("linked");
    std::string manifest = joinPath(linked, "manifest.json");
    // The manifest becomes a link to a plain file outside. The message expected is the one for a
    // missing manifest, not the one for an outward link, so the manifest is looked at before the
    // links are judged.
    rename(manifest.c_str(), joinPath(source.path(), "outside-manifest.json").c_str());
    ASSERT_EQ(symlink(joinPath(source.path(), "outside-manifest.json").c_str(), manifest.c_str()), 0);

    ExtensionStore& store = world.open();
    for (const auto& folder : { chosen, linked }) {
        EXPECT_EQ(installFolder(store, folder), ExtensionStore::InstallOutcome::failed);
        EXPECT_EQ(store.lastError.get(), "Pas de manifest.json : ce n'est pas une extension.");
    }
    EXPECT_EQ(installFolder(store, joinPath(source.path(), "not-there")), ExtensionStore::InstallOutcome::failed);
    EXPECT_EQ(store.lastError.get(), "Impossible de lire le dossier choisi.");
    EXPECT_TRUE(store.items.get().empty());
    EXPECT_TRUE(folderNames(world.extensionsFolder()).empty());
}

// A link that leads out of the chosen folder would bring outside files into
// the extension: the folder is refused and nothing of it stays.
TEST_F(FolderInstallTest, aFolderWithALinkLeadingOutOfItIsRefused)
{
    // The rest of the folder is a good extension with a plain manifest, so it passes the manifest
    // check and the link is what refuses it.
    std::string chosen = developerFolder("Mon extension");
    writeBytes(joinPath(source.path(), "secret.txt"), "secret");
    ASSERT_EQ(symlink(joinPath(source.path(), "secret.txt").c_str(), joinPath(chosen, "secret.txt").c_str()), 0);
    ExtensionStore& store = world.open();

    EXPECT_EQ(installFolder(store, chosen), ExtensionStore::InstallOutcome::failed);
    EXPECT_EQ(store.lastError.get(), "Le dossier choisi contient un lien vers l'extérieur ou un fichier spécial : refusé.");
    EXPECT_TRUE(store.items.get().empty());
    EXPECT_TRUE(folderNames(world.extensionsFolder()).empty());
}

TEST_F(FolderInstallTest, aFolderHoldingTheProfileDoesNotCopyItsExtensionsIntoThemselves)
{
    // The chosen folder is the profile's data folder itself, with
    // "Extensions" inside it.
    std::string chosen = world.folder.path();
    writeBytes(joinPath(chosen, "manifest.json"), R"({"manifest_version":3,"name":"Profil","version":"1"})");
    ExtensionStore& store = world.open();
    // Something must already be in "Extensions", or the copy could look right without that folder
    // being skipped. The copy lands there as well, so a walk that went in could meet its own
    // output.
    ensureDirectory(joinPath(world.extensionsFolder(), "already"));
    EXPECT_EQ(installFolder(store, chosen), ExtensionStore::InstallOutcome::installed);
    ASSERT_EQ(store.items.get().size(), 1u);
    std::string copy = store.items.get()[0].folder;
    // Neither "Extensions" nor "already" is in the copy: the skipped folder is not even made as an
    // empty one.
    EXPECT_EQ(treeOf(copy), std::vector<std::string> { "manifest.json" });
}

}
}
