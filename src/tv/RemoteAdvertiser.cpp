/*
 * Registers one service with the Avahi daemon and keeps it registered through name collisions and
 * daemon restarts. The client callback publishes when the daemon runs, withdraws the service while
 * the host name is unsettled and schedules a reconnect when the daemon is lost. The group callback
 * records the confirmation or tries again under another name. A reconnect replaces the client and
 * its entry group, while the poll object stays until the destructor.
 */
#include "tv/RemoteAdvertiser.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-glib/glib-watch.h>

#include <glib.h>

namespace vantrel {

namespace {

// DNS-SD names are at most 63 bytes; a longer host name is cut at a
// character boundary.
std::string serviceName(std::string name)
{
    size_t cut = 63;
    if (name.size() <= cut)
        return name;
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back to where one begins:
    // a two-byte character at offsets 62 and 63 is dropped whole, leaving 62 bytes.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.substr(0, cut);
}

}

// Entry points for Avahi's C callbacks; data is the advertiser that registered them.
struct AdvertiserCallbacks {
    static void client(AvahiClient* client, AvahiClientState state, void* data)
    {
        auto& self = *static_cast<RemoteAdvertiser*>(data);
        switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            // The client comes from the argument because Avahi can call this from inside
            // avahi_client_new, before m_client is assigned.
            self.publish(client);
            break;
        case AVAHI_CLIENT_S_COLLISION:
        case AVAHI_CLIENT_S_REGISTERING:
            // The host name is being (re)negotiated: the service is
            // published again once the daemon runs.
            self.m_established = false;
            // Emptying the group withdraws the service and lets publish fill it again, since
            // publish skips a group that is not empty.
            if (self.m_group)
                avahi_entry_group_reset(self.m_group);
            break;
        case AVAHI_CLIENT_FAILURE:
            self.m_established = false;
            if (avahi_client_errno(client) == AVAHI_ERR_DISCONNECTED) {
                // The daemon went away: wait for it again with a new client,
                // made once this callback has returned.
                if (!self.m_reconnect) {
                    self.m_reconnect = g_idle_add([](gpointer data) -> gboolean {
                        auto& advertiser = *static_cast<RemoteAdvertiser*>(data);
                        // Cleared first: this source ends on return, so the destructor must not
                        // remove it, and a new disconnection during connect must be able to
                        // schedule another.
                        advertiser.m_reconnect = 0;
                        advertiser.disconnect();
                        advertiser.connect();
                        return G_SOURCE_REMOVE;
                    }, &self);
                }
            } else {
                g_message("The remote control is not announced on the network: %s", avahi_strerror(avahi_client_errno(client)));
            }
            break;
        case AVAHI_CLIENT_CONNECTING:
            break;
        }
    }

    static void group(AvahiEntryGroup* group, AvahiEntryGroupState state, void* data)
    {
        auto& self = *static_cast<RemoteAdvertiser*>(data);
        switch (state) {
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            self.m_established = true;
            break;
        case AVAHI_ENTRY_GROUP_COLLISION:
            self.m_established = false;
            // Rename and reset both come before publish, which reads m_name and returns early on a
            // filled group.
            self.takeAlternativeName();
            avahi_entry_group_reset(group);
            self.publish(avahi_entry_group_get_client(group));
            break;
        case AVAHI_ENTRY_GROUP_FAILURE:
            self.m_established = false;
            g_message("The remote control is not announced on the network: %s",
                avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(group))));
            break;
        case AVAHI_ENTRY_GROUP_UNCOMMITED:
        case AVAHI_ENTRY_GROUP_REGISTERING:
            break;
        }
    }
};

RemoteAdvertiser::RemoteAdvertiser(std::string name, std::string type, uint16_t port)
    : m_name(serviceName(std::move(name)))
    , m_type(std::move(type))
    , m_port(port)
{
    if (m_name.empty())
        m_name = "Vantrel";
    m_poll = avahi_glib_poll_new(nullptr, G_PRIORITY_DEFAULT);
    connect();
}

RemoteAdvertiser::~RemoteAdvertiser()
{
    // The pending reconnect goes first because it points at this object, and the client goes
    // before the poll it runs on.
    if (m_reconnect)
        g_source_remove(m_reconnect);
    disconnect();
    if (m_poll)
        avahi_glib_poll_free(m_poll);
}

void RemoteAdvertiser::connect()
{
    if (!m_poll)
        return;
    int error = 0;
    // Without a daemon the client waits for one instead of failing.
    m_client = avahi_client_new(avahi_glib_poll_get(m_poll), AVAHI_CLIENT_NO_FAIL, AdvertiserCallbacks::client, this, &error);
    if (!m_client)
        g_message("The remote control is not announced on the network: %s", avahi_strerror(error));
}

void RemoteAdvertiser::disconnect()
{
    m_established = false;
    // Freeing the client frees its entry groups.
    m_group = nullptr;
    if (m_client) {
        avahi_client_free(m_client);
        m_client = nullptr;
    }
}

void RemoteAdvertiser::publish(AvahiClient* client)
{
    if (!m_group) {
        m_group = avahi_entry_group_new(client, AdvertiserCallbacks::group, this);
        if (!m_group) {
            g_message("The remote control is not announced on the network: %s", avahi_strerror(avahi_client_errno(client)));
            return;
        }
    }
    // A filled group already holds the service, so a repeated running state adds nothing.
    if (!avahi_entry_group_is_empty(m_group))
        return;
    // A clash with a service on this machine shows here at once; one with another machine arrives
    // later in the group callback. Twenty tries bound the renaming.
    for (int attempt = 0; attempt < 20; ++attempt) {
        int result = avahi_entry_group_add_service(m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
            m_name.c_str(), m_type.c_str(), nullptr, nullptr, m_port, nullptr);
        if (result == AVAHI_ERR_COLLISION) {
            takeAlternativeName();
            avahi_entry_group_reset(m_group);
            continue;
        }
        // The commit runs only after a successful add, and its result replaces the earlier one, so
        // the message tells the step that failed. The reset leaves an empty group for a later
        // publish.
        if (result < 0 || (result = avahi_entry_group_commit(m_group)) < 0) {
            g_message("The remote control is not announced on the network: %s", avahi_strerror(result));
            avahi_entry_group_reset(m_group);
        }
        return;
    }
}

void RemoteAdvertiser::takeAlternativeName()
{
    // Avahi appends or raises a number: "Salon" becomes "Salon #2". The new name is kept for later
    // publications too.
    char* alternative = avahi_alternative_service_name(m_name.c_str());
    if (alternative) {
        m_name = alternative;
        avahi_free(alternative);
    }
}

}
