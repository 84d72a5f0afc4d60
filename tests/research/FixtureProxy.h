// An HTTP proxy on 127.0.0.1 that serves fixture pages for made-up public
// names ("recherche.test", "a.test"…), so that the hidden browser reaches
// "public" sites without the internet. Each host answers with a handler; a
// handler may leave a request hanging. Every request is remembered.
#pragma once

#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vantrel::test {

class FixtureProxy {
public:
    struct Request {
        std::string method;
        std::string host;
        std::string path;
        std::string query;
        std::string cookie;
    };
    struct Response {
        int status { 200 };
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers {};
        // Never answered.
        bool hang { false };
    };
    using Handler = std::function<Response(const Request&)>;

    FixtureProxy();
    ~FixtureProxy();
    FixtureProxy(const FixtureProxy&) = delete;
    FixtureProxy& operator=(const FixtureProxy&) = delete;

    void host(const std::string& name, Handler handler);
    // A host answering every path with the same page.
    void page(const std::string& name, const std::string& html);

    // Routes a network session through this proxy.
    void route(WebKitNetworkSession* session) const;

    std::vector<Request> requestsFor(const std::string& host) const;
    int port() const { return m_port; }

private:
    static void serve(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer self);

    SoupServer* m_server { nullptr };
    int m_port { 0 };
    std::map<std::string, Handler> m_hosts;
    std::vector<Request> m_requests;
    std::vector<SoupServerMessage*> m_hanging;
};

}
