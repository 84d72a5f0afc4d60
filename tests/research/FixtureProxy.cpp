/*
 * Answers WebKit's proxied requests in-process, choosing a handler by the host in the request's
 * URI, so made-up names need no DNS. The constructor opens the listening port, and route points a
 * network session at it. From then on serve runs for each request while the main loop turns: it
 * logs the request, then looks up the host's handler and sends, or withholds, what that returns.
 * Handlers can be added or replaced between loads, as the table is read anew for each request.
 */
#include "FixtureProxy.h"

namespace vantrel::test {

// Port 0 lets the system pick a free port, which is then read back from the server's own URI. If
// listening fails, m_port stays 0 while m_server still exists for the destructor.
FixtureProxy::FixtureProxy()
{
    m_server = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(m_server, nullptr, serve, this, nullptr);
    GError* error = nullptr;
    if (!soup_server_listen_local(m_server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
        g_clear_error(&error);
        return;
    }
    GSList* uris = soup_server_get_uris(m_server);
    if (uris)
        m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

FixtureProxy::~FixtureProxy()
{
    // Drops the references serve took on the messages it left unanswered.
    for (auto* message : m_hanging)
        g_object_unref(message);
    soup_server_disconnect(m_server);
    g_object_unref(m_server);
}

// A second call for the same name replaces its handler.
void FixtureProxy::host(const std::string& name, Handler handler)
{
    m_hosts[name] = std::move(handler);
}

void FixtureProxy::page(const std::string& name, const std::string& html)
{
    host(name, [html](const Request&) { return Response { .body = html }; });
}

void FixtureProxy::route(WebKitNetworkSession* session) const
{
    std::string address = "http://127.0.0.1:" + std::to_string(m_port);
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(address.c_str(), nullptr);
    webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
}

// Copies, in order of arrival, so back() is the latest request.
std::vector<FixtureProxy::Request> FixtureProxy::requestsFor(const std::string& host) const
{
    std::vector<Request> found;
    for (const auto& request : m_requests) {
        if (request.host == host)
            found.push_back(request);
    }
    return found;
}

void FixtureProxy::serve(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer self)
{
    auto& proxy = *static_cast<FixtureProxy*>(self);
    GUri* uri = soup_server_message_get_uri(message);
    Request request;
    request.method = soup_server_message_get_method(message);
    request.host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
    request.path = g_uri_get_path(uri) ? g_uri_get_path(uri) : "";
    request.query = g_uri_get_query(uri) ? g_uri_get_query(uri) : "";
    const char* cookie = soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Cookie");
    request.cookie = cookie ? cookie : "";
    // Logged before the lookup, so requests answered with 502 and those left hanging count too.
    proxy.m_requests.push_back(request);

    auto handler = proxy.m_hosts.find(request.host);
    if (handler == proxy.m_hosts.end()) {
        soup_server_message_set_status(message, 502, nullptr);
        return;
    }
    Response response = handler->second(request);
    // Without the pause libsoup would send a reply as soon as this function returns. The reference
    // keeps the message alive until the destructor.
    if (response.hang) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        soup_server_message_pause(message);
        G_GNUC_END_IGNORE_DEPRECATIONS
        proxy.m_hanging.push_back(static_cast<SoupServerMessage*>(g_object_ref(message)));
        return;
    }
    soup_server_message_set_status(message, static_cast<guint>(response.status), nullptr);
    auto* headers = soup_server_message_get_response_headers(message);
    for (const auto& [name, value] : response.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    // The body is copied because response dies with this call.
    soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY, response.body.data(), response.body.size());
}

}
