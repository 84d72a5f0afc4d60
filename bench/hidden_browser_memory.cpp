// Memory of the web processes around a web research run: before it, while
// the hidden browser holds its page, and after its idle teardown. Five
// fixture pages of made-up public hosts are served through an HTTP proxy on
// 127.0.0.1. Run under a display:
//     scripts/with-display.sh build/bench/hidden_browser_memory
// VANTREL_BENCH_IDLE sets the idle delay in seconds (default 45).
#include "shell/MemoryMonitor.h"
#include "web/HiddenBrowser.h"
#include "web/WebTabController.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace vantrel;

namespace {

// Answers each request with the same page: the handler is registered without a path, and as a
// proxy the server gets the requests for all five made-up hosts, so none of these names has to
// resolve.
void serve(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer)
{
    std::string body = "<!doctype html><title>Page</title><main>";
    for (int paragraph = 0; paragraph < 200; ++paragraph)
        body += "<p>Paragraphe " + std::to_string(paragraph) + " d'une page de recherche avec assez de texte pour peser un peu.</p>";
    body += "</main>";
    soup_server_message_set_status(message, 200, nullptr);
    // SOUP_MEMORY_COPY makes libsoup take its own copy, since body is destroyed when the handler
    // returns.
    soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY, body.data(), body.size());
}

double mebibytes(uint64_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

void report(const char* moment)
{
    auto sample = MemoryMonitor::measure(getpid(), "/proc");
    std::printf("%-28s web processes: %lld  web memory: %7.1f MiB  program: %7.1f MiB\n", moment, static_cast<long long>(sample.webProcesses),
        mebibytes(sample.webBytes), mebibytes(sample.appBytes));
    // Setting the variable to any value, even an empty one, also lists the direct children of this
    // process with their resident memory.
    if (std::getenv("VANTREL_BENCH_LIST")) {
        std::string command = "ps -o pid,rss,args --ppid " + std::to_string(getpid());
        std::system(command.c_str());
    }
    // Without the flush, a piped output could hold the line back during the long waits between
    // reports.
    std::fflush(stdout);
}

}

int main()
{
    gtk_init();
    SoupServer* proxy = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(proxy, nullptr, serve, nullptr, nullptr);
    GError* error = nullptr;
    // Port 0 lets the system pick a free port, so the number has to be read back from the server's
    // URIs below.
    if (!soup_server_listen_local(proxy, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
        std::fprintf(stderr, "no proxy: %s\n", error->message);
        return 1;
    }
    GSList* uris = soup_server_get_uris(proxy);
    std::string address = "http://127.0.0.1:" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

    double idle = 45;
    if (const char* chosen = std::getenv("VANTREL_BENCH_IDLE"))
        idle = std::atof(chosen);
    HiddenBrowser browser(HiddenBrowser::Options {
        .idleTeardown = idle,
        .prepareSession = [address](WebKitNetworkSession* session) {
            WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(address.c_str(), nullptr);
            webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
            webkit_network_proxy_settings_free(settings);
        },
    });

    MainQueue::runFor(1.0);
    report("before the research");
    for (const char* host : { "un.test", "deux.test", "trois.test", "quatre.test", "cinq.test" }) {
        bool done = false;
        // Plain http matters here: the proxy then receives the whole request and can answer it
        // itself, where https would ask it for a tunnel.
        browser.load(*Url::parse(std::string("http://") + host + "/"), [&] { done = true; });
        MainQueue::runUntil([&] { return done; }, 30);
        bool read = false;
        // The text is thrown away; the script runs so that reading is part of the measured use,
        // and the next load starts only once it has answered or the 30-second wait is over.
        browser.evaluate("window.__quilmAgent ? window.__quilmAgent.text() : ''", [&](std::optional<std::string>) { read = true; });
        MainQueue::runUntil([&] { return read; }, 30);
    }
    report("during (after five pages)");
    // webView() turning null is the sign of the teardown. The limit follows the chosen delay: 75
    // seconds with the default of 45.
    MainQueue::runUntil([&] { return !browser.webView(); }, idle + 30);
    // The web process leaves once its last view is gone.
    MainQueue::runFor(5.0);
    report("after the idle teardown");
    soup_server_disconnect(proxy);
    g_object_unref(proxy);
    return 0;
}
