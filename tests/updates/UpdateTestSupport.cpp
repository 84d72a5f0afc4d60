/*
 * Builds the surroundings in which the update tests run a real Updater: a certificate authority
 * and a TLS server on localhost, signed archives from the project's own script, a private bus that
 * records notifications, and a temporary folder holding an installed unit. The costly parts are
 * made once for the whole program, while each UpdateWorld gets its own server, preferences and
 * copy of the unit. The bus environment is set up before the first test, because the home folder
 * and the bus address must be replaced before GLib uses them. A test then offers an archive,
 * serves its manifest if a check is to find it, and makes an Updater wired to the clock and
 * counters of the world. Setup steps that fail throw, so a broken tool is not mistaken for a
 * broken updater.
 */
#include "UpdateTestSupport.h"

#include "PrivateBus.h"

#include "platform/AppLifecycle.h"
#include "platform/FileSystem.h"
#include "platform/Http.h"
#include "platform/SerialQueue.h"
#include "platform/Uuid.h"
#include "updates/BundleInfo.h"

#include <archive.h>
#include <archive_entry.h>
#include <gio/gio.h>
#include <giomm/application.h>
#include <giomm/init.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <stdexcept>

#ifndef VANTREL_SCRIPTS_DIR
#error "VANTREL_SCRIPTS_DIR is needed"
#endif

namespace vantrel::test {

// Runs a program without a shell, so arguments need no quoting, and blocks until it ends. Returns
// its standard output; a program that cannot start or ends with a failure throws.
std::string runProgram(const std::vector<std::string>& argv)
{
    // The pointers borrow the strings of argv, which must stay unchanged until the call returns.
    // GLib wants them non-const and ended by a null.
    std::vector<char*> arguments;
    for (const auto& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    char* out = nullptr;
    char* err = nullptr;
    int status = 0;
    GError* error = nullptr;
    bool ran = g_spawn_sync(nullptr, arguments.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &status, &error);
    // When the program could not be started there may be no output to copy, and a string cannot be
    // made from null.
    std::string output = out ? out : "";
    std::string problems = err ? err : "";
    g_free(out);
    g_free(err);
    if (!ran) {
        std::string message = error ? error->message : "spawn failed";
        if (error)
            g_error_free(error);
        throw std::runtime_error(argv.front() + ": " + message);
    }
    // A program that started can still have failed, and only its wait status tells. Both outputs
    // go into the message, since tools differ in where they report errors.
    if (!g_spawn_check_wait_status(status, nullptr))
        throw std::runtime_error(argv.front() + " failed: " + problems + output);
    return output;
}

// Certificate authority

TestAuthority& TestAuthority::shared()
{
    // Made on first use and never deleted, so it outlasts any static object that still uses its
    // certificates at exit.
    static auto* authority = new TestAuthority();
    return *authority;
}

// The steps depend on each other: the authority first, then the server's key and request, then the
// certificate signed by the authority.
TestAuthority::TestAuthority()
{
    std::string folder = ensureDirectory(joinPath(testHome(), "authority"));
    auto file = [&](const char* name) { return joinPath(folder, name); };
    // The CA constraint and the certificate signing right are what let this certificate vouch for
    // the server's. Without them a client would reject the chain.
    runProgram({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", file("ca.key"), "-out", file("ca.pem"),
        "-days", "30", "-subj", "/CN=Vantrel Test Authority", "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign" });
    runProgram({ "openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", file("server.key"), "-out", file("server.csr"),
        "-subj", "/CN=localhost" });
    // Clients compare the host they asked for with these names. The feed uses localhost, so
    // leaving it out would make each connection fail.
    writeAtomically("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n", file("server.ext"));
    runProgram({ "openssl", "x509", "-req", "-in", file("server.csr"), "-CA", file("ca.pem"), "-CAkey", file("ca.key"), "-CAcreateserial", "-out", file("server.pem"),
        "-days", "30", "-extfile", file("server.ext") });

    GError* error = nullptr;
    m_server = g_tls_certificate_new_from_files(file("server.pem").c_str(), file("server.key").c_str(), &error);
    if (!m_server)
        throw std::runtime_error(std::string("server certificate: ") + (error ? error->message : "?"));
    // Clients get the authority's certificate and not the server's, so the tests go through a real
    // check of the chain.
    GTlsDatabase* database = g_tls_file_database_new(file("ca.pem").c_str(), &error);
    if (!database)
        throw std::runtime_error(std::string("authority: ") + (error ? error->message : "?"));
    m_database = Http::trust(database);
    g_object_unref(database);
}

// Keys and archives

std::string bundleScript()
{
    return joinPath(VANTREL_SCRIPTS_DIR, "make-update-bundle.sh");
}

// Makes a key pair through the script that also signs the archives, then asks it for the public
// half that the feed hands to the updater.
SigningKey SigningKey::make(const std::string& folder, const std::string& name)
{
    SigningKey key;
    // The random part keeps two keys of the same name in one folder from overwriting each other.
    key.path = joinPath(folder, name + "-" + Uuid::random().text() + ".pem");
    runProgram({ bundleScript(), "--new-key", key.path });
    std::string hex = runProgram({ bundleScript(), "--public-key", key.path });
    // The line ending printed by the script is no hex digit and has to go before decoding.
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == ' '))
        hex.pop_back();
    key.publicKey = publicKeyFromHex(hex);
    // A key of 32 bytes comes from 64 hex digits. Stopping here points at the script, where a
    // wrong key would only show later as a refused archive.
    if (key.publicKey.size() != 32)
        throw std::runtime_error("unexpected public key: " + hex);
    return key;
}

// The version is written into two of the files, so the contents of two releases differ. The
// program is a shell script that records its own path when the variable is set and ends with
// success either way.
std::map<std::string, std::string> sampleProgram(const std::string& version)
{
    return {
        { "bin/vantrel", "#!/bin/sh\n[ -n \"$VANTREL_TEST_STARTED\" ] && echo \"$0\" > \"$VANTREL_TEST_STARTED\"\nexit 0\n" },
        { "share/vantrel/css/window.css", "/* Vantrel " + version + " */\n" },
        { "share/vantrel/legal/terms-fr.txt", "Conditions " + version + "\n" },
    };
}

// Lays the program out in a temporary folder and lets the script pack and sign it. An empty
// archivePath asks for no archive, and unitOut asks for the unit itself as a folder. Returns the
// digest the script prints, which offerArchive announces as the sha256.
std::string makeUpdateArchive(const ArchiveRequest& request, const SigningKey& key, const std::string& archivePath, const std::optional<std::string>& unitOut)
{
    TemporaryFolder program;
    auto files = request.files.empty() ? sampleProgram(request.version) : request.files;
    for (const auto& [path, bytes] : files) {
        std::string full = joinPath(program.path(), path);
        // Paths such as bin/vantrel need their folder first. GLib allocates the parent's name, so
        // it is freed here.
        char* parent = g_path_get_dirname(full.c_str());
        ensureDirectory(parent);
        g_free(parent);
        writeAtomically(bytes, full);
        // Files that begin like a script become executable, the others do not. Without this the
        // started program could not run after the install.
        chmod(full.c_str(), bytes.starts_with("#!") ? 0755 : 0644);
    }
    std::vector<std::string> argv { bundleScript(), "--key", key.path, "--program-dir", program.path(), "--version", request.version, "--build", request.build,
        "--identifier", request.identifier };
    if (!archivePath.empty()) {
        argv.push_back("--out");
        argv.push_back(archivePath);
    }
    if (unitOut) {
        argv.push_back("--unit-out");
        argv.push_back(*unitOut);
    }
    std::string digest = runProgram(argv);
    while (!digest.empty() && digest.back() == '\n')
        digest.pop_back();
    return digest;
}

// Zip archives

void writeZip(const std::string& path, const std::vector<UpdateZipEntry>& entries)
{
    // Writes the entries in the order given and under the names given, so that a test decides
    // exactly what the archive holds.
    archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    if (archive_write_open_filename(writer, path.c_str()) != ARCHIVE_OK)
        throw std::runtime_error("cannot write " + path);
    for (const auto& item : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.c_str());
        // The link target is looked at first, then a closing slash: bin/ becomes a folder and
        // bin/vantrel a file. The mode of an entry is used for plain files only.
        if (item.linkTarget) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.linkTarget->c_str());
            archive_entry_set_perm(entry, 0777);
            archive_write_header(writer, entry);
        } else if (item.name.ends_with("/")) {
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            archive_write_header(writer, entry);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, item.mode);
            // The size belongs to the header, so it must be known before the header is written and
            // the data follows.
            archive_entry_set_size(entry, static_cast<la_int64_t>(item.bytes.size()));
            archive_write_header(writer, entry);
            archive_write_data(writer, item.bytes.data(), item.bytes.size());
        }
        archive_entry_free(entry);
    }
    // Closing writes the directory at the end of the zip, which readers use to find the entries.
    archive_write_close(writer);
    archive_write_free(writer);
}

namespace {

// Walks one folder and adds its content to entries. The path relative to root names the file on
// disk, and prefix is only put in front of the name in the archive: with the prefix Vantrel/ the
// file bin/vantrel is stored as Vantrel/bin/vantrel.
void collect(const std::string& root, const std::string& relative, const std::string& prefix, std::vector<UpdateZipEntry>& entries)
{
    std::string folder = relative.empty() ? root : joinPath(root, relative);
    DIR* directory = opendir(folder.c_str());
    if (!directory)
        return;
    // Names are gathered and the folder closed before going deeper, so nested folders do not each
    // hold a descriptor open.
    std::vector<std::string> names;
    while (dirent* entry = readdir(directory)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(directory);
    // The system lists names in no fixed order; sorting gives the same archive order on every
    // disk.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        std::string child = relative.empty() ? name : relative + "/" + name;
        std::string full = joinPath(root, child);
        struct stat status {};
        // The link itself is examined, not what it points to. Following links could lead out of
        // the folder or round in a circle.
        lstat(full.c_str(), &status);
        if (S_ISDIR(status.st_mode)) {
            // The folder is added before its content, and the closing slash is what makes writeZip
            // treat it as a folder.
            entries.push_back({ prefix + child + "/", "", 0755, std::nullopt });
            collect(root, child, prefix, entries);
        } else if (S_ISLNK(status.st_mode)) {
            char target[4096];
            // The target comes back without a closing null, so the string is built from the
            // length. A failure gives -1 and ends as an empty target.
            ssize_t length = readlink(full.c_str(), target, sizeof(target));
            entries.push_back({ prefix + child, "", 0777, std::string(target, length > 0 ? static_cast<size_t>(length) : 0) });
        } else {
            // The mask keeps the nine permission bits and drops the file type that lies in the
            // same number.
            entries.push_back({ prefix + child, readFile(full).value_or(""), static_cast<unsigned>(status.st_mode & 0777), std::nullopt });
        }
    }
}

}

// The prefix is joined as it stands, so one that names a folder must bring its own closing slash.
void zipFolder(const std::string& folder, const std::string& prefix, const std::string& path)
{
    std::vector<UpdateZipEntry> entries;
    collect(folder, "", prefix, entries);
    writeZip(path, entries);
}

// Notifications on a private bus

namespace {

// Never deleted: the bus has to serve until the program ends.
PrivateBus* privateBus = nullptr;

// GDBus checks the arguments of a call against this description before passing it on, so
// methodCall can unpack them without checking their types.
const char* serviceDescription = "<node><interface name='org.gtk.Notifications'>"
                                 "<method name='AddNotification'><arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='a{sv}' direction='in'/></method>"
                                 "<method name='RemoveNotification'><arg type='s' direction='in'/><arg type='s' direction='in'/></method>"
                                 "</interface></node>";

}

// The first call brings up the bus and the service. The object is never deleted, because the bus
// registration keeps a pointer to it.
NotificationService& NotificationService::shared()
{
    static auto* service = new NotificationService();
    return *service;
}

// Called from the main loop for each message to the service. An added notification is recorded; a
// removal is answered and leaves the record as it is.
void NotificationService::methodCall(void*, const char*, const char*, const char*, const char* method, void* rawParameters, void* rawInvocation, void* data)
{
    auto* self = static_cast<NotificationService*>(data);
    auto* parameters = static_cast<GVariant*>(rawParameters);
    auto* invocation = static_cast<GDBusMethodInvocation*>(rawInvocation);
    if (g_strcmp0(method, "AddNotification") == 0) {
        const char* application = nullptr;
        const char* id = nullptr;
        GVariant* content = nullptr;
        // The two strings are borrowed from parameters, while content is a reference of its own
        // that must be released. The texts are copied into posted before that.
        g_variant_get(parameters, "(&s&s@a{sv})", &application, &id, &content);
        Posted posted { application, id, "", "" };
        const char* text = nullptr;
        // A notification may come without a title or body, and the empty text then stays. The
        // release without notes relies on this.
        if (g_variant_lookup(content, "title", "&s", &text))
            posted.title = text;
        if (g_variant_lookup(content, "body", "&s", &text))
            posted.body = text;
        g_variant_unref(content);
        self->m_posted.push_back(posted);
    }
    // Every call gets an answer, even one that is not recorded, or its sender would wait until the
    // timeout.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

void NotificationService::settle()
{
    // The bus keeps a sender's messages in order: once a ping of the
    // service comes back over the application's connection, every earlier
    // notification has reached the service and waits on the main loop.
    GDBusConnection* application = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // GDBus answers the ping from its own thread. The main loop is not needed for it, so this
    // blocking call can reach a service that lives in the same process.
    GVariant* reply = g_dbus_connection_call_sync(application, "org.gtk.Notifications", "/org/gtk/Notifications", "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply)
        g_variant_unref(reply);
    g_object_unref(application);
    // The iterations do not block: they run what is ready, including the waiting notifications,
    // and stop when nothing is left.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// The order matters: the bus, its address, the service object, the name, and last the application
// that posts to it. The object is registered before the name is taken, so that no caller can find
// the name with nothing behind it.
NotificationService::NotificationService()
{
    // The bus of this test program alone; its address replaces the
    // session's for everything the program does from now on.
    privateBus = new PrivateBus();
    // GLib shares one session connection within the process, so the address has to be in place
    // before anything asks for it.
    g_setenv("DBUS_SESSION_BUS_ADDRESS", privateBus->address().c_str(), TRUE);
    GDBusConnection* connection = privateBus->connect();
    if (!connection)
        throw std::runtime_error("the private bus took no connection");
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(serviceDescription, nullptr);
    static const GDBusInterfaceVTable table { reinterpret_cast<GDBusInterfaceMethodCallFunc>(&NotificationService::methodCall), nullptr, nullptr, {} };
    g_dbus_connection_register_object(connection, "/org/gtk/Notifications", node->interfaces[0], &table, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    bool owned = false;
    g_bus_own_name_on_connection(connection, "org.gtk.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const char*, gpointer flag) { *static_cast<bool*>(flag) = true; }, nullptr, &owned, nullptr);
    // The name is granted through a callback on the main loop, so the loop must run while waiting.
    if (!runUntil([&] { return owned; }, 10))
        throw std::runtime_error("the notification service could not own its name");

    // The program's application, registered on that bus, posts through it.
    Gio::init();
    // Kept for the whole run, like the program's own.
    static auto* application = new Glib::RefPtr<Gio::Application>(Gio::Application::create("studio.quilm.VantrelUpdateTests"));
    (*application)->register_application();
}

namespace {

// The private bus comes up before any test speaks to a session bus.
class PrivateBusEnvironment : public testing::Environment {
public:
    // GLib remembers the home and data folders once asked, so HOME is replaced here, before any
    // test can ask for them.
    void SetUp() override
    {
        // A home of the test run's own: the Trash of the install tests is
        // the one under its data folder, on the temporary folder's disk.
        setenv("HOME", ensureDirectory(joinPath(testHome(), "home")).c_str(), 1);
        NotificationService::shared();
    }
};
// GoogleTest must know the environment before the tests start. Setting up this global registers it
// before main, and GoogleTest then owns the object.
[[maybe_unused]] testing::Environment* const privateBusEnvironment = testing::AddGlobalTestEnvironment(new PrivateBusEnvironment);

}

// The world

namespace {

// An install unit at version 1.0, made once and copied for each world.
const std::string& installedUnit()
{
    // The empty archive path skips the zip; only the unit folder is wanted. Version 1.0 and build
    // 1 are the values the install tests expect of the running program.
    static const std::string unit = [] {
        std::string folder = joinPath(testHome(), "installed-1.0");
        ArchiveRequest request;
        request.version = "1.0";
        request.build = "1";
        static SigningKey key = SigningKey::make(testHome(), "installed");
        makeUpdateArchive(request, key, "", folder);
        return joinPath(folder, "Vantrel");
    }();
    return unit;
}

const SigningKey& releaseKey()
{
    // Shared by all worlds, since making a key means running the script twice.
    static const SigningKey key = SigningKey::make(testHome(), "release");
    return key;
}

}

// Gives the number of a process that has already ended.
int endedProcess()
{
    pid_t finished = 0;
    char* argv[] = { const_cast<char*>("/bin/true"), nullptr };
    // The wait is needed: until it is collected, an ended child still holds its number and would
    // look alive.
    if (posix_spawn(&finished, "/bin/true", nullptr, nullptr, argv, environ) == 0)
        waitpid(finished, nullptr, 0);
    return static_cast<int>(finished);
}

// Each world starts with no recorded notification, with preferences of its own and with a clock
// that moves only when a test changes time.
UpdateWorld::UpdateWorld()
    : server(TestAuthority::shared().serverCertificate())
    , key(releaseKey())
{
    NotificationService::shared().clear();
    defaults = std::make_unique<Defaults>(folder.file("preferences.json"));
    settings = std::make_unique<SettingsStore>(*defaults, appearance);
    applications = ensureDirectory(folder.file("Applications"));
    bundle = joinPath(applications, "Vantrel");
    // The copy keeps modes and links, and it belongs to this world alone, so a test may replace or
    // damage it without touching the shared unit.
    runProgram({ "cp", "-a", installedUnit(), bundle });
    time = dateFromSecondsSince1970(1'800'000'000);
    // Quitting is replaced by counting, since a real quit would end the test program.
    AppLifecycle::setQuitHandler([this] { ++quits; });
}

UpdateWorld::~UpdateWorld()
{
    // The handler holds a pointer to this world and must go before it does.
    AppLifecycle::setQuitHandler({});
    // The preferences reach the disk before their folder goes.
    settings.reset();
    // The settings were built on these preferences and are released first. Draining the disk queue
    // afterwards lets pending writes finish while the folder still exists.
    defaults.reset();
    SerialQueue::disk().drain();
}

UpdateFeedConfig UpdateWorld::feed() const
{
    UpdateFeedConfig config;
    // The server's port is known only at run time, so the hosts carry it, as in localhost:40123
    // for port 40123. The official host is listed without it.
    std::string host = "localhost:" + std::to_string(server.port());
    config.rawHost = host;
    config.apiHost = host;
    config.repositories = { "quilm-test/vantrel", "quilm-test/vantrel-old" };
    config.officialHosts = { "localhost" };
    config.publicKey = key.publicKey;
    config.trustedCertificates = TestAuthority::shared().database();
    return config;
}

// Makes an updater as a program start would. Without a given install the unit is read from the
// disk at each call, so after an install the next updater runs the new version. The updater keeps
// pointers into this world through its callbacks and must not outlive it.
std::unique_ptr<Updater> UpdateWorld::makeUpdater(std::optional<RunningInstall> install)
{
    if (!install)
        install = RunningInstall::forBundle(bundle);
    if (!install)
        throw std::runtime_error("no install unit at " + bundle);
    // A process that has ended already: the relaunched program need not wait.
    int finished = endedProcess();
    return std::make_unique<Updater>(Updater::Dependencies {
        .defaults = *defaults,
        .settings = *settings,
        .feed = feed(),
        .install = *install,
        .clock = [this] { return time; },
        .applicationIsActive = [this] { return windowActive; },
        .scheduleSessionSave = [this] { ++scheduledSessionSaves; },
        .relaunchAfterProcess = finished,
    });
}

// Publishes the release where a check looks for it: for quilm-test/vantrel the path is
// /quilm-test/vantrel/main/update.json.
void UpdateWorld::serveManifest(const UpdateInfo& info, const std::string& repository)
{
    server.route("/" + repository + "/main/update.json", HttpTestServer::Reply::json(200, info.encode().dump()));
}

// Builds an archive signed with the key the feed announces, serves it at path and returns the
// matching record. Nothing is announced yet: the test passes the record to serveManifest or sets
// it on the updater.
UpdateInfo UpdateWorld::offerArchive(const ArchiveRequest& request, const std::string& path)
{
    std::string archive = folder.file("archive-" + Uuid::random().text() + ".zip");
    std::string digest = makeUpdateArchive(request, key, archive);
    HttpTestServer::Reply reply;
    reply.headers = { { "Content-Type", "application/zip" } };
    reply.body = readFile(archive).value_or("");
    server.route(path, reply);
    UpdateInfo info;
    info.version = request.version;
    info.url = *Url::parse(archiveURL(path));
    info.sha256 = digest;
    info.title = "Vantrel " + request.version;
    return info;
}

UpdateInfo UpdateWorld::offerArchive(const std::string& version)
{
    ArchiveRequest request;
    request.version = version;
    return offerArchive(request);
}

// Lists the folders an update works in, which lie beside the unit. An empty list after an install
// means that they were removed.
std::vector<std::string> UpdateWorld::workingFolders() const
{
    std::vector<std::string> found;
    if (DIR* directory = opendir(applications.c_str())) {
        while (dirent* entry = readdir(directory)) {
            std::string name = entry->d_name;
            if (name.starts_with("QuilmUpdate-"))
                found.push_back(joinPath(applications, name));
        }
        closedir(directory);
    }
    return found;
}

// A missing unit or one without a version gives an empty text, so a comparison with the expected
// version fails with a message instead of stopping the program.
std::string UpdateWorld::unitVersion(const std::string& path)
{
    auto info = BundleInfo::read(path);
    return info && info->version ? *info->version : "";
}

}
