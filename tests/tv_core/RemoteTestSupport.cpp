/*
 * Gives the remote's tests control over time and a client to talk with. Timeline keeps timers in a
 * list and runs them inside advance(), on the caller's stack, so no real time passes. Phone uses a
 * non-blocking socket and turns the main loop while it waits, because the server under test
 * answers from that same loop. Received bytes gather in one buffer, from which messages are cut at
 * each newline.
 */
#include "RemoteTestSupport.h"

#include "TestSupport.h"
#include "TestWaits.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel::test {

double Timeline::elapsed() const
{
    return std::chrono::duration<double>(m_now - m_start).count();
}

sigc::connection Timeline::schedule(double delay, std::function<void()> work)
{
    Date due = m_now + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(delay));
    m_entries.push_back(Entry { due, m_order++, sigc::slot<void()>(std::move(work)) });
    // The connection refers to the slot inside the entry. A std::list keeps entries in place while
    // others come and go, so a cancellation reaches the right timer.
    return sigc::connection(m_entries.back().slot);
}

// Each pass looks for the earliest timer afresh, so work that schedules more work is served in the
// same call: with advance(5), a timer at 2 that sets another 2 seconds later runs at 2 and 4, and
// the clock ends at 5. Equal due times run in the order they were scheduled.
void Timeline::advance(double seconds)
{
    Date target = m_now + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
    while (true) {
        std::erase_if(m_entries, [](const Entry& entry) { return entry.slot.empty(); });
        auto earliest = m_entries.end();
        for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
            if (entry->due <= target && (earliest == m_entries.end() || entry->due < earliest->due
                    || (entry->due == earliest->due && entry->order < earliest->order)))
                earliest = entry;
        }
        if (earliest == m_entries.end())
            break;
        // A negative delay gives a due time in the past; the clock must not run backwards for it.
        m_now = std::max(m_now, earliest->due);
        auto slot = earliest->slot;
        // Emptied before the call, so that a running timer no longer counts as pending. The copy
        // taken above still holds the work.
        earliest->slot.disconnect();
        slot();
    }
    m_now = target;
}

size_t Timeline::pending() const
{
    size_t count = 0;
    for (const auto& entry : m_entries) {
        // Cancelled entries stay in the list until the next advance(), so its size would count too
        // many.
        if (!entry.slot.empty())
            ++count;
    }
    return count;
}

Phone::Phone(uint16_t port, const std::string& from)
{
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (!from.empty()) {
        sockaddr_in source {};
        source.sin_family = AF_INET;
        if (::inet_pton(AF_INET, from.c_str(), &source.sin_addr) != 1
            || ::bind(m_socket, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0)
            ADD_FAILURE() << "bind " << from << ": " << errno;
    }
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Connecting still blocks; the socket becomes non-blocking only afterwards.
    if (::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ADD_FAILURE() << "connect: " << errno;
        m_closed = true;
    }
    ::fcntl(m_socket, F_SETFL, ::fcntl(m_socket, F_GETFL) | O_NONBLOCK);
}

Phone::~Phone()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

void Phone::sendBytes(const std::string& bytes)
{
    size_t sent = 0;
    // The server reads while the main loop runs: a large write is handed
    // over piece by piece.
    bool handedOver = runUntil([&] {
        while (sent < bytes.size()) {
            // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE and end the
            // test program.
            ssize_t count = ::send(m_socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (count > 0) {
                sent += static_cast<size_t>(count);
                continue;
            }
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return false;
            return true; // The connection is gone.
        }
        return true;
    }, 10);
    EXPECT_TRUE(handedOver) << "the server did not take the bytes in time";
}

void Phone::send(const nlohmann::json& message)
{
    // dump() without indentation stays on one line and escapes line breaks inside strings, so the
    // newline marks the end of the message.
    sendBytes(message.dump() + "\n");
}

bool Phone::pump()
{
    char chunk[4096];
    while (true) {
        ssize_t count = ::recv(m_socket, chunk, sizeof chunk, 0);
        if (count > 0) {
            m_buffer.append(chunk, static_cast<size_t>(count));
            continue;
        }
        // Zero means the server closed its side. Bytes already buffered stay available to take().
        if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            m_closed = true;
        return m_buffer.find('\n') != std::string::npos;
    }
}

std::optional<nlohmann::json> Phone::take()
{
    size_t end = m_buffer.find('\n');
    if (end == std::string::npos)
        return std::nullopt;
    // With exceptions off, a malformed line gives a discarded JSON value, not nullopt.
    auto message = nlohmann::json::parse(m_buffer.substr(0, end), nullptr, false);
    m_buffer.erase(0, end + 1);
    return message;
}

std::optional<nlohmann::json> Phone::next()
{
    if (auto message = take())
        return message;
    if (!runUntil([this] { return pump() || m_closed; }, 10))
        return std::nullopt;
    // Also reached after a close, so a last message sent just before it is still delivered.
    return take();
}

bool Phone::waitUntilClosed()
{
    return runUntil([this] {
        pump();
        return m_closed;
    }, 10);
}

std::vector<nlohmann::json> Phone::drain(double seconds)
{
    // Everything the server would have sent by then has had its time.
    EXPECT_TRUE(runPast(seconds));
    pump();
    std::vector<nlohmann::json> messages;
    while (auto message = take())
        messages.push_back(*message);
    return messages;
}

}
