// Helpers of the phone remote's tests: a timeline whose clock and timers
// move only when the test says so, and a phone speaking the protocol over a
// real TCP socket on 127.0.0.1.
#pragma once

#include "platform/Date.h"

#include <nlohmann/json.hpp>
#include <sigc++/connection.h>
#include <sigc++/functors/slot.h>

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::test {

// A clock and one-shot timers on it. advance() runs every timer that falls
// due, in order of due time, with the clock set to its due time.
class Timeline {
public:
    Date now() const { return m_now; }
    double elapsed() const;
    sigc::connection schedule(double delay, std::function<void()> work);
    void advance(double seconds);
    // Timers still waiting.
    size_t pending() const;

private:
    struct Entry {
        Date due;
        uint64_t order;
        sigc::slot<void()> slot;
    };
    Date m_start { std::chrono::seconds(1800000000) };
    Date m_now { m_start };
    uint64_t m_order { 0 };
    std::list<Entry> m_entries;
};

// One phone: a TCP connection to the server on 127.0.0.1 whose replies are
// read while the main loop runs.
class Phone {
public:
    // `from` is the loopback address the phone speaks from (127.0.0.1 when
    // empty; every 127.x.y.z is this machine), so that tests can play
    // several devices.
    explicit Phone(uint16_t port, const std::string& from = {});
    ~Phone();
    Phone(const Phone&) = delete;
    Phone& operator=(const Phone&) = delete;

    void sendBytes(const std::string& bytes);
    void send(const nlohmann::json& message);

    // The next message, running the main loop until it comes; none when the
    // connection closes first or nothing comes within the limit.
    [[nodiscard]] std::optional<nlohmann::json> next();
    // Runs the main loop until the server closes the connection.
    [[nodiscard]] bool waitUntilClosed();
    // Runs the main loop for a short while and gives what came meanwhile.
    std::vector<nlohmann::json> drain(double seconds = 0.2);
    bool isClosed() const { return m_closed; }

private:
    bool pump();
    std::optional<nlohmann::json> take();

    int m_socket { -1 };
    std::string m_buffer;
    bool m_closed { false };
};

}
