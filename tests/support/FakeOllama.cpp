// A stand-in for the Ollama program in the tests' release archives: started
// as "ollama serve", it listens where OLLAMA_HOST says and answers the
// model list and pulls like the real server. Each start is written to the
// file named by VANTREL_FAKE_OLLAMA_MARKER, so a test sees whether it ran;
// VANTREL_FAKE_OLLAMA_MODELS (names separated by commas) are held from the
// start.
#include <libsoup/soup.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

// Answers HTTP requests from one in-memory set of model names. main fills the set before the
// server listens, and handle then reads and extends it, so a pulled model shows up in the next
// list. Requests are served from the main loop that main enters last, so the set needs no lock. A
// pull downloads nothing: its name is recorded and a fixed transcript goes back in one piece.
std::set<std::string> models;

void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer)
{
    std::string route = path;
    std::string body;
    if (route == "/api/tags") {
        body = "{\"models\":[";
        bool first = true;
        for (const auto& model : models) {
            body += std::string(first ? "" : ",") + "{\"name\":\"" + model + "\"}";
            first = false;
        }
        body += "]}";
    } else if (route == "/api/pull") {
        SoupMessageBody* request = soup_server_message_get_request_body(message);
        GBytes* bytes = soup_message_body_flatten(request);
        gsize size = 0;
        // The bytes are copied into text, so the flattened body can be released right after.
        std::string text(static_cast<const char*>(g_bytes_get_data(bytes, &size)), g_bytes_get_size(bytes));
        g_bytes_unref(bytes);
        // The name is cut out by plain search, without a JSON parser: {"model":"a:7b"} gives a:7b.
        // The key has to appear exactly so, with no space after the colon.
        std::string key = "\"model\":\"";
        size_t start = text.find(key);
        std::string model;
        if (start != std::string::npos) {
            start += key.size();
            model = text.substr(start, text.find('"', start) - start);
        }
        models.insert(model);
        // One JSON object per line, as a progress stream is read: 500 of 2000 is a quarter done,
        // then 2000 of 2000 is complete.
        body = "{\"status\":\"pulling manifest\"}\n"
               "{\"status\":\"pulling 1234\",\"total\":2000,\"completed\":500}\n"
               "{\"status\":\"pulling 1234\",\"total\":2000,\"completed\":2000}\n"
               "{\"status\":\"verifying sha256 digest\"}\n"
               "{\"status\":\"writing manifest\"}\n"
               "{\"status\":\"success\"}\n";
    } else {
        soup_server_message_set_status(message, 404, nullptr);
        return;
    }
    soup_server_message_set_status(message, 200, nullptr);
    // The body is a local string, so the response needs its own copy.
    soup_server_message_set_response(message, "application/json", SOUP_MEMORY_COPY, body.data(), body.size());
}

}

int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "serve") != 0)
        return 2;
    if (const char* marker = std::getenv("VANTREL_FAKE_OLLAMA_MARKER")) {
        // Append mode keeps the earlier lines: two starts leave two lines.
        if (FILE* file = std::fopen(marker, "a")) {
            std::fputs("ran\n", file);
            std::fclose(file);
        }
    }
    if (const char* held = std::getenv("VANTREL_FAKE_OLLAMA_MODELS")) {
        std::string list = held;
        for (size_t start = 0; start <= list.size();) {
            // min turns "no more commas" into the end of the list. For "a,,b" the ends are 1, 2
            // and 4: a and b are kept, the empty middle is skipped, and start becomes 5, past the
            // size of 4, which ends the loop.
            size_t end = std::min(list.find(',', start), list.size());
            if (end > start)
                models.insert(list.substr(start, end - start));
            start = end + 1;
        }
    }
    const char* host = std::getenv("OLLAMA_HOST");
    std::string address = host ? host : "127.0.0.1:11434";
    // Only the port is taken from the address; the socket is bound to the IPv4 loopback whatever
    // host is named. Without a colon, rfind gives npos, npos + 1 wraps to 0, and the whole text is
    // read as the port.
    int port = std::atoi(address.substr(address.rfind(':') + 1).c_str());
    SoupServer* server = soup_server_new(nullptr, nullptr);
    // A null path makes this the handler for all paths, which is why handle does its own routing
    // and answers 404.
    soup_server_add_handler(server, nullptr, handle, nullptr, nullptr);
    GError* error = nullptr;
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* socket = g_inet_socket_address_new(loopback, static_cast<guint16>(port));
    if (!soup_server_listen(server, socket, static_cast<SoupServerListenOptions>(0), &error)) {
        std::fprintf(stderr, "listen: %s\n", error->message);
        return 1;
    }
    g_object_unref(socket);
    g_object_unref(loopback);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}
