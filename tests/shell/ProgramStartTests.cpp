// The real program started as a person starts it, on fresh folders, with
// addresses on its command line served from 127.0.0.1: every address gets
// its tab and its page, and the start-up trace names each step.
#include "HttpTestServer.h"
#include "RealInput.h"
#include "TestSupport.h"

#include "platform/FileSystem.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include <glib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel::test {
namespace {

// Pages "/page/N" titled "Page N" that report their load to "/loaded/N".
class PageServer {
public:
    PageServer()
    {
        m_server = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(m_server, nullptr, &PageServer::handle, this, nullptr);
        GError* error = nullptr;
        soup_server_listen_local(m_server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
        if (error)
            ADD_FAILURE() << error->message;
        g_clear_error(&error);
        GSList* uris = soup_server_get_uris(m_server);
        m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    ~PageServer() { g_object_unref(m_server); }

    std::string address(int number) const { return "http://127.0.0.1:" + std::to_string(m_port) + "/page/" + std::to_string(number); }
    const std::set<int>& loaded() const { return m_loaded; }

private:
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data)
    {
        auto* self = static_cast<PageServer*>(data);
        std::string route = path;
        if (route.rfind("/loaded/", 0) == 0) {
            self->m_loaded.insert(std::atoi(route.c_str() + 8));
            soup_server_message_set_status(message, 204, nullptr);
            return;
        }
        if (route.rfind("/page/", 0) != 0) {
            soup_server_message_set_status(message, 404, nullptr);
            return;
        }
        std::string number = route.substr(6);
        std::string body = "<!doctype html><meta charset=utf-8><title>Page " + number + "</title><h1>Page " + number
            + "</h1><script>addEventListener('load', () => fetch('/loaded/" + number + "'))</script>";
        soup_server_message_set_status(message, 200, nullptr);
        soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, body.data(), body.size());
    }

    SoupServer* m_server { nullptr };
    int m_port { 0 };
    std::set<int> m_loaded;
};

// The XDG folders of one person's runs, onboarded.
class Home {
public:
    explicit Home(const std::string& preferences = R"({"hasOnboardedV3": true, "termsAcceptedV1": true})")
    {
        for (const char* name : { "config", "data", "cache" })
            ensureDirectory(m_folder.file(name));
        ensureDirectory(m_folder.file("config/Vantrel"));
        std::ofstream(m_folder.file("config/Vantrel/preferences.json")) << preferences;
    }
    std::string file(const std::string& name) const { return m_folder.file(name); }

private:
    TemporaryFolder m_folder;
};

// The program on its own XDG folders (a home of its own unless given one),
// its standard error kept.
class Program {
public:
    Program(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment = {}, const Home* home = nullptr)
        : m_home(home ? *home : m_ownHome.emplace())
    {

        gchar** environment = g_get_environ();
        environment = g_environ_setenv(environment, "XDG_CONFIG_HOME", m_home.file("config").c_str(), TRUE);
        environment = g_environ_setenv(environment, "XDG_DATA_HOME", m_home.file("data").c_str(), TRUE);
        environment = g_environ_setenv(environment, "XDG_CACHE_HOME", m_home.file("cache").c_str(), TRUE);
        for (const auto& line : extraEnvironment) {
            auto equals = line.find('=');
            environment = g_environ_setenv(environment, line.substr(0, equals).c_str(), line.substr(equals + 1).c_str(), TRUE);
        }

        std::vector<char*> argv { const_cast<char*>(VANTREL_PROGRAM) };
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        GError* error = nullptr;
        int errorPipe = -1;
        m_started = g_spawn_async_with_pipes(nullptr, argv.data(), environment, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &m_pid, nullptr, nullptr, &errorPipe, &error);
        g_strfreev(environment);
        if (!m_started) {
            ADD_FAILURE() << error->message;
            g_clear_error(&error);
            return;
        }
        m_errors = g_io_channel_unix_new(errorPipe);
        g_io_channel_set_close_on_unref(m_errors, TRUE);
        g_io_channel_set_flags(m_errors, G_IO_FLAG_NONBLOCK, nullptr);
        m_errorWatch = g_io_add_watch(m_errors, GIOCondition(G_IO_IN | G_IO_HUP), &Program::readErrors, this);
        g_child_watch_add(m_pid, [](GPid, gint status, gpointer data) {
            auto* self = static_cast<Program*>(data);
            self->m_exited = true;
            self->m_status = status;
        }, this);
    }

    ~Program()
    {
        if (m_started && !m_exited) {
            kill(m_pid, SIGKILL);
            EXPECT_TRUE(runUntil([this] { return m_exited; }, 10)) << "the killed program was never reaped";
        }
        if (m_errorWatch)
            g_source_remove(m_errorWatch);
        if (m_errors)
            g_io_channel_unref(m_errors);
    }

    bool started() const { return m_started; }

    // Asks the program to quit as the desktop does, and waits for it.
    [[nodiscard]] bool quit()
    {
        kill(m_pid, SIGTERM);
        return runUntil([this] { return m_exited; }, 30);
    }

    nlohmann::json readData(const std::string& name) const
    {
        std::ifstream file(m_home.file("data/Vantrel/" + name));
        std::stringstream text;
        text << file.rdbuf();
        return nlohmann::json::parse(text.str(), nullptr, false);
    }

    const std::string& errors() const { return m_errorText; }
    GPid pid() const { return m_pid; }
    bool exited() const { return m_exited; }
    // Sends SIGTERM; the program's end is then waited for with exited().
    void terminate() { kill(m_pid, SIGTERM); }

private:
    static gboolean readErrors(GIOChannel* channel, GIOCondition, gpointer data)
    {
        auto* self = static_cast<Program*>(data);
        char buffer[4096];
        gsize read = 0;
        GIOStatus status;
        while ((status = g_io_channel_read_chars(channel, buffer, sizeof buffer, &read, nullptr)) == G_IO_STATUS_NORMAL && read > 0)
            self->m_errorText.append(buffer, read);
        if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
            self->m_errorWatch = 0;
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
    }

    std::optional<Home> m_ownHome;
    const Home& m_home;
    GPid m_pid {};
    bool m_started { false };
    bool m_exited { false };
    int m_status { 0 };
    GIOChannel* m_errors { nullptr };
    guint m_errorWatch { 0 };
    std::string m_errorText;
};

TEST(ProgramStart, everyAddressOnTheCommandLineOpensItsTabAndItsPage)
{
    PageServer server;
    constexpr int count = 20;
    std::vector<std::string> addresses;
    for (int number = 1; number <= count; ++number)
        addresses.push_back(server.address(number));
    Program program(addresses);
    ASSERT_TRUE(program.started());
    // Twenty web processes start at once on a shared machine: generous.
    bool allLoaded = runUntil([&] { return server.loaded().size() == count; }, 240);
    EXPECT_TRUE(allLoaded) << server.loaded().size() << " of " << count << " pages loaded";
    // Let the last titles and visits reach the stores before quitting.
    runFor(1.0);
    ASSERT_TRUE(program.quit());

    // Every address is a tab with its page's title, the last one first …
    auto spaces = program.readData("workspaces.json");
    ASSERT_TRUE(spaces.is_array() && !spaces.empty());
    std::vector<std::string> titled;
    for (const auto& tab : spaces[0]["tabs"]) {
        std::string url = tab.value("url", "");
        if (url.find("/page/") != std::string::npos)
            titled.push_back(tab.value("title", "") + " " + url);
    }
    ASSERT_EQ(titled.size(), static_cast<size_t>(count));
    for (int index = 0; index < count; ++index)
        EXPECT_EQ(titled[static_cast<size_t>(index)], "Page " + std::to_string(count - index) + " " + server.address(count - index));

    // … and every page was visited.
    auto history = program.readData("history.json");
    ASSERT_TRUE(history.is_array());
    std::set<std::string> visited;
    for (const auto& entry : history)
        visited.insert(entry.value("url", ""));
    for (const auto& address : addresses)
        EXPECT_TRUE(visited.contains(address)) << address;
}

TEST(ProgramStart, theStartUpTraceNamesEachStepUpToTheFirstPageLoad)
{
    PageServer server;
    Program program({ server.address(1) }, { "VANTREL_STARTUP_TRACE=1" });
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(runUntil([&] { return server.loaded().contains(1); }, 120));
    ASSERT_TRUE(runUntil([&] { return program.errors().find("first page loaded") != std::string::npos; }, 30)) << program.errors();
    ASSERT_TRUE(program.quit());

    // "vantrel-startup <milliseconds> <step>", in the order of the start.
    std::vector<std::pair<double, std::string>> steps;
    std::istringstream lines(program.errors());
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("vantrel-startup ", 0) != 0)
            continue;
        std::istringstream fields(line.substr(16));
        double milliseconds = -1;
        std::string step;
        fields >> milliseconds;
        std::getline(fields >> std::ws, step);
        steps.emplace_back(milliseconds, step);
    }
    auto position = [&](const std::string& step) {
        for (size_t index = 0; index < steps.size(); ++index) {
            if (steps[index].second == step)
                return static_cast<int>(index);
        }
        return -1;
    };
    const char* order[] = { "main", "toolkit started", "browser state restored", "first web view created", "window built",
        "window realized", "first frame drawn", "first page loaded" };
    int previous = -1;
    for (const char* step : order) {
        int at = position(step);
        EXPECT_GT(at, previous) << step << " in\n" << program.errors();
        previous = std::max(previous, at);
    }
    for (size_t index = 1; index < steps.size(); ++index)
        EXPECT_GE(steps[index].first, steps[index - 1].first);
    EXPECT_GE(steps.front().first, 0);
    // The renderer is decided before the toolkit starts.
    EXPECT_NE(program.errors().find("renderer"), std::string::npos);
    EXPECT_LT(program.errors().find("renderer"), program.errors().find("toolkit started"));
}

TEST(ProgramStart, withoutTheTraceVariableNothingIsTraced)
{
    PageServer server;
    Program program({ server.address(1) });
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(runUntil([&] { return server.loaded().contains(1); }, 120));
    ASSERT_TRUE(program.quit());
    EXPECT_EQ(program.errors().find("vantrel-startup"), std::string::npos);
}

// Started with the address of a page whose field has the keyboard from the
// start, the program takes what is typed at once into that field: the page
// shown has the keyboard, as in every browser.
TEST(ProgramStart, whatIsTypedAtOnceReachesTheAutofocusedFieldOfThePageOnTheCommandLine)
{
    HttpTestServer server;
    server.route("/champ", HttpTestServer::Reply::html(200, R"(<!doctype html><meta charset=utf-8><title>Champ</title>
<input id="champ" autofocus>
<script>
const field = document.getElementById('champ');
field.addEventListener('input', () => fetch('/typed?' + encodeURIComponent(field.value)));
addEventListener('load', () => fetch('/loaded'));
</script>)"));
    server.route("/loaded", HttpTestServer::Reply::text(204, ""));
    server.route("/typed", HttpTestServer::Reply::text(204, ""));
    Program program({ server.url("/champ") });
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(runUntil([&] { return !server.requestsTo("/loaded").empty(); }, 120)) << program.errors();

    // The keyboard given to the program's window as a person gives it: the
    // test's X server, without a window manager, gives it to the window
    // under the pointer.
    std::string window;
    ASSERT_TRUE(runUntil([&] { return runXdotool({ "search", "--onlyvisible", "--pid", std::to_string(program.pid()) }, &window) && !window.empty(); }, 30));
    window = window.substr(0, window.find('\n'));
    ASSERT_TRUE(runXdotool({ "mousemove", "--window", window, "4", "4" }));
    std::string focused;
    ASSERT_TRUE(runUntil([&] { return runXdotool({ "getwindowfocus" }, &focused) && focused == window; }, 10)) << "the window never took the keyboard";
    ASSERT_TRUE(runXdotool({ "type", "--delay", "15", "--", "abc" }));
    EXPECT_TRUE(runUntil([&] {
        auto typed = server.requestsTo("/typed");
        return !typed.empty() && typed.back().query == "abc";
    }, 20)) << server.requestsTo("/typed").size() << " keys reached the field";
}

// A page whose images and fetch go to "/tracker.gif" (which a list blocks),
// and which reports its load to "/loaded" once they were tried.
constexpr const char* trackedPage = R"(<!doctype html><meta charset=utf-8><title>Suivie</title>
<img src="/tracker.gif?image=1"><img src="/tracker.gif?image=2">
<script>
addEventListener('load', async () => {
    await fetch('/tracker.gif?fetch=1').catch(() => {});
    fetch('/loaded' + location.search);
});
</script>)";

// The tracked page, its tracker and its beacon.
void routeTrackedPage(HttpTestServer& server)
{
    server.route("/page", HttpTestServer::Reply::html(200, trackedPage));
    server.route("/tracker.gif", HttpTestServer::Reply::text(200, "GIF"));
    server.route("/loaded", HttpTestServer::Reply::text(204, ""));
}

// A blocker installed from a developer's folder, whose one list stops every
// load of "/tracker.gif".
void installBlocker(const Home& home)
{
    std::string folder = home.file("data/Vantrel/Extensions/local-bloqueur-essai");
    ensureDirectory(folder);
    std::ofstream(folder + "/manifest.json") << R"({"manifest_version": 3, "name": "Bloqueur d'essai", "version": "1.0",
        "permissions": ["declarativeNetRequest"],
        "declarative_net_request": {"rule_resources": [{"id": "principal", "enabled": true, "path": "rules.json"}]}})";
    std::ofstream(folder + "/rules.json") << R"([{"id": 1, "priority": 1, "action": {"type": "block"},
        "condition": {"urlFilter": "/tracker.gif", "resourceTypes": ["image", "xmlhttprequest", "script"]}}])";
    nlohmann::json record = { { "id", "local-bloqueur-essai" }, { "name", "Bloqueur d'essai" }, { "enabled", true }, { "folder", folder } };
    std::ofstream(home.file("data/Vantrel/extensions.json")) << nlohmann::json::array({ record }).dump();
}

TEST(ProgramStart, theStoredListsOfABlockerStopTrackersFromTheFirstRequestHoweverSlowTheStore)
{
    HttpTestServer server;
    routeTrackedPage(server);
    Home home;
    installBlocker(home);
    // The first start compiles the blocker's list into WebKit's store.
    {
        Program program({}, {}, &home);
        ASSERT_TRUE(program.started());
        std::string index = home.file("data/Vantrel/ExtensionData/local-bloqueur-essai/net-rule-lists.json");
        ASSERT_TRUE(runUntil([&] { return g_file_test(index.c_str(), G_FILE_TEST_EXISTS); }, 120)) << program.errors();
        ASSERT_TRUE(program.quit());
    }
    // Each later start takes it from the store, slowed as a busy machine
    // slows it: the page waits for it, and no tracker load gets out.
    for (const char* delay : { "0.2", "1", "5" }) {
        SCOPED_TRACE(delay);
        std::string run = std::string("?store-delay=") + delay;
        Program program({ server.url("/page" + run) }, { std::string("VANTREL_RULE_LOAD_DELAY=") + delay }, &home);
        ASSERT_TRUE(program.started());
        EXPECT_TRUE(runUntil([&] {
            auto beacons = server.requestsTo("/loaded");
            return std::any_of(beacons.begin(), beacons.end(), [&](const auto& request) { return "?" + request.query == run; });
        }, 120)) << program.errors();
        EXPECT_EQ(server.requestsTo("/tracker.gif").size(), 0u) << program.errors();
        EXPECT_EQ(program.errors().find("stopped waiting"), std::string::npos) << program.errors();
        ASSERT_TRUE(program.quit());
    }
}

// An extension whose service worker adds a webRequest listener as its
// script runs, and tells the test server of every request it hears.
void installRequestListener(const Home& home, const HttpTestServer& server)
{
    std::string folder = home.file("data/Vantrel/Extensions/local-ecouteur-essai");
    ensureDirectory(folder);
    std::ofstream(folder + "/manifest.json") << R"({"manifest_version": 3, "name": "Écouteur d'essai", "version": "1.0",
        "permissions": ["webRequest"], "host_permissions": ["<all_urls>"], "background": {"service_worker": "worker.js"}})";
    std::ofstream(folder + "/worker.js") << "const heard = " << nlohmann::json(server.url("/heard")).dump() << R"(;
chrome.webRequest.onBeforeRequest.addListener((details) => {
    if (!details.url.includes('/heard'))
        fetch(heard + '?' + encodeURIComponent(details.type + ' ' + details.url), { mode: 'no-cors' });
}, { urls: ['<all_urls>'] });
)";
    nlohmann::json record = { { "id", "local-ecouteur-essai" }, { "name", "Écouteur d'essai" }, { "enabled", true }, { "folder", folder } };
    std::ofstream(home.file("data/Vantrel/extensions.json")) << nlohmann::json::array({ record }).dump();
}

TEST(ProgramStart, aWebRequestListenerOfAWorkerSlowToStartHearsTheStartTabsPageAndImage)
{
    HttpTestServer server;
    server.route("/start", HttpTestServer::Reply::html(200, R"(<!doctype html><meta charset=utf-8><title>Départ</title>
<img src="/picture.gif"><script>addEventListener('load', () => fetch('/loaded'))</script>)"));
    server.route("/picture.gif", HttpTestServer::Reply::text(200, "GIF89a"));
    server.route("/loaded", HttpTestServer::Reply::text(204, ""));
    server.route("/heard", HttpTestServer::Reply::text(204, ""));
    Home home;
    installRequestListener(home, server);
    // The worker comes up seconds after the start tab has loaded, as on a
    // busy machine: what the tab asked for meanwhile still reaches it.
    Program program({ server.url("/start") }, { "VANTREL_BACKGROUND_START_DELAY=2" }, &home);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(runUntil([&] { return !server.requestsTo("/loaded").empty(); }, 120)) << program.errors();
    auto heard = [&] {
        std::set<std::string> seen;
        for (const auto& request : server.requestsTo("/heard")) {
            char* text = g_uri_unescape_string(request.query.c_str(), nullptr);
            seen.insert(text ? text : "");
            g_free(text);
        }
        return seen;
    };
    std::set<std::string> expected = { "main_frame " + server.url("/start"), "image " + server.url("/picture.gif") };
    EXPECT_TRUE(runUntil([&] {
        auto seen = heard();
        return std::includes(seen.begin(), seen.end(), expected.begin(), expected.end());
    }, 60)) << testing::PrintToString(heard()) << "\n" << program.errors();
    ASSERT_TRUE(program.quit());
}

TEST(ProgramStart, theShieldsListStopsATrackerScriptFromTheFirstRequestOfAFirstStart)
{
    // Every load goes through the test server acting as a proxy, so that the
    // tracker keeps its real host name.
    HttpTestServer server;
    server.route("/", HttpTestServer::Reply::html(200, R"(<!doctype html><meta charset=utf-8><title>Nouvelles</title>
<script src="http://www.google-analytics.com/analytics.js"></script>
<script>addEventListener('load', () => fetch('/loaded'))</script>)"));
    server.route("/analytics.js", HttpTestServer::Reply::text(200, "window.tracked = true;"));
    server.route("/loaded", HttpTestServer::Reply::text(204, ""));
    Home home(R"({"hasOnboardedV3": true, "termsAcceptedV1": true, "httpsUpgrade": false})");
    std::string proxy = server.url();
    Program program({ "http://news.test/" }, { "http_proxy=" + proxy, "HTTP_PROXY=" + proxy, "no_proxy=", "VANTREL_RULE_LOAD_DELAY=1" }, &home);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(runUntil([&] { return !server.requestsTo("/loaded").empty(); }, 120)) << program.errors();
    EXPECT_EQ(server.requestsTo("/analytics.js").size(), 0u) << program.errors();
    ASSERT_TRUE(program.quit());
}



// The fields of /proc/<path>/stat after the command's name.
std::vector<std::string> statFields(const std::string& path)
{
    std::ifstream file("/proc/" + path + "/stat");
    std::string line;
    std::getline(file, line);
    auto close = line.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos)
        return fields;
    std::istringstream rest(line.substr(close + 2));
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}

std::string commandOf(const std::string& path)
{
    std::ifstream file("/proc/" + path + "/comm");
    std::string name;
    std::getline(file, name);
    return name;
}

// The rule list helpers the program started, running now.
std::vector<pid_t> ruleListHelpersOf(pid_t program)
{
    std::vector<pid_t> helpers;
    GDir* folder = g_dir_open("/proc", 0, nullptr);
    if (!folder)
        return helpers;
    while (const char* name = g_dir_read_name(folder)) {
        if (!g_ascii_isdigit(name[0]))
            continue;
        auto fields = statFields(name);
        // Field 4 of the file (the parent) is the second after the name.
        if (fields.size() > 1 && std::atoi(fields[1].c_str()) == program && commandOf(name) == "vantrel-rule-li")
            helpers.push_back(std::atoi(name));
    }
    g_dir_close(folder);
    return helpers;
}

// The processor seconds the program's rule worker has used; none before it
// started.
std::optional<double> ruleWorkerSeconds(pid_t program)
{
    std::string tasks = "/proc/" + std::to_string(program) + "/task";
    GDir* folder = g_dir_open(tasks.c_str(), 0, nullptr);
    if (!folder)
        return std::nullopt;
    std::optional<double> seconds;
    while (const char* name = g_dir_read_name(folder)) {
        std::string task = std::to_string(program) + "/task/" + name;
        if (commandOf(task) != "vantrel-rules")
            continue;
        auto fields = statFields(task);
        // utime and stime, fields 14 and 15 of the file.
        if (fields.size() > 12)
            seconds = (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    g_dir_close(folder);
    return seconds;
}

bool processGone(pid_t pid)
{
    auto fields = statFields(std::to_string(pid));
    return fields.empty() || fields[0] == "Z";
}

// Every processor kept busy by plain loops at the ordinary priority, as
// other programs keep a machine busy, until the object goes: each loop is
// a child process that dies with it (and with the test, should it end
// first).
class BusyLoops {
public:
    explicit BusyLoops(long perProcessor = 4)
    {
        long processors = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
        for (long index = 0; index < processors * perProcessor; ++index) {
            pid_t child = fork();
            if (child == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                for (;;)
                    asm volatile("");
            }
            if (child > 0)
                m_loops.push_back(child);
        }
    }
    ~BusyLoops()
    {
        for (pid_t loop : m_loops)
            kill(loop, SIGKILL);
        for (pid_t loop : m_loops)
            waitpid(loop, nullptr, 0);
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

    size_t count() const { return m_loops.size(); }

private:
    std::vector<pid_t> m_loops;
};

enum class Machine { calm, busy };

// Milliseconds since `program` started, on the clock of its trace.
double millisecondsSinceStart(pid_t program)
{
    auto fields = statFields(std::to_string(program));
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    if (fields.size() < 20)
        return -1;
    double started = std::atof(fields[19].c_str()) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return (static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 - started) * 1000.0;
}

// The threads of `program` still there, each with its state ("R" running or
// waiting for a processor, "S" asleep, "D" in the disk).
std::string threadsOf(pid_t program)
{
    std::string threads;
    std::string tasks = "/proc/" + std::to_string(program) + "/task";
    GDir* folder = g_dir_open(tasks.c_str(), 0, nullptr);
    if (!folder)
        return threads;
    while (const char* name = g_dir_read_name(folder)) {
        std::string task = std::to_string(program) + "/task/" + name;
        auto fields = statFields(task);
        threads += (threads.empty() ? "" : ", ") + commandOf(task) + " " + (fields.empty() ? "?" : fields[0]);
    }
    g_dir_close(folder);
    return threads;
}

// The traced steps of a quit as the program wrote them: from a little before
// the signal (on the trace's clock, milliseconds since the start), so that a
// main-loop turn that kept the signal waiting shows, to the end.
std::string quitSteps(const std::string& errors, double signalled)
{
    std::string steps;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("vantrel-startup", 0) != 0 && line.rfind("vantrel-stall", 0) != 0)
            continue;
        std::istringstream fields(line);
        std::string tag;
        double at = -1;
        fields >> tag >> at;
        if (!fields || at >= signalled - 500 || line.find("quit") != std::string::npos)
            steps += line + "\n";
    }
    return steps;
}

// Starts the program on a blocker of 200,000 rules never compiled, and
// sends it SIGTERM while the worker reads the rules, while it translates
// them, and while the helpers compile them: each time the program ends
// within 2 s, its helpers with it.
void expectAQuitAtEveryStageOfTheRulesEndsAtOnce(Machine machine)
{
    // Enough rules that reading and translating them take the worker a
    // while, and that their lists are compiled by helpers.
    constexpr int rules = 200000;
    TemporaryFolder extension;
    {
        std::ofstream(extension.file("manifest.json")) << R"({"manifest_version":3,"name":"Bloqueur","version":"1.0",)"
                                                       << R"("permissions":["declarativeNetRequest"],"declarative_net_request":{"rule_resources":[)"
                                                       << R"({"id":"regles","enabled":true,"path":"rules.json"}]}})";
        std::ofstream file(extension.file("rules.json"));
        file << "[";
        for (int id = 1; id <= rules; ++id) {
            file << (id > 1 ? ",\n" : "") << "{\"id\":" << id << ",\"action\":{\"type\":\"block\"},\"condition\":{\"urlFilter\":\"||t" << id
                 << ".pisteur.test^\",\"resourceTypes\":[\"script\",\"image\"]}}";
        }
        file << "]";
    }
    struct Moment {
        const char* name;
        // Whether the program stands at the moment to quit.
        std::function<bool(pid_t)> reached;
    };
    const Moment moments[] = {
        { "reading", [](pid_t program) { return ruleWorkerSeconds(program).has_value(); } },
        { "translating", [](pid_t program) { return ruleWorkerSeconds(program).value_or(0) >= 0.4 || !ruleListHelpersOf(program).empty(); } },
        { "compiling", [](pid_t program) { return !ruleListHelpersOf(program).empty(); } },
    };
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.name);
        // Kept busy from the start: the worker reading the rules runs
        // below the ordinary priority, and the loops take nearly all of
        // the machine from it.
        std::optional<BusyLoops> loops;
        if (machine == Machine::busy)
            loops.emplace();
        // Each start on fresh folders, nothing compiled before: the
        // blocker is installed and switched on, as an earlier run left it.
        Home home;
        ensureDirectory(home.file("data/Vantrel"));
        std::ofstream(home.file("data/Vantrel/extensions.json"))
            << nlohmann::json::array({ { { "id", "local-bloqueur" }, { "name", "Bloqueur" }, { "enabled", true }, { "folder", extension.path() } } }).dump();
        // Traced: a quit over its bound says which of its steps took the time.
        Program program({}, { "VANTREL_STARTUP_TRACE=1" }, &home);
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(runUntil([&] { return program.exited() || moment.reached(program.pid()); }, 120)) << "the program never got there";
        ASSERT_FALSE(program.exited()) << program.errors();
        auto helpers = ruleListHelpersOf(program.pid());
        auto asked = std::chrono::steady_clock::now();
        double signalled = millisecondsSinceStart(program.pid());
        program.terminate();
        // What was still there a second later says where a slow quit was.
        std::string lingering;
        ASSERT_TRUE(runUntil([&] {
            if (program.exited())
                return true;
            if (lingering.empty() && std::chrono::steady_clock::now() - asked >= std::chrono::seconds(1))
                lingering = threadsOf(program.pid());
            return false;
        }, 30)) << "SIGTERM did not end the program";
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        EXPECT_LT(seconds, 2.0) << "the quit waited for the rules" << (loops ? " (" + std::to_string(loops->count()) + " busy loops)" : std::string())
                                << "\nSIGTERM sent at " << signalled << " ms; threads left 1 s later: " << lingering << "\n"
                                << quitSteps(program.errors(), signalled);
        // The helpers it ran go with it (a killed one is collected by the
        // system's first process within moments).
        for (pid_t helper : helpers)
            EXPECT_TRUE(runUntil([&] { return processGone(helper); }, 5)) << "a compile helper outlived the program: " << helper;
        EXPECT_EQ(program.errors().find("CRITICAL"), std::string::npos) << program.errors();
    }
}

TEST(ProgramStart, quittingWhileABlockersRulesAreReadTranslatedOrCompiledEndsAtOnceAndLeavesNoHelper)
{
    expectAQuitAtEveryStageOfTheRulesEndsAtOnce(Machine::calm);
}

TEST(ProgramStart, quittingWhileABlockersRulesAreReadTranslatedOrCompiledEndsAtOnceOnAMachineKeptBusy)
{
    // Its busy loops take every core: beside other tests, it would measure
    // them too (the main loop's turns, and every thread that must be given a
    // processor to end, wait behind them).
    if (!std::getenv("VANTREL_TEST_ALONE"))
        GTEST_SKIP() << "runs in ctest's entry shell_tests_busy_quit, with no other test beside it";
#if defined(__SANITIZE_ADDRESS__)
    // The sanitized build runs every step several times slower: under four
    // busy loops a core, its 2 s would measure the instrumentation, not the
    // quit. The ordinary build holds the bound; the calm road runs here too.
    GTEST_SKIP() << "a time bound on the sanitized build under busy loops";
#endif
    expectAQuitAtEveryStageOfTheRulesEndsAtOnce(Machine::busy);
}

TEST(ProgramStart, aBlockersRulesReadForTheFirstTimeStopTrackersFromTheFirstRequestWhileItsListsCompile)
{
    HttpTestServer server;
    routeTrackedPage(server);
    // A first run compiles the shield's lists into WebKit's store.
    Home home;
    {
        Program program({ server.url("/page?bouclier") }, {}, &home);
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(runUntil([&] { return !server.requestsTo("/loaded").empty(); }, 120)) << program.errors();
        ASSERT_TRUE(program.quit());
    }
    // Then a blocker whose rules were never read (installed as that run
    // quit): its tracker rule comes first, then enough rules that its list
    // is compiled by a helper, the only one of the next run.
    installBlocker(home);
    {
        std::ofstream file(home.file("data/Vantrel/Extensions/local-bloqueur-essai/rules.json"));
        file << R"([{"id": 1, "priority": 1, "action": {"type": "block"},
        "condition": {"urlFilter": "/tracker.gif", "resourceTypes": ["image", "xmlhttprequest", "script"]}})";
        for (int id = 2; id <= 60000; ++id)
            file << ",\n{\"id\":" << id << R"(,"action":{"type":"block"},"condition":{"urlFilter":"||t)" << id << R"(.pisteur.test^","resourceTypes":["script"]}})";
        file << "]";
    }
    size_t trackersBefore = server.requestsTo("/tracker.gif").size();
    Program program({ server.url("/page?premier") }, {}, &home);
    ASSERT_TRUE(program.started());
    // Every compile helper is stopped as soon as it shows: the lists stay
    // out of effect for the whole visit.
    std::set<pid_t> stopped;
    auto stopHelpers = [&] {
        for (pid_t helper : ruleListHelpersOf(program.pid())) {
            if (!stopped.count(helper) && kill(helper, SIGSTOP) == 0)
                stopped.insert(helper);
        }
    };
    EXPECT_TRUE(runUntil([&] {
        stopHelpers();
        auto beacons = server.requestsTo("/loaded");
        return std::any_of(beacons.begin(), beacons.end(), [](const auto& request) { return request.query == "premier"; });
    }, 120)) << program.errors();
    stopHelpers();
    EXPECT_EQ(server.requestsTo("/tracker.gif").size(), trackersBefore) << program.errors();
    EXPECT_FALSE(g_file_test(home.file("data/Vantrel/ExtensionData/local-bloqueur-essai/net-rule-lists.json").c_str(), G_FILE_TEST_EXISTS))
        << "the lists were in effect before the page: the visit proves nothing";
    EXPECT_EQ(program.errors().find("stopped waiting"), std::string::npos) << program.errors();
    for (pid_t helper : stopped)
        kill(helper, SIGCONT);
    ASSERT_TRUE(program.quit());
}

}
}

namespace vantrel::test {
namespace {

// The hosts of four trackers that the published rules block on a third
// party's page, each with the path its probes ask for.
const std::pair<const char*, const char*> trackerHosts[] = {
    { "www.google-analytics.com", "/collect" },
    { "static.criteo.com", "/criteo.gif" },
    { "script.hotjar.com", "/hotjar.gif" },
    { "b.scorecardresearch.com", "/beacon.gif" },
};

// A news page of "news.test" that asks each tracker for an image every half
// second and counts its rounds at "/round", each request tagged with the
// page's query ("run=<query>&"), so that a start's probes are told from a
// late one of the start before; with an image whose address the
// blocker redirects and a probe the blocker's chrome.webRequest listener
// hears.
std::string probingPage()
{
    std::string trackers;
    for (const auto& [host, path] : trackerHosts)
        trackers += std::string(trackers.empty() ? "" : ",") + "'http://" + host + path + "'";
    return R"(<!doctype html><meta charset=utf-8><title>Nouvelles</title>
<h1>Nouvelles</h1>
<script>
const trackers = [)" + trackers + R"(];
const run = 'run=' + location.search.slice(1) + '&round=';
let round = 0;
function probe() {
    round += 1;
    for (const address of trackers)
        new Image().src = address + '?' + run + round;
    new Image().src = '/sonde.gif?' + run + round;
    new Image().src = 'http://cdn.news.test/ancienne.gif?' + run + round;
    fetch('/round?' + run + round).catch(() => {});
}
probe();
setInterval(probe, 500);
addEventListener('load', () => fetch('/loaded' + location.search));
</script>)";
}

std::string publishedRulesets()
{
    return VANTREL_REAL_RULESETS;
}

// A store blocker as a filter-list project publishes it: four rulesets of
// AdGuard's (251,299 rules; ./test.sh fetches them), beside a ruleset of its
// own with a redirect rule, and a background worker whose chrome.webRequest
// listener tells "/entendu" of the probes it hears.
void installPublishedBlocker(const Home& home)
{
    const std::string id = "local-bloqueur-publie";
    std::string folder = home.file("data/Vantrel/Extensions/" + id);
    ensureDirectory(folder);
    nlohmann::json resources = nlohmann::json::array();
    for (int number : { 1, 2, 3, 4 }) {
        std::string name = "ruleset_" + std::to_string(number) + ".json";
        std::string source = publishedRulesets() + "/ruleset_" + std::to_string(number) + "/" + name;
        GError* error = nullptr;
        GFile* from = g_file_new_for_path(source.c_str());
        GFile* to = g_file_new_for_path((folder + "/" + name).c_str());
        bool copied = g_file_copy(from, to, G_FILE_COPY_OVERWRITE, nullptr, nullptr, nullptr, &error);
        g_object_unref(from);
        g_object_unref(to);
        ASSERT_TRUE(copied) << "the published rulesets are missing (./test.sh fetches them): " << (error ? error->message : source);
        resources.push_back({ { "id", "ruleset_" + std::to_string(number) }, { "enabled", true }, { "path", name } });
    }
    resources.push_back({ { "id", "propres" }, { "enabled", true }, { "path", "propres.json" } });
    std::ofstream(folder + "/propres.json") << R"([{"id": 1, "priority": 10, "action": {"type": "redirect", "redirect": {"url": "http://news.test/nouvelle.gif"}},
        "condition": {"urlFilter": "||cdn.news.test/ancienne.gif", "resourceTypes": ["image"]}}])";
    std::ofstream(folder + "/background.js") << R"(chrome.webRequest.onBeforeRequest.addListener((details) => {
    if (details.url.includes('/sonde.gif') && !globalThis.told) {
        globalThis.told = true;
        fetch('http://news.test/entendu?' + encodeURIComponent(details.url)).catch(() => {});
    }
}, { urls: ['<all_urls>'] });
)";
    nlohmann::json manifest = {
        { "manifest_version", 3 }, { "name", "Bloqueur publié" }, { "version", "1.0" },
        { "permissions", { "declarativeNetRequest", "webRequest" } },
        { "host_permissions", { "<all_urls>" } },
        { "background", { { "service_worker", "background.js" } } },
        { "declarative_net_request", { { "rule_resources", resources } } },
    };
    std::ofstream(folder + "/manifest.json") << manifest.dump();
    nlohmann::json record = { { "id", id }, { "name", "Bloqueur publié" }, { "enabled", true }, { "folder", folder } };
    std::ofstream(home.file("data/Vantrel/extensions.json")) << nlohmann::json::array({ record }).dump();
}

// The web processes the program started, each as the list of files it maps.
std::vector<std::string> webProcessMaps(pid_t program)
{
    std::vector<std::string> maps;
    GDir* folder = g_dir_open("/proc", 0, nullptr);
    if (!folder)
        return maps;
    while (const char* name = g_dir_read_name(folder)) {
        if (!g_ascii_isdigit(name[0]) || commandOf(name) != "WebKitWebProces")
            continue;
        // Under the sandbox a web process is a child of bubblewrap, itself a
        // child of the program (or of a bubblewrap above it).
        bool ours = false;
        std::string at = name;
        for (int depth = 0; depth < 4 && !ours; ++depth) {
            auto fields = statFields(at);
            if (fields.size() < 2)
                break;
            ours = std::atoi(fields[1].c_str()) == program;
            at = fields[1];
        }
        if (!ours)
            continue;
        std::ifstream file(std::string("/proc/") + name + "/maps");
        std::stringstream text;
        text << file.rdbuf();
        maps.push_back(text.str());
    }
    g_dir_close(folder);
    return maps;
}

TEST(ProgramStart, aPublishedBlockersRulesStopTrackersFromTheFirstRequestOfABusyFirstStartUnderTheSandbox)
{
#if defined(__SANITIZE_ADDRESS__)
    // Five minutes in the ordinary build, most of them reading, translating
    // and compiling a quarter of a million rules: several times that under
    // the sanitizers, past the program's limit. The sanitized build checks
    // the same readers on the extension tests' rules.
    GTEST_SKIP() << "a published blocker's whole first start, too long for the sanitized build";
#endif
    HttpTestServer server;
    // Every load goes through the test server acting as a proxy, so that
    // the trackers keep their real host names.
    server.route("/page", HttpTestServer::Reply::html(200, probingPage()));
    for (const auto& [host, path] : trackerHosts)
        server.route(path, HttpTestServer::Reply::text(200, "GIF"));
    for (const char* path : { "/sonde.gif", "/nouvelle.gif", "/ancienne.gif" })
        server.route(path, HttpTestServer::Reply::text(200, "GIF"));
    for (const char* path : { "/round", "/loaded", "/entendu" })
        server.route(path, HttpTestServer::Reply::text(204, ""));
    // The program's own shield stays out of the way on the page's host.
    Home home(R"({"hasOnboardedV3": true, "termsAcceptedV1": true, "httpsUpgrade": false, "shieldOffHosts": ["news.test"]})");
    const std::vector<std::string> proxied { "http_proxy=" + server.url(), "HTTP_PROXY=" + server.url(), "no_proxy=" };
    // A first run compiles the shield's lists into WebKit's store, so that
    // the blocker's are the only ones the next start compiles.
    {
        Program program({ "http://news.test/page?bouclier" }, proxied, &home);
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(runUntil([&] { return !server.requestsTo("/loaded").empty(); }, 120)) << program.errors();
        ASSERT_TRUE(program.quit());
    }
    installPublishedBlocker(home);
    if (HasFatalFailure())
        return;
    auto counted = [&](const std::string& path, const std::string& query = "") {
        auto requests = server.requestsTo(path);
        return std::count_if(requests.begin(), requests.end(), [&](const auto& request) { return query.empty() || request.query.find(query) != std::string::npos; });
    };
    // The first run's page reached the trackers, and a probe it sent just
    // before its quit may land late: only the blocker's start's count.
    auto reached = [&](const std::string& path) { return counted(path, "run=premier&"); };
    std::set<pid_t> stopped;
    {
        // One loop for each processor: the machine of a person who compiles.
        std::optional<BusyLoops> busy;
        busy.emplace(1);
        Program program({ "http://news.test/page?premier" }, proxied, &home);
        ASSERT_TRUE(program.started());
        // Every compile helper is stopped as soon as it shows: the lists stay
        // out of effect while the page probes, and the rules' compact form
        // decides in the web processes.
        auto stopHelpers = [&] {
            for (pid_t helper : ruleListHelpersOf(program.pid())) {
                if (!stopped.count(helper) && kill(helper, SIGSTOP) == 0)
                    stopped.insert(helper);
            }
        };
        // Ten rounds of probes after the page's load.
        ASSERT_TRUE(runUntil([&] {
            stopHelpers();
            return counted("/loaded", "premier") > 0 && reached("/round") >= 10;
        }, 120)) << program.errors();
        stopHelpers();
        for (const auto& [host, path] : trackerHosts)
            EXPECT_EQ(reached(path), 0) << host << " was reached while the lists compiled\n" << program.errors();
        EXPECT_GT(counted("/sonde.gif"), 0);
        EXPECT_FALSE(g_file_test(home.file("data/Vantrel/ExtensionData/local-bloqueur-publie/net-rule-lists.json").c_str(), G_FILE_TEST_EXISTS))
            << "the lists were in effect before the probes: the visit proves nothing";
        EXPECT_EQ(program.errors().find("stopped waiting"), std::string::npos) << program.errors();
        // Every web process of the run has the program's module, and reads
        // the rules' form from the folder the sandbox shows it.
        auto maps = webProcessMaps(program.pid());
        EXPECT_FALSE(maps.empty()) << "no web process found";
        for (const auto& map : maps) {
            EXPECT_NE(map.find("libvantrel_web_process.so"), std::string::npos) << "a web process runs without the module";
            EXPECT_NE(map.find("net-rules-pending-"), std::string::npos) << "a web process has not mapped the rules' form";
        }
        // The listener and the redirect rule, which WebKit's lists cannot
        // carry, act from the same module while the lists are held back.
        EXPECT_TRUE(runUntil([&] { return counted("/entendu") > 0; }, 60)) << program.errors();
        EXPECT_TRUE(runUntil([&] {
            stopHelpers();
            return counted("/nouvelle.gif") > 0;
        }, 60)) << "the redirect rule does not act while the lists compile\n" << program.errors();
        // Once the lists are let go and in effect, the redirect rule stays.
        busy.reset();
        for (pid_t helper : stopped)
            kill(helper, SIGCONT);
        std::string index = home.file("data/Vantrel/ExtensionData/local-bloqueur-publie/net-rule-lists.json");
        ASSERT_TRUE(runUntil([&] { return g_file_test(index.c_str(), G_FILE_TEST_EXISTS); }, 150))
            << "the lists never took effect; helpers: " << ruleListHelpersOf(program.pid()).size() << "\n" << program.errors();
        long redirected = counted("/nouvelle.gif");
        EXPECT_TRUE(runUntil([&] { return counted("/nouvelle.gif") > redirected; }, 30))
            << "the redirect rule stopped with the lists in effect\n" << program.errors();
        for (const auto& [host, path] : trackerHosts)
            EXPECT_EQ(reached(path), 0) << host << " was reached\n" << program.errors();
        ASSERT_TRUE(program.quit());
    }
}

std::string wholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST(ProgramStart, aLinkInTheJournalsPlaceIsMovedAsideAndTheFileItLeadsToStaysAsItWas)
{
    PageServer server;
    Home home;
    // A file of the person's, elsewhere, that the journal's name leads to.
    TemporaryFolder elsewhere;
    std::string target = elsewhere.file("notes.txt");
    const std::string notes = "Mes notes, qui ne sont pas un journal de Vantrel.\n";
    std::ofstream(target) << notes;
    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    std::string folder = home.file("data/Vantrel");
    ensureDirectory(folder);
    std::string journal = folder + "/journal.log";
    ASSERT_EQ(symlink(target.c_str(), journal.c_str()), 0);

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        Program program({ server.address(start) }, {}, &home);
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(runUntil([&] { return server.loaded().contains(start); }, 120)) << program.errors();
        ASSERT_TRUE(program.quit());
    }

    // The file the link leads to keeps its bytes and its mode.
    EXPECT_EQ(wholeFile(target), notes);
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    // The link went aside as it was, and the journal is the program's own
    // file, with both starts and both quits.
    std::vector<std::string> aside;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        if (item.path().filename().string().starts_with("journal.log.corrupt-"))
            aside.push_back(item.path().string());
    }
    ASSERT_EQ(aside.size(), 1u);
    std::error_code error;
    EXPECT_EQ(std::filesystem::read_symlink(aside[0], error).string(), target);
    ASSERT_EQ(lstat(journal.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    std::string lines = wholeFile(journal);
    EXPECT_EQ(occurrences(lines, "Lancement de Vantrel"), 2u) << lines;
    EXPECT_EQ(occurrences(lines, "Fermeture normale."), 2u) << lines;
}

}
}

namespace vantrel::test {
namespace {

// A page visited every few seconds, never with the quiet spell the
// history waits for, then the program killed: every visit made longer ago
// than the saves' bound is on disk.
TEST(ProgramStart, steadyBrowsingKeepsNoVisitOffTheDiskLongerThanTheBoundBeforeAKill)
{
    PageServer server;
    Home home;
    using Moment = std::chrono::steady_clock::time_point;
    // The bound, a turn of the disk queue and the visit's own recording.
    constexpr double bound = 10 + 2;
    std::vector<Moment> loadedAt;
    auto ageOf = [](Moment moment) { return std::chrono::duration<double>(std::chrono::steady_clock::now() - moment).count(); };
    Program program({ server.address(1) }, {}, &home);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(runUntil([&] { return server.loaded().contains(1); }, 120)) << program.errors();
    loadedAt.push_back(std::chrono::steady_clock::now());
    // Seven visits at least, and on until the first is well past the bound.
    int visits = 1;
    while (visits < 7 || ageOf(loadedAt[0]) < bound + 2) {
        ASSERT_LT(visits, 30);
        int number = ++visits;
        // Shorter than the history's quiet spell, counting the moment a
        // second start takes to hand the address over.
        runFor(1.0);
        // Handed over to the running program, as the desktop does.
        Program handOver({ server.address(number) }, {}, &home);
        ASSERT_TRUE(handOver.started());
        ASSERT_TRUE(runUntil([&] { return server.loaded().contains(number); }, 60)) << program.errors();
        loadedAt.push_back(std::chrono::steady_clock::now());
        ASSERT_TRUE(runUntil([&] { return handOver.exited(); }, 30));
    }
    runFor(2.0);
    ASSERT_FALSE(program.exited());
    ASSERT_EQ(kill(program.pid(), SIGKILL), 0);
    auto killedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(runUntil([&] { return program.exited(); }, 10));

    auto history = program.readData("history.json");
    std::set<std::string> visited;
    if (history.is_array()) {
        for (const auto& entry : history) {
            if (entry.is_object() && entry.contains("url") && entry["url"].is_string())
                visited.insert(std::string(entry["url"]));
        }
    }
    int old = 0;
    for (int number = 1; number <= visits; ++number) {
        double age = std::chrono::duration<double>(killedAt - loadedAt[static_cast<size_t>(number - 1)]).count();
        if (age <= bound)
            continue;
        ++old;
        EXPECT_TRUE(visited.contains(server.address(number))) << "a visit " << age << " s old was lost";
    }
    EXPECT_GT(old, 0);
}

}
}
