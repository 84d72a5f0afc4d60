// One phone connection of the remote server: reads newline-framed JSON
// messages, answers them in the same framing through a write queue of its
// own, and holds the connection's pairing state (pending code, wrong codes,
// trust). Owned by the server's session map; its timers hold it weakly.
#pragma once

#include "platform/Date.h"
#include "tv/ZelthRemoteServer.h"

#include <giomm/cancellable.h>
#include <giomm/socketconnection.h>
#include <nlohmann/json.hpp>
#include <sigc++/connection.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class RemoteSession : public std::enable_shared_from_this<RemoteSession> {
public:
    // `acceptedOrder` grows with every connection the server accepts, so the
    // oldest session is the one with the smallest.
    RemoteSession(ZelthRemoteServer& server, Glib::RefPtr<Gio::SocketConnection> connection, uint64_t acceptedOrder = 0);
    ~RemoteSession();

    RemoteSession(const RemoteSession&) = delete;
    RemoteSession& operator=(const RemoteSession&) = delete;

    // Starts reading and the idle check.
    void start();
    // Closes the connection; the server forgets the session. Safe to call
    // again.
    void cancel();

    // Cuts the received bytes into lines and handles each complete one.
    void receive(const std::string& bytes);
    void handleMessage(const std::string& type, const nlohmann::json& message);
    // Sends {"t": type, "name", "tv"} with `extra` keys on top.
    void send(const std::string& type, const nlohmann::json& extra = nlohmann::json::object());
    void sendState();

    bool isTrusted() const { return m_trusted; }
    const std::optional<std::string>& code() const { return m_code; }
    const std::string& deviceName() const { return m_deviceName; }
    bool isClosed() const { return m_closed; }
    uint64_t acceptedOrder() const { return m_acceptedOrder; }
    // The peer's address, without its port ("" when unknown).
    const std::string& peer() const { return m_peer; }

private:
    void readNext();
    void onRead(const Glib::RefPtr<Gio::AsyncResult>& result);
    void cutLines();
    void hello(const nlohmann::json& message);
    void codeEntered(const nlohmann::json& message);
    void command(const nlohmann::json& message);
    void ask(const nlohmann::json& message);
    void deny(const std::string& reason);
    void sendDirect(const nlohmann::json& message);
    void writeNext();
    sigc::connection later(double delay, std::function<void(RemoteSession&)> work);
    // Admits one more message of a counted kind: a window opens at the first
    // message after a quiet `window` seconds and admits `count` messages.
    struct Burst {
        std::optional<Date> windowStart;
        int extra { 0 };
        bool admit(Date now, double window, int count);
    };
    // Ends a code that has stayed pending too long.
    void withdrawStaleCode();
    // A wrong code's write has landed (or failed): the answers held back
    // for it go out.
    void failureKept(bool kept);

    ZelthRemoteServer* m_server;
    Glib::RefPtr<Gio::SocketConnection> m_connection;
    Glib::RefPtr<Gio::Cancellable> m_cancellable;
    std::string m_peer;
    uint64_t m_acceptedOrder;
    std::string m_buffer;
    bool m_trusted { false };
    std::optional<std::string> m_code;
    int m_failures { 0 };
    std::string m_deviceName { ZelthRemoteServer::unnamedDevice };
    Burst m_commands;
    Burst m_questions;
    bool m_started { false };
    bool m_closed { false };
    // "denied" has been sent; the connection closes shortly.
    bool m_closing { false };
    // Wrong codes not yet on the disk; answers wait for them.
    int m_failuresBeingKept { 0 };
    // "denied" waits for them too, and the close after it.
    bool m_closeWhenKept { false };
    // Withdraws the pending code 120 s after it was issued.
    sigc::connection m_codeTimer;
    // Lines waiting to be written, the first one being written.
    std::deque<std::shared_ptr<const std::string>> m_outgoing;
    bool m_writing { false };
    size_t m_unsentBytes { 0 };
    std::vector<sigc::connection> m_timers;
};

}
