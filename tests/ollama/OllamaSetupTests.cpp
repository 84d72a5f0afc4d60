// The local engine: the model list, pulls with their progress, and the
// installer against an HTTPS download site on 127.0.0.1 serving release
// archives whose "bin/ollama" is a small stand-in server.
#include "HttpTestServer.h"
#include "TestSupport.h"

#include "ai/AIEndpoints.h"
#include "ai/OllamaArchive.h"
#include "ai/OllamaBackend.h"
#include "ai/OllamaInstaller.h"
#include "ai/OllamaRecommendation.h"
#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "platform/Http.h"
#include "platform/SystemAppearance.h"
#include "storage/SettingsStore.h"

#include <archive.h>
#include <archive_entry.h>
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <set>
#include <stdexcept>

namespace vantrel {

// GoogleTest finds this overload by argument-dependent lookup, so it has to sit directly in this
// namespace; inside the unnamed one below it would not be found. The kind prints as its number,
// followed by progress and text, which makes a failed comparison of two phases readable.
void PrintTo(const OllamaPhase& phase, std::ostream* out)
{
    *out << "phase " << static_cast<int>(phase.kind) << " " << phase.progress << " \"" << phase.text << "\"";
}

namespace {

using test::HttpTestServer;

// Runs a program found through PATH, waits for it to end and returns what it wrote to standard
// output. Throws when it cannot be started and when it ends with a failure, so the certificate
// steps below stop at the first openssl command that goes wrong. The argument list must not be
// empty.
std::string run(const std::vector<std::string>& argv)
{
    // GLib wants a null-terminated array of mutable pointers. The pointers borrow from argv, which
    // outlives the call because the spawn is synchronous.
    std::vector<gchar*> arguments;
    for (const auto& argument : argv)
        arguments.push_back(const_cast<gchar*>(argument.c_str()));
    arguments.push_back(nullptr);
    gchar* output = nullptr;
    gint status = 0;
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, arguments.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &output, nullptr, &status, &error))
        throw std::runtime_error(error->message);
    std::string text = output ? output : "";
    g_free(output);
    // The status is a wait status and not a bare exit code, so GLib has to interpret it; a nonzero
    // exit and death by a signal both count as failure.
    if (!g_spawn_check_wait_status(status, nullptr))
        throw std::runtime_error("failed: " + argv.front());
    return text;
}

// A certificate authority of the tests and a server certificate for 127.0.0.1.
struct Authority {
    // The certificate together with its private key, for the server side of TLS. The database
    // below is the client side: it holds the authority that signed this certificate.
    GTlsCertificate* server { nullptr };
    std::shared_ptr<GTlsDatabase> database;

    // Built on first use, so openssl runs only in processes whose tests need TLS, and then once
    // for all of them. The object is never deleted, which keeps the certificate and the database
    // valid until the process ends.
    static Authority& shared()
    {
        static Authority* authority = new Authority();
        return *authority;
    }

    Authority()
    {
        std::string folder = ensureDirectory(joinPath(test::testHome(), "ollama-authority"));
        auto file = [&](const char* name) { return joinPath(folder, name); };
        // A self-signed root. CA:TRUE and keyCertSign are what allow it to vouch for the server
        // certificate signed further down.
        run({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", file("ca.key"), "-out", file("ca.pem"),
            "-days", "30", "-subj", "/CN=Vantrel Test Authority", "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign" });
        // This makes only a key and a signing request; the certificate itself comes from the
        // authority two steps later.
        run({ "openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", file("server.key"), "-out", file("server.csr"), "-subj", "/CN=localhost" });
        writeAtomically("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n", file("server.ext"));
        run({ "openssl", "x509", "-req", "-in", file("server.csr"), "-CA", file("ca.pem"), "-CAkey", file("ca.key"), "-CAcreateserial", "-out", file("server.pem"),
            "-days", "30", "-extfile", file("server.ext") });
        server = g_tls_certificate_new_from_files(file("server.pem").c_str(), file("server.key").c_str(), nullptr);
        // This reference is given back once Http::trust has made the shared pointer that the
        // installer's configuration takes.
        GTlsDatabase* made = g_tls_file_database_new(file("ca.pem").c_str(), nullptr);
        database = Http::trust(made);
        g_object_unref(made);
    }
};

// Asks the kernel for an unused loopback port and gives it back at once. Nothing listens there
// afterwards, so a test sees a silent engine until something is started on that port.
int freePort()
{
    int socketFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    // The port stays zero, which tells bind to pick a free one; getsockname then reveals which one
    // it was, in network byte order.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length);
    int port = ntohs(address.sin_port);
    close(socketFd);
    return port;
}

// One member of a test archive. The defaults describe an executable regular file, so a name and a
// content are enough for a program; a symbolic link needs its type and its link, and its content
// is ignored.
struct Entry {
    std::string name {};
    std::string content {};
    mode_t type { AE_IFREG };
    std::string link {};
    mode_t mode { 0755 };
};

// A gzip'd tar as the release ships it.
enum class Compression { zstd, gzip };

// Writes the entries as a compressed tar to the path and returns the same bytes read back. A
// caller can thus take the digest from the file and serve the bytes, and the two agree.
std::string makeArchive(const std::string& path, const std::vector<Entry>& entries, Compression compression = Compression::zstd)
{
    archive* writer = archive_write_new();
    // Format and filter have to be chosen before the archive is opened; libarchive fixes both at
    // that point.
    archive_write_set_format_pax_restricted(writer);
    if (compression == Compression::zstd)
        archive_write_add_filter_zstd(writer);
    else
        archive_write_add_filter_gzip(writer);
    archive_write_open_filename(writer, path.c_str());
    for (const auto& item : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.c_str());
        archive_entry_set_filetype(entry, item.type);
        archive_entry_set_perm(entry, item.mode);
        if (item.type == AE_IFLNK)
            archive_entry_set_symlink(entry, item.link.c_str());
        // The size belongs to the header, so it is set before the header is written. Directories
        // and links carry no data and must say zero, or the reader would expect bytes that never
        // come.
        archive_entry_set_size(entry, item.type == AE_IFREG ? static_cast<la_int64_t>(item.content.size()) : 0);
        archive_write_header(writer, entry);
        if (item.type == AE_IFREG)
            archive_write_data(writer, item.content.data(), item.content.size());
        archive_entry_free(entry);
    }
    // Closing flushes the compressor and writes the end of the archive, so the file is complete
    // only after this and must not be read back earlier.
    archive_write_close(writer);
    archive_write_free(writer);
    return *readFile(path);
}

std::string fakeOllamaProgram()
{
    return *readFile(VANTREL_FAKE_OLLAMA);
}

// The order of the members matters: the folder comes first because the preferences and the marker
// live in it, and the settings are built on the defaults and the appearance. Destruction runs the
// other way round, so the folder goes last.
struct LocalEngineTest : ::testing::Test {
    test::TemporaryFolder folder;
    Defaults defaults { folder.file("preferences.json") };
    FixedAppearance appearance { false };
    SettingsStore settings { defaults, appearance };
    int enginePort { freePort() };
    std::string marker { folder.file("ran.txt") };

    LocalEngineTest()
    {
        AIEndpoints endpoints;
        // Points the engine at a port where nothing listens, so an Ollama running on the machine
        // at its usual address cannot influence the results.
        endpoints.ollama = "http://127.0.0.1:" + std::to_string(enginePort);
        AIEndpoints::replaceForTesting(endpoints);
        // Child processes inherit the environment, which is how the path reaches a server that the
        // installer starts by itself.
        g_setenv("VANTREL_FAKE_OLLAMA_MARKER", marker.c_str(), TRUE);
    }
    ~LocalEngineTest() override
    {
        // The body of the destructor runs before the members are destroyed, so the folder holding
        // the preferences still exists here.
        defaults.synchronize();
        // The endpoints are shared by the whole process and would otherwise carry this test's port
        // into the next one.
        AIEndpoints::replaceForTesting(AIEndpoints {});
    }
};

// Pull lines straight from a scripted server.
struct PullTest : LocalEngineTest {
    // The base constructor has already pointed the engine at the unused port; the constructor
    // below replaces that with this server's address. The base destructor restores the defaults
    // for both.
    HttpTestServer server;
    PullTest()
    {
        AIEndpoints endpoints;
        endpoints.ollama = server.url();
        AIEndpoints::replaceForTesting(endpoints);
    }
};

}

// Known statuses are matched with their case: "success" is translated, while "Success" comes back
// as it was, like other unknown statuses. An empty status still shows something, a lone ellipsis.
// Both "pulling manifest" and "pulling" with a layer name give the same text.
TEST(OllamaTexts, pullStatusTexts)
{
    struct Case {
        const char* status;
        const char* shown;
    };
    for (auto [status, shown] : std::initializer_list<Case> {
             { "pulling manifest", "Téléchargement du modèle…" },
             { "pulling 8eeb52dfb3bb", "Téléchargement du modèle…" },
             { "verifying sha256 digest", "Vérification…" },
             { "writing manifest", "Installation…" },
             { "success", "Terminé" },
             { "Success", "Success" },
             { "removing any unused layers", "removing any unused layers" },
             { "", "…" },
         })
        EXPECT_EQ(OllamaInstaller::pullStatusText(status), shown) << status;
}

TEST(OllamaTexts, pullLinesAndModelLists)
{
    // The fraction is completed divided by total: 500 / 2000 = 0.25.
    auto line = OllamaBackend::parsePullLine(R"({"status":"pulling x","total":2000,"completed":500})");
    ASSERT_TRUE(line);
    EXPECT_DOUBLE_EQ(line->fraction, 0.25);
    // Without a total there is nothing to divide by, and the fraction is zero instead of an error.
    EXPECT_EQ(OllamaBackend::parsePullLine(R"({"status":"pulling x"})")->fraction, 0);
    // The parser does not clamp: 150 / 100 stays 1.5, so whoever shows the fraction cannot assume
    // it ends at 1.
    EXPECT_DOUBLE_EQ(OllamaBackend::parsePullLine(R"({"total":100,"completed":150})")->fraction, 1.5);
    EXPECT_EQ(OllamaBackend::parsePullLine(R"({"error":"pull model manifest: file does not exist"})")->error, "pull model manifest: file does not exist");
    // Text that is not JSON, and JSON that is not an object, give no value at all, which lets a
    // caller tell a junk line from a status line without progress.
    EXPECT_FALSE(OllamaBackend::parsePullLine("not json"));
    EXPECT_FALSE(OllamaBackend::parsePullLine("[1,2]"));

    // An entry without a name is skipped and the others keep their order; one odd entry does not
    // lose the list.
    EXPECT_EQ(OllamaBackend::parseModelList(R"({"models":[{"name":"qwen3:4b"},{"size":3},{"name":"llama3"}]})"), (std::vector<std::string> { "qwen3:4b", "llama3" }));
    for (const char* odd : { "", "junk", "[]", R"({"models":{}})", R"({"models":[1]})", R"({"error":"x"})" })
        EXPECT_TRUE(OllamaBackend::parseModelList(odd).empty()) << odd;
}

TEST(OllamaTexts, checksumLists)
{
    std::string digest(64, 'a');
    // The wanted digest is in capitals, its name starts with "./" and its line ends with a
    // carriage return. The lookup has to see through all three and return the digest in lower
    // case, after passing over the entry for the other architecture.
    std::string list = std::string(64, 'b') + "  ./ollama-linux-arm64.tgz\n" + std::string(64, 'A') + "  ./ollama-linux-amd64.tgz\r\n";
    EXPECT_EQ(OllamaArchive::digestFor(list, "ollama-linux-amd64.tgz"), digest);
    // The asterisk is how sha256sum marks a file read in binary mode. This list also has no final
    // line break, so the last line must count without one.
    EXPECT_EQ(OllamaArchive::digestFor(std::string(64, 'c') + " *ollama-linux-amd64.tgz", "ollama-linux-amd64.tgz"), std::string(64, 'c'));
    EXPECT_FALSE(OllamaArchive::digestFor(list, "ollama-darwin.tgz"));
    // The name matches but "abc" is not 64 digits long, so there is no digest; a malformed line
    // must not pass as a checksum.
    EXPECT_FALSE(OllamaArchive::digestFor("abc  ollama-linux-amd64.tgz", "ollama-linux-amd64.tgz"));
}

TEST_F(PullTest, progressOnTheMainThreadAndTheSettingsAfterSuccess)
{
    // The second chunk holds two lines that are no status objects, a word and a JSON array. They
    // arrive together, so the reader has to split chunks into lines, and the pull has to go on
    // past both.
    server.route("/api/pull", HttpTestServer::Reply::stream({ "{\"status\":\"pulling manifest\"}\n", "junk line\n[3]\n",
        "{\"status\":\"pulling abc\",\"total\":2000,\"completed\":500}\n", "{\"status\":\"success\"}\n" }));
    server.route("/api/tags", HttpTestServer::Reply::json(200, R"({"models":[{"name":"qwen3:4b"}]})"));
    OllamaInstaller installer({}, settings);
    std::vector<OllamaPhase> seen;
    // Records each phase as it is announced, since the short-lived ones are gone by the time the
    // pull is done.
    installer.phase.changed().connect([&] { seen.push_back(installer.phase.get()); });
    std::vector<std::string> readyModels;
    OllamaInstaller::modelReady = [&](const std::string& model) { readyModels.push_back(model); };
    // Starts from another engine, so that finding ollama selected at the end proves the pull
    // switched it.
    settings.aiBackend.set(AIBackendKind::apple);
    bool done = false;
    installer.pullModel("qwen3:4b", [&] { done = true; });
    ASSERT_TRUE(test::runUntil([&] { return done; }));
    // The callback is static and refers to a local vector, so it must be cleared before this test
    // returns.
    OllamaInstaller::modelReady = nullptr;
    ASSERT_GE(seen.size(), 4u);
    // The first phase is announced with a text of its own, before any line of the server is turned
    // into a status text.
    EXPECT_EQ(seen.front(), OllamaPhase::pulling(0, "Préparation…"));
    // The third chunk, 500 of 2000, has to surface as 0.25 together with the translated status.
    EXPECT_NE(std::find(seen.begin(), seen.end(), OllamaPhase::pulling(0.25, "Téléchargement du modèle…")), seen.end());
    EXPECT_EQ(installer.phase.get(), OllamaPhase::of(OllamaPhase::Kind::ready));
    EXPECT_EQ(settings.aiBackend.get(), AIBackendKind::ollama);
    EXPECT_EQ(settings.ollamaModel.get(), "qwen3:4b");
    // The list comes from the answer of /api/tags, so the installer has asked the server again
    // after the pull.
    EXPECT_EQ(installer.models.get(), (std::vector<std::string> { "qwen3:4b" }));
    EXPECT_EQ(readyModels, (std::vector<std::string> { "qwen3:4b" }));
    // The body is compared as a whole: an additional field in the request would fail the test as
    // much as a missing one.
    auto request = server.requestsTo("/api/pull").at(0).json();
    EXPECT_EQ(request, (nlohmann::json { { "model", "qwen3:4b" }, { "stream", true } }));
}

TEST_F(PullTest, failedPullsLeaveTheSettingsAlone)
{
    // Each case pairs an answer to the pull with what the server lists afterwards, and names the
    // message the user should see.
    struct Case {
        const char* name;
        HttpTestServer::Reply reply;
        const char* tags;
        const char* message;
    };
    // In the first case the error counts although "success" follows it. In the second the stream
    // just ends at 5 of 10 and the model is not listed either. In the third the status 500
    // decides, even though the body claims success.
    std::vector<Case> cases {
        { "error line", HttpTestServer::Reply::stream({ "{\"status\":\"pulling manifest\"}\n", "{\"error\":\"pull model manifest: file does not exist\"}\n", "{\"status\":\"success\"}\n" }), R"({"models":[]})",
            "pull model manifest: file does not exist" },
        { "no success", HttpTestServer::Reply::stream({ "{\"status\":\"pulling abc\",\"total\":10,\"completed\":5}\n" }), R"({"models":[]})",
            "Le téléchargement du modèle s'est interrompu avant la fin." },
        { "refused", HttpTestServer::Reply::json(500, R"({"status":"success"})"), R"({"models":[]})", "Le serveur local a refusé le téléchargement (HTTP 500)." },
    };
    for (auto& item : cases) {
        server.route("/api/pull", item.reply);
        server.route("/api/tags", HttpTestServer::Reply::json(200, item.tags));
        // Set afresh in each round to values the pull would change: the engine is not ollama and
        // the model is not the one being pulled.
        settings.aiBackend.set(AIBackendKind::cloud);
        settings.ollamaModel.set("llama3");
        OllamaInstaller installer({}, settings);
        bool done = false;
        installer.pullModel("qwen3:8b", [&] { done = true; });
        ASSERT_TRUE(test::runUntil([&] { return done; })) << item.name;
        EXPECT_EQ(installer.phase.get(), OllamaPhase::failed(item.message)) << item.name;
        EXPECT_EQ(settings.aiBackend.get(), AIBackendKind::cloud) << item.name;
        EXPECT_EQ(settings.ollamaModel.get(), "llama3") << item.name;
    }
    // A stream that ends without "success" but whose model the server then
    // lists did finish.
    server.route("/api/pull", HttpTestServer::Reply::stream({ "{\"status\":\"writing manifest\"}\n" }));
    server.route("/api/tags", HttpTestServer::Reply::json(200, R"({"models":[{"name":"qwen3:8b"}]})"));
    OllamaInstaller installer({}, settings);
    bool done = false;
    installer.pullModel("qwen3:8b", [&] { done = true; });
    ASSERT_TRUE(test::runUntil([&] { return done; }));
    EXPECT_EQ(installer.phase.get(), OllamaPhase::of(OllamaPhase::Kind::ready));
    EXPECT_EQ(settings.ollamaModel.get(), "qwen3:8b");
}

TEST_F(LocalEngineTest, silentServerMeansNoModelsAndNotInstalled)
{
    bool listed = false;
    // Filled beforehand, so an empty list at the end can only have come from the callback.
    std::vector<std::string> names { "x" };
    OllamaBackend::installedModels([&](std::vector<std::string> got) {
        names = got;
        listed = true;
    });
    ASSERT_TRUE(test::runUntil([&] { return listed; }));
    EXPECT_TRUE(names.empty());

    OllamaInstallerConfig config;
    config.installFolder = folder.file("Ollama");
    // Keeps the search away from the system's own programs, so an Ollama installed on the machine
    // does not turn "not installed" into something else.
    config.searchSystemPath = false;
    OllamaInstaller installer(config, settings);
    bool done = false;
    installer.refresh([&] { done = true; });
    // The phase changes inside the call itself, before the main loop runs; a card can show that a
    // check is under way without waiting.
    EXPECT_EQ(installer.phase.get().kind, OllamaPhase::Kind::checking);
    ASSERT_TRUE(test::runUntil([&] { return done; }));
    EXPECT_EQ(installer.phase.get().kind, OllamaPhase::Kind::notInstalled);
}

TEST_F(LocalEngineTest, aWatchedInstallerFindsAServerThatComesUpAndStopsLookingWhenLeft)
{
    OllamaInstallerConfig config;
    config.installFolder = folder.file("Ollama");
    config.searchSystemPath = false;
    OllamaInstaller installer(config, settings);
    bool done = false;
    installer.refresh([&] { done = true; });
    ASSERT_TRUE(test::runUntil([&] { return done; }));
    ASSERT_EQ(installer.phase.get().kind, OllamaPhase::Kind::notInstalled);

    // A server comes up while a card waits: it is found without a click.
    auto watch = installer.watchForServer();
    // The server has a port of its own and the endpoints are swapped while the watch is already
    // running. It is found only if the watch reads the current endpoint when it looks, not the one
    // from its start.
    HttpTestServer server;
    server.route("/api/tags", HttpTestServer::Reply::json(200, R"({"models":[{"name":"qwen3:8b"}]})"));
    AIEndpoints endpoints;
    endpoints.ollama = server.url();
    AIEndpoints::replaceForTesting(endpoints);
    ASSERT_TRUE(test::runUntil([&] { return installer.phase.get().kind == OllamaPhase::Kind::ready; }, 20));
    EXPECT_EQ(installer.models.get(), std::vector<std::string> { "qwen3:8b" });

    // Nobody waits any more: nothing asks the server, whatever the phase.
    watch.reset();
    // Puts back the phase in which the watch found the server a moment ago. If the requests now
    // stop, it is because the watch was let go and not because the phase is ready.
    installer.phase.set(OllamaPhase::of(OllamaPhase::Kind::notInstalled));
    size_t asked = server.requestsTo("/api/tags").size();
    // Longer than one interval, so a timer that was still alive would have asked at least once by
    // the end.
    test::runFor(OllamaInstaller::watchInterval + 0.5);
    EXPECT_EQ(server.requestsTo("/api/tags").size(), asked);
    EXPECT_EQ(installer.phase.get().kind, OllamaPhase::Kind::notInstalled);
}

TEST_F(LocalEngineTest, aWatchedServerThatStopsIsOfferedAgainAndNotStartedBehindTheUsersBack)
{
    // The program is installed; the installer starts its server once.
    OllamaInstallerConfig config;
    config.installFolder = folder.file("Ollama");
    config.logPath = folder.file("ollama.log");
    config.searchSystemPath = false;
    ensureDirectory(folder.file("Ollama/bin"));
    // A link is enough to count as installed: refresh finds the program under the install folder
    // and starts it.
    ASSERT_EQ(symlink(VANTREL_FAKE_OLLAMA, folder.file("Ollama/bin/ollama").c_str()), 0);
    OllamaInstaller installer(config, settings);
    // Whatever the outcome, the servers started here end with the test.
    std::vector<int> started;
    // A null shared pointer with a deleter still runs the deleter when it goes out of scope, also
    // when an ASSERT leaves the test early. It is declared after the vector it reads, and so runs
    // before that vector is destroyed. The negative number signals the whole process group, which
    // requires each recorded server to lead its own.
    std::shared_ptr<void> ending(nullptr, [&](void*) {
        for (int server : started)
            kill(-server, SIGKILL);
    });
    bool done = false;
    installer.refresh([&] { done = true; });
    ASSERT_TRUE(test::runUntil([&] { return done; }));
    // Noted before the assertions that follow, so the cleanup covers the server even when one of
    // them fails.
    if (installer.startedServer())
        started.push_back(*installer.startedServer());
    ASSERT_EQ(installer.phase.get().kind, OllamaPhase::Kind::noModel) << installer.phase.get().text;
    ASSERT_FALSE(started.empty());
    auto watch = installer.watchForServer();
    std::vector<bool> answers;
    // Keeps the result of each check, so the test can tell that the last one saw the server down,
    // and later that it saw it up again.
    installer.serverChecked().connect([&](bool running) { answers.push_back(running); });

    // It stops: "Réessayer" is offered, and nothing starts it again.
    kill(-started.front(), SIGKILL);
    ASSERT_TRUE(test::runUntil([&] { return installer.phase.get() == OllamaPhase::failed(OllamaInstaller::stoppedMessage()); }, 10))
        << installer.phase.get().text;
    EXPECT_EQ(answers.back(), false);
    // Two further intervals pass with the watch still held. The phase has to stay failed and the
    // marker has to keep its single line, which shows that looking again does not mean starting
    // again.
    test::runFor(2 * OllamaInstaller::watchInterval + 0.5);
    EXPECT_EQ(installer.phase.get(), OllamaPhase::failed(OllamaInstaller::stoppedMessage()));
    EXPECT_EQ(*readFile(marker), "ran\n");

    // Started again by hand (in a group of its own), it is found without a
    // click.
    const gchar* argv[] = { VANTREL_FAKE_OLLAMA, "serve", nullptr };
    // g_environ_setenv consumes the list it is given and returns the one to use, so a single
    // g_strfreev below releases everything. The address is the engine port, the place the watch is
    // looking at.
    gchar** environment = g_environ_setenv(g_get_environ(), "OLLAMA_HOST", ("127.0.0.1:" + std::to_string(enginePort)).c_str(), TRUE);
    GPid again = 0;
    // The small function runs in the child before the program starts and makes it the leader of a
    // new process group. Without that, the cleanup's signal to the negative number would find no
    // such group.
    bool spawned = g_spawn_async(nullptr, const_cast<gchar**>(argv), environment, G_SPAWN_DEFAULT, [](gpointer) { setpgid(0, 0); }, nullptr, &again, nullptr);
    g_strfreev(environment);
    ASSERT_TRUE(spawned);
    started.push_back(again);
    EXPECT_TRUE(test::runUntil([&] { return installer.phase.get().kind == OllamaPhase::Kind::noModel; }, 10)) << installer.phase.get().text;
    EXPECT_EQ(answers.back(), true);
}

namespace {

// A download site on 127.0.0.1 over TLS with one release, laid out as
// today's: zstd'd tars named in the release's digest list.
struct InstallTest : LocalEngineTest {
    HttpTestServer site { Authority::shared().server };
    // The archive and the list are read when a request arrives, not when the route is set up, so a
    // test may change either of them right up to the install.
    std::string archiveBytes;
    std::string listText;
    std::string assetPath { "/download/ollama-linux-amd64.tar.zst" };
    OllamaInstallerConfig config;
    // Every server an install started: a retry starts one of its own.
    std::set<int> servers;

    InstallTest()
    {
        // In order of preference; which one is fetched depends on what the digest list names.
        config.archiveNames = { "ollama-linux-amd64.tar.zst", "ollama-linux-amd64.tgz" };
        config.releaseURL = site.url("/download/");
        config.checksumURL = site.url("/download/sha256sum.txt");
        // Only the parent "data" is created below. The install folder itself stays absent, which
        // lets a test check that a refused release did not create it.
        config.installFolder = folder.file("data/Ollama");
        config.logPath = folder.file("cache/ollama-serve.log");
        config.searchSystemPath = false;
        config.pollAttempts = 40;
        config.pollTimeout = 2.0;
        config.pollPause = 0.5;
        // The site's certificate is signed by the tests' own authority, which the system does not
        // know; the TLS connection can be verified only against this database.
        config.trustedCertificates = Authority::shared().database;
        ensureDirectory(folder.file("data"));
        serveRelease();
    }

    // Sets up both routes, and puts them back after a test has replaced one. The asset path is
    // read here, at registration, unlike the contents: after a change of path this has to be
    // called again.
    void serveRelease()
    {
        site.route(assetPath, [this](const HttpTestServer::Request&) { return HttpTestServer::Reply::text(200, archiveBytes); });
        site.route("/download/sha256sum.txt", [this](const HttpTestServer::Request&) { return HttpTestServer::Reply::text(200, listText); });
    }
    ~InstallTest() override
    {
        // A started server outlives the program by design; the test ends it.
        for (int server : servers)
            kill(-server, SIGTERM);
    }

    // Makes a consistent release: the digest is computed from the archive just written, then
    // placed in the list among entries for other platforms with made-up digests, so that picking
    // the wrong line fails the checksum.
    void publish(const std::vector<Entry>& entries)
    {
        archiveBytes = makeArchive(folder.file("release.tar.zst"), entries);
        std::string digest = *OllamaArchive::fileDigest(folder.file("release.tar.zst"));
        listText = std::string(64, 'f') + "  ./ollama-darwin.tgz\n" + std::string(64, 'e') + "  ./ollama-linux-arm64.tar.zst\n" + digest + "  ./ollama-linux-amd64.tar.zst\n"
            + std::string(64, 'd') + "  ./ollama-windows-amd64.zip\n";
    }

    // A release from before the zstd archives: only the gzip'd tar.
    void publishOlderRelease()
    {
        // Has to change before the routes are set up, since the path is read there. The bytes may
        // follow later, because the route reads them on request.
        assetPath = "/download/ollama-linux-amd64.tgz";
        serveRelease();
        archiveBytes = makeArchive(folder.file("release.tgz"), release(), Compression::gzip);
        listText = std::string(64, 'f') + "  ./ollama-linux-arm64.tgz\n" + *OllamaArchive::fileDigest(folder.file("release.tgz")) + "  ./ollama-linux-amd64.tgz\n";
    }

    // Some names start with "./" and some do not, and one library is a relative link to another,
    // so unpacking has to cope with all of these. The program takes its executable mode from the
    // defaults of Entry.
    std::vector<Entry> release()
    {
        return { { "./", "", AE_IFDIR }, { "./bin", "", AE_IFDIR }, { "./bin/ollama", fakeOllamaProgram() }, { "lib/ollama", "", AE_IFDIR },
            { "lib/ollama/libggml-base.so.1", "library" }, { "lib/ollama/libggml-base.so", "", AE_IFLNK, "libggml-base.so.1" } };
    }

    // Downloads in progress (or left behind) in the install folder's parent.
    int downloadsBesideTheInstallFolder() const
    {
        int count = 0;
        // A parent folder that cannot be opened counts as holding no downloads.
        if (GDir* data = g_dir_open(folder.file("data").c_str(), 0, nullptr)) {
            while (const char* name = g_dir_read_name(data))
                count += std::string(name).starts_with("Ollama.download-") ? 1 : 0;
            g_dir_close(data);
        }
        return count;
    }

    // Starts an install and runs the main loop until it is over, whether it succeeded or not; the
    // caller judges the phase. A failed ASSERT in here leaves only this helper. The server is
    // noted at the end so the destructor can stop it.
    void runInstall(OllamaInstaller& installer)
    {
        ASSERT_TRUE(installer.install());
        ASSERT_TRUE(test::runUntil([&] { return !installer.isInstalling(); }, 120));
        keepServer(installer);
    }

    // Does nothing when the installer has started no server, as after a refused release. A server
    // seen twice is kept once, as the container is a set.
    void keepServer(const OllamaInstaller& installer)
    {
        if (auto server = installer.startedServer())
            servers.insert(*server);
    }
};

}

TEST_F(InstallTest, downloadsVerifiesUnpacksStartsAndPullsTheRecommendedModel)
{
    publish(release());
    // The archive is written on the disk beside the install folder while it
    // comes, not in the temporary folder (which may be memory).
    int downloadsWhileServed = 0;
    // Replaces the usual route to count the download files at the moment the archive is requested.
    // Finding exactly one shows that the file is opened beside the install folder before the first
    // byte arrives.
    site.route(assetPath, [this, &downloadsWhileServed](const HttpTestServer::Request&) {
        downloadsWhileServed = downloadsBesideTheInstallFolder();
        return HttpTestServer::Reply::text(200, archiveBytes);
    });
    OllamaInstaller installer(config, settings);
    std::vector<OllamaPhase::Kind> kinds;
    installer.phase.changed().connect([&] {
        // Phases that differ only in progress or text are folded into one, so the sequence below
        // can be compared exactly however many progress steps are announced.
        if (kinds.empty() || kinds.back() != installer.phase.get().kind)
            kinds.push_back(installer.phase.get().kind);
    });
    std::vector<std::string> ready;
    OllamaInstaller::modelReady = [&](const std::string& model) { ready.push_back(model); };
    runInstall(installer);
    // A second install while one runs is refused, never left waiting.
    OllamaInstaller::modelReady = nullptr;
    using Kind = OllamaPhase::Kind;
    std::string recommended = OllamaBackendRecommendation::recommended().id;
    EXPECT_EQ(installer.phase.get(), OllamaPhase::of(Kind::ready)) << installer.phase.get().text;
    // The whole path in order: the server comes up without a model, and that phase leads straight
    // into the pull without another call from the test.
    EXPECT_EQ(kinds, (std::vector<Kind> { Kind::downloading, Kind::installing, Kind::starting, Kind::noModel, Kind::pulling, Kind::ready }));
    EXPECT_EQ(ready, (std::vector<std::string> { recommended }));
    EXPECT_EQ(settings.aiBackend.get(), AIBackendKind::ollama);
    EXPECT_EQ(settings.ollamaModel.get(), recommended);
    EXPECT_TRUE(fileExists(folder.file("data/Ollama/bin/ollama")));
    // Reads the link itself and not the file behind it, so unpacking must have kept it as a link
    // with its relative target. The result is null when it is no link, and a string cannot be
    // built from null, hence the fallback.
    gchar* link = g_file_read_link(folder.file("data/Ollama/lib/ollama/libggml-base.so").c_str(), nullptr);
    EXPECT_EQ(std::string(link ? link : ""), "libggml-base.so.1");
    g_free(link);
    EXPECT_EQ(*readFile(marker), "ran\n");
    EXPECT_TRUE(fileExists(config.logPath));
    // The downloaded archive is gone.
    GDir* temporary = g_dir_open(g_get_tmp_dir(), 0, nullptr);
    while (const char* name = g_dir_read_name(temporary))
        EXPECT_FALSE(std::string(name).starts_with("Ollama-")) << name;
    g_dir_close(temporary);
    EXPECT_EQ(downloadsWhileServed, 1);
    EXPECT_EQ(downloadsBesideTheInstallFolder(), 0);

    // Retrying with the program in place skips the download.
    size_t downloads = site.requestsTo(assetPath).size();
    // The first call is accepted and the second, made while that one is still running, returns
    // false. The phase goes directly to starting because the program is already in the install
    // folder.
    ASSERT_TRUE(installer.install());
    EXPECT_FALSE(installer.install());
    EXPECT_EQ(installer.phase.get().kind, Kind::starting);
    ASSERT_TRUE(test::runUntil([&] { return !installer.isInstalling(); }, 60));
    keepServer(installer);
    EXPECT_EQ(installer.phase.get(), OllamaPhase::of(Kind::ready));
    // Compared with the count taken before the retry: no further request for the archive was made.
    EXPECT_EQ(site.requestsTo(assetPath).size(), downloads);
}

TEST_F(InstallTest, anOlderReleaseWithOnlyTheGzippedArchiveStillInstalls)
{
    publishOlderRelease();
    OllamaInstaller installer(config, settings);
    runInstall(installer);
    EXPECT_EQ(installer.phase.get(), OllamaPhase::of(OllamaPhase::Kind::ready)) << installer.phase.get().text;
    EXPECT_EQ(site.requestsTo("/download/ollama-linux-amd64.tgz").size(), 1u);
    // The route for the zstd archive still exists from the fixture's constructor, so this shows
    // that the installer chose by the digest list and did not try that name first.
    EXPECT_TRUE(site.requestsTo("/download/ollama-linux-amd64.tar.zst").empty());
    EXPECT_TRUE(fileExists(folder.file("data/Ollama/bin/ollama")));
}

TEST(OllamaRelease, theStandardReleaseAsksForTheZstdArchiveFirstOverHTTPS)
{
    auto config = OllamaInstallerConfig::standard();
    // Must hold before the entries are read by index below.
    ASSERT_EQ(config.archiveNames.size(), 2u);
    EXPECT_TRUE(config.archiveNames[0].starts_with("ollama-linux-") && config.archiveNames[0].ends_with(".tar.zst")) << config.archiveNames[0];
    // The eight characters cut off are ".tar.zst"; "ollama-linux-amd64.tar.zst" becomes
    // "ollama-linux-amd64.tgz". Both names must therefore agree on the architecture.
    EXPECT_EQ(config.archiveNames[1], config.archiveNames[0].substr(0, config.archiveNames[0].size() - 8) + ".tgz");
    EXPECT_TRUE(config.releaseURL.starts_with("https://") && config.releaseURL.ends_with("/"));
    EXPECT_EQ(config.checksumURL, config.releaseURL + "sha256sum.txt");
}

TEST_F(InstallTest, refusedReleasesRunNothing)
{
    // Each case starts from a good release and spoils one thing about it, so the message can be
    // traced to that one change.
    struct Case {
        const char* name;
        std::function<void(InstallTest&)> prepare;
        const char* message;
    };
    std::vector<Case> cases {
        { "tampered archive", [](InstallTest& test) { test.archiveBytes[test.archiveBytes.size() / 2] ^= 0x55; }, "Échec de l'installation (somme de contrôle)." },
        { "other digest", [](InstallTest& test) { test.listText = std::string(64, '0') + "  ollama-linux-amd64.tar.zst\n"; }, "Échec de l'installation (somme de contrôle)." },
        { "not listed", [](InstallTest& test) { test.listText = std::string(64, 'e') + "  ./ollama-linux-arm64.tar.zst\n"; }, "Échec de l'installation (somme de contrôle)." },
        { "no list", [](InstallTest& test) { test.site.route("/download/sha256sum.txt", HttpTestServer::Reply::text(404, "")); }, "Échec de l'installation (somme de contrôle)." },
        { "archive missing", [](InstallTest& test) { test.site.route(test.assetPath, HttpTestServer::Reply::text(404, "gone")); }, "Échec de l'installation (téléchargement)." },
        { "plain http", [](InstallTest& test) { test.config.releaseURL = "http://127.0.0.1:9/download/"; }, "Échec de l'installation (téléchargement)." },
        { "climbing entry", [](InstallTest& test) { auto entries = test.release(); entries.push_back({ "../escaped", "x" }); test.publish(entries); }, "Échec de l'installation (décompression)." },
        { "absolute entry", [](InstallTest& test) { auto entries = test.release(); entries.push_back({ "/tmp/escaped", "x" }); test.publish(entries); }, "Échec de l'installation (décompression)." },
        { "link leaving", [](InstallTest& test) { auto entries = test.release(); entries.push_back({ "lib/out", "", AE_IFLNK, "../../../outside" }); test.publish(entries); }, "Échec de l'installation (décompression)." },
        { "no program", [](InstallTest& test) { test.publish({ { "README", "hello" } }); }, "Archive Ollama inattendue." },
        // A download past its cap, announced or not, stops there.
        { "announced past the cap", [](InstallTest& test) { test.config.largestArchiveBytes = static_cast<int64_t>(test.archiveBytes.size()) - 1; },
            "Échec de l'installation (téléchargement)." },
        { "sent past the cap", [](InstallTest& test) {
             // Sent in two pieces as a stream, so the size is not announced up front. With the cap
             // one byte below the full size, the first half fits and the limit is crossed only
             // within the second.
             size_t half = test.archiveBytes.size() / 2;
             test.site.route(test.assetPath, HttpTestServer::Reply::stream({ test.archiveBytes.substr(0, half), test.archiveBytes.substr(half) }, "application/zstd"));
             test.config.largestArchiveBytes = static_cast<int64_t>(test.archiveBytes.size()) - 1;
         },
            "Échec de l'installation (téléchargement)." },
    };
    for (auto& item : cases) {
        // The previous case may have altered the bytes, the list or the routes, so all of them are
        // made anew. This must come before prepare, which changes the finished release.
        publish(release());
        serveRelease();
        // Some cases change the configuration too. The installer is built after prepare so that it
        // sees the change, and the saved copy is put back once the install is over.
        OllamaInstallerConfig saved = config;
        item.prepare(*this);
        settings.aiBackend.set(AIBackendKind::apple);
        OllamaInstaller installer(config, settings);
        runInstall(installer);
        config = saved;
        EXPECT_EQ(installer.phase.get(), OllamaPhase::failed(item.message)) << item.name;
        // The marker would exist if the program from the archive had been run even once in this
        // round or an earlier one.
        EXPECT_FALSE(fileExists(marker)) << item.name;
        // Also what keeps the rounds independent: with a program left in the install folder, the
        // next install would skip its download and test nothing.
        EXPECT_FALSE(directoryExists(config.installFolder)) << item.name;
        EXPECT_FALSE(fileExists(folder.file("escaped")) || fileExists("/tmp/escaped")) << item.name;
        // A refused release chooses no engine.
        EXPECT_EQ(settings.aiBackend.get(), AIBackendKind::apple) << item.name;
        // Nor does it leave its download behind.
        EXPECT_EQ(downloadsBesideTheInstallFolder(), 0) << item.name;
    }
}

TEST_F(InstallTest, aServerThatNeverAnswersEndsInFailure)
{
    // The program is there but is not a server: it exits at once.
    ensureDirectory(folder.file("data/Ollama/bin"));
    writeAtomically("#!/bin/sh\nexit 0\n", folder.file("data/Ollama/bin/ollama"));
    // The file was written as plain text; it needs the executable bit to be started at all.
    chmod(folder.file("data/Ollama/bin/ollama").c_str(), 0700);
    // Few attempts with short pauses, since the wait is bound to run out here.
    config.pollAttempts = 3;
    config.pollPause = 0.05;
    OllamaInstaller installer(config, settings);
    bool done = false;
    installer.refresh([&] { done = true; });
    ASSERT_TRUE(test::runUntil([&] { return done; }, 30));
    // A check and an install fail with different messages: the first suggests trying again, the
    // second, below, tells the user to run the server by hand.
    EXPECT_EQ(installer.phase.get(), OllamaPhase::failed("Ollama ne répond pas encore. Réessayez dans un instant."));
    runInstall(installer);
    EXPECT_EQ(installer.phase.get(), OllamaPhase::failed("Ollama est installé mais ne démarre pas. Lancez « ollama serve » une fois pour voir pourquoi."));
    // The program was in place from the start, so a server that does not answer must not cause a
    // new download.
    EXPECT_TRUE(site.requestsTo(assetPath).empty());
}

}
