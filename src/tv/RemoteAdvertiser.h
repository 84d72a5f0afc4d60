// Announces the remote server on the local network through the Avahi
// daemon, for as long as the object lives. Without a daemon it waits for one
// to appear; a name taken by another machine is replaced by Avahi's next
// alternative. Failures are logged and never stop the server. Main thread
// only (Avahi runs on the GLib main context).
#pragma once

#include <cstdint>
#include <string>

struct AvahiClient;
struct AvahiEntryGroup;
struct AvahiGLibPoll;

namespace vantrel {

class RemoteAdvertiser {
public:
    RemoteAdvertiser(std::string name, std::string type, uint16_t port);
    ~RemoteAdvertiser();

    RemoteAdvertiser(const RemoteAdvertiser&) = delete;
    RemoteAdvertiser& operator=(const RemoteAdvertiser&) = delete;

    // The name in use (it changes after a collision).
    const std::string& name() const { return m_name; }
    // Whether the daemon confirmed the service.
    bool isEstablished() const { return m_established; }

private:
    friend struct AdvertiserCallbacks;
    void connect();
    void disconnect();
    void publish(AvahiClient* client);
    void takeAlternativeName();

    std::string m_name;
    std::string m_type;
    uint16_t m_port;
    AvahiGLibPoll* m_poll { nullptr };
    AvahiClient* m_client { nullptr };
    AvahiEntryGroup* m_group { nullptr };
    unsigned m_reconnect { 0 };
    bool m_established { false };
};

}
