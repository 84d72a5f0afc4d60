// A page on 127.0.0.1 for the page-load benchmarks: its HTML (the caller's
// blocks, then thirty small images) and the images themselves.
#pragma once

#include <libsoup/soup.h>

#include <string>

namespace vantrel::bench {

// Serves one HTML page and its images from a libsoup server on the IPv4 loopback. The constructor
// completes the HTML, then registers a handler that reads that same string through a pointer on
// each request, so the object has to stay at its address while requests arrive. Callers build
// their address from `port`.
struct BenchPageServer {
    explicit BenchPageServer(std::string blocks = {})
        : html("<!doctype html><title>page</title>" + std::move(blocks))
    {
        for (int index = 0; index < 30; ++index)
            html += "<img src=\"/image" + std::to_string(index) + ".gif\">";
        soup_server_add_handler(server, nullptr, [](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
            const std::string& page = *static_cast<const std::string*>(data);
            bool isPage = std::string(path) == "/";
            // Any path but "/" gets an empty body with status 200, so an image costs a request but
            // carries no data.
            soup_server_message_set_response(message, isPage ? "text/html" : "image/gif", SOUP_MEMORY_COPY, isPage ? page.data() : "", isPage ? page.size() : 0);
            soup_server_message_set_status(message, 200, nullptr);
        }, &html, nullptr);
        // Port 0 lets the system choose a free port, read back below.
        soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
        GSList* uris = soup_server_get_uris(server);
        port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }

    std::string html;
    SoupServer* server { soup_server_new(nullptr, nullptr) };
    int port { 0 };
};

}
