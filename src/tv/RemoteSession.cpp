#include "tv/RemoteSession.h"

#include "tv/TVNotifications.h"
#include "tv/ZelthRemoteServer.h"

#include <giomm/inetsocketaddress.h>

#include <glib.h>

#include <algorithm>
#include <chrono>

namespace vantrel {

namespace {

// A peer that stops reading while it keeps sending would make the queue of
// answers grow without end; past this much unsent text it is let go.
constexpr size_t maximumUnsentBytes = 256 * 1024;

// The first `count` characters of UTF-8 text. The walk stays inside the
// text: g_utf8_substring would read past its end when the text is shorter
// than `count`, and invalid bytes are replaced before anything is counted.
std::string prefixOf(const std::string& text, size_t count)
{
    std::string valid = text;
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        gchar* repaired = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        valid = repaired;
        g_free(repaired);
    }
    const char* begin = valid.c_str();
    const char* end = begin + valid.size();
    const char* cut = begin;
    for (size_t characters = 0; characters < count && cut < end; ++characters)
        cut = g_utf8_next_char(cut);
    return std::string(begin, static_cast<size_t>(std::min(cut, end) - begin));
}

bool isBlank(const std::string& text)
{
    return text.find_first_not_of(" \t") == std::string::npos;
}

double secondsBetween(Date earlier, Date later)
{
    return std::chrono::duration<double>(later - earlier).count();
}

std::string peerAddress(const Glib::RefPtr<Gio::SocketConnection>& connection)
{
    try {
        auto address = std::dynamic_pointer_cast<Gio::InetSocketAddress>(connection->get_remote_address());
        if (address && address->get_address())
            return address->get_address()->to_string();
    } catch (const Glib::Error&) {
    }
    return {};
}

}

RemoteSession::RemoteSession(ZelthRemoteServer& server, Glib::RefPtr<Gio::SocketConnection> connection, uint64_t acceptedOrder)
    : m_server(&server)
    , m_connection(std::move(connection))
    , m_cancellable(Gio::Cancellable::create())
    , m_peer(peerAddress(m_connection))
    , m_acceptedOrder(acceptedOrder)
{
}

RemoteSession::~RemoteSession()
{
    for (auto& timer : m_timers)
        timer.disconnect();
    if (!m_closed) {
        m_cancellable->cancel();
        try {
            m_connection->close();
        } catch (const Glib::Error&) {
        }
    }
}

void RemoteSession::start()
{
    if (m_started)
        return;
    m_started = true;
    readNext();
    // A connection that neither pairs nor presents a token within 15 s is
    // let go; one waiting for its code stays.
    later(ZelthRemoteServer::idleTimeout, [](RemoteSession& session) {
        if (!session.m_trusted && !session.m_code)
            session.cancel();
    });
}

void RemoteSession::cancel()
{
    if (m_closed)
        return;
    m_closed = true;
    auto self = shared_from_this();
    m_cancellable->cancel();
    try {
        m_connection->close();
    } catch (const Glib::Error&) {
    }
    for (auto& timer : m_timers)
        timer.disconnect();
    m_timers.clear();
    m_outgoing.clear();
    if (m_code) {
        // The pending code ends with the connection.
        m_code.reset();
        m_server->notifications().pairCode.emit(std::nullopt);
    }
    m_server->sessionEnded(*this);
}

sigc::connection RemoteSession::later(double delay, std::function<void(RemoteSession&)> work)
{
    // Fired and dropped timers leave the list as new ones come.
    std::erase_if(m_timers, [](const sigc::connection& timer) { return !timer.connected(); });
    std::weak_ptr<RemoteSession> weak = weak_from_this();
    m_timers.push_back(m_server->schedule(delay, [weak, work = std::move(work)] {
        if (auto session = weak.lock(); session && !session->m_closed)
            work(*session);
    }));
    return m_timers.back();
}

bool RemoteSession::Burst::admit(Date now, double window, int count)
{
    if (!windowStart || secondsBetween(*windowStart, now) >= window) {
        windowStart = now;
        extra = 0;
        return true;
    }
    // The first message of the window and `count` - 1 more.
    return ++extra < count;
}

void RemoteSession::readNext()
{
    std::weak_ptr<RemoteSession> weak = weak_from_this();
    m_connection->get_input_stream()->read_bytes_async(ZelthRemoteServer::readSize,
        [weak](const Glib::RefPtr<Gio::AsyncResult>& result) {
            if (auto session = weak.lock())
                session->onRead(result);
        },
        m_cancellable);
}

void RemoteSession::onRead(const Glib::RefPtr<Gio::AsyncResult>& result)
{
    auto self = shared_from_this();
    Glib::RefPtr<Glib::Bytes> bytes;
    try {
        bytes = m_connection->get_input_stream()->read_bytes_finish(result);
    } catch (const Glib::Error&) {
        cancel();
        return;
    }
    if (m_closed)
        return;
    gsize size = 0;
    const void* data = bytes ? bytes->get_data(size) : nullptr;
    if (!data || size == 0) {
        // The end of the stream.
        cancel();
        return;
    }
    receive(std::string(static_cast<const char*>(data), size));
    if (!m_closed)
        readNext();
}

void RemoteSession::receive(const std::string& bytes)
{
    m_buffer += bytes;
    if (m_buffer.size() > ZelthRemoteServer::maximumBuffer) {
        cancel();
        return;
    }
    cutLines();
}

void RemoteSession::cutLines()
{
    auto self = shared_from_this();
    size_t start = 0;
    while (!m_closed) {
        size_t end = m_buffer.find('\n', start);
        if (end == std::string::npos)
            break;
        auto message = nlohmann::json::parse(m_buffer.begin() + static_cast<std::ptrdiff_t>(start),
            m_buffer.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
        start = end + 1;
        if (!message.is_object())
            continue;
        auto type = message.find("t");
        if (type == message.end() || !type->is_string())
            continue;
        handleMessage(type->get<std::string>(), message);
    }
    if (!m_closed)
        m_buffer.erase(0, start);
}

void RemoteSession::handleMessage(const std::string& type, const nlohmann::json& message)
{
    // After "denied", nothing more is heard from the connection: without
    // this a burst of codes in one read could try them all before the close.
    if (m_closed || m_closing)
        return;
    if (type == "hello")
        hello(message);
    else if (type == "code")
        codeEntered(message);
    else if (type == "cmd")
        command(message);
    else if (type == "ask")
        ask(message);
}

void RemoteSession::hello(const nlohmann::json& message)
{
    auto name = message.find("name");
    m_deviceName = name != message.end() && name->is_string() ? prefixOf(name->get<std::string>(), ZelthRemoteServer::maximumNameLength) : ZelthRemoteServer::unnamedDevice;
    std::optional<std::string> token;
    if (auto found = message.find("token"); found != message.end() && found->is_string())
        token = found->get<std::string>();

    if (m_server->isTrusted(token)) {
        m_trusted = true;
        send("welcome");
        return;
    }
    // While a lock runs, or once this peer or the server has had its day's
    // wrong codes, no code is shown.
    if (auto refusal = m_server->pairingRefusal(m_peer)) {
        deny(*refusal);
        return;
    }
    // A peer asking for codes over and over gets no more for a while, and
    // is told so: every "hello" is answered.
    if (!m_server->allowCodeFor(m_peer)) {
        deny(ZelthRemoteServer::throttledHelloReason);
        return;
    }
    auto code = m_server->makePairingCode();
    if (!code) {
        // No secure random bytes: no code at all rather than a guessable one.
        cancel();
        return;
    }
    m_code = code;
    m_server->notifications().pairCode.emit(RemotePairCode { *code, m_deviceName });
    m_server->announcePairingCode(*code, m_deviceName);
    sendDirect({ { "t", "pair" } });
    // Each code has its full time from its own issue: the timer of the code
    // it replaces goes with it.
    m_codeTimer.disconnect();
    m_codeTimer = later(ZelthRemoteServer::pendingCodeTimeout, [](RemoteSession& session) { session.withdrawStaleCode(); });
}

void RemoteSession::withdrawStaleCode()
{
    if (!m_code)
        return;
    m_code.reset();
    m_server->notifications().pairCode.emit(std::nullopt);
    // A phone that never typed its code gives its place back; a trusted one
    // that asked again keeps its connection.
    if (!m_trusted)
        cancel();
}

void RemoteSession::codeEntered(const nlohmann::json& message)
{
    if (m_trusted || !m_code)
        return;
    auto typed = message.find("code");
    bool right = typed != message.end() && typed->is_string() && typed->get<std::string>() == *m_code;
    if (right) {
        auto token = m_server->issueToken(m_deviceName);
        if (!token) {
            // No secure random bytes: no token; the pending code ends with
            // the connection.
            cancel();
            return;
        }
        m_trusted = true;
        m_code.reset();
        m_server->pairingSucceeded();
        m_server->notifications().pairCode.emit(std::nullopt);
        send("paired", { { "token", *token } });
        m_server->announcePaired(m_deviceName);
        return;
    }
    ++m_failures;
    // Nothing more goes out to the phone until this wrong code is on the
    // disk: a guesser who learns the code was wrong and then kills the
    // program must not find the try forgotten at the next launch.
    ++m_failuresBeingKept;
    std::weak_ptr<RemoteSession> weak = weak_from_this();
    m_server->recordFailure(m_peer, [weak](bool kept) {
        if (auto session = weak.lock(); session && !session->m_closed)
            session->failureKept(kept);
    });
    if (m_failures >= ZelthRemoteServer::wrongCodesPerSession || m_server->isLocked() || m_server->dailyBoundReached(m_peer))
        deny(ZelthRemoteServer::wrongCodeReason);
    else
        sendDirect({ { "t", "badcode" } });
}

void RemoteSession::failureKept(bool kept)
{
    --m_failuresBeingKept;
    if (!kept) {
        // The count lives only in memory, where a restart would lose it:
        // the try gets no answer, and the phone must ask again, which the
        // counts in memory judge.
        cancel();
        return;
    }
    if (m_failuresBeingKept > 0)
        return;
    writeNext();
    if (m_closeWhenKept) {
        m_closeWhenKept = false;
        later(ZelthRemoteServer::closeDelay, [](RemoteSession& session) { session.cancel(); });
    }
}

void RemoteSession::command(const nlohmann::json& message)
{
    if (!m_trusted)
        return;
    auto found = message.find("c");
    if (found == message.end() || !found->is_string())
        return;
    if (!m_commands.admit(m_server->currentTime(), ZelthRemoteServer::commandWindow, ZelthRemoteServer::commandsPerWindow))
        return;

    const std::string& name = found->get_ref<const std::string&>();
    auto& control = m_server->tvControl;
    auto open = [&control] {
        if (control.open)
            control.open();
    };
    bool isOpen = m_server->isTVOpen();
    if (name == "open") {
        open();
    } else if (name == "close") {
        if (control.close)
            control.close();
    } else if (name == "home") {
        if (isOpen)
            m_server->notifications().remoteHome.emit();
        else
            open();
    } else if (auto tvCommand = tvCommandFromWireName(name)) {
        bool opensWhenClosed = *tvCommand == TVCommand::select || *tvCommand == TVCommand::assistant;
        if (isOpen) {
            if (control.handle)
                control.handle(*tvCommand);
        } else if (opensWhenClosed) {
            open();
        }
    }
    later(ZelthRemoteServer::commandStateDelay, [](RemoteSession& session) { session.sendState(); });
}

void RemoteSession::ask(const nlohmann::json& message)
{
    if (!m_trusted)
        return;
    auto found = message.find("text");
    if (found == message.end() || !found->is_string() || isBlank(found->get_ref<const std::string&>()))
        return;
    if (!m_questions.admit(m_server->currentTime(), ZelthRemoteServer::questionWindow, ZelthRemoteServer::questionsPerWindow))
        return;
    std::string question = prefixOf(found->get<std::string>(), ZelthRemoteServer::maximumQuestionLength);
    double wait = ZelthRemoteServer::askWhileOpen;
    if (!m_server->isTVOpen()) {
        if (m_server->tvControl.open)
            m_server->tvControl.open();
        wait = ZelthRemoteServer::askAfterOpening;
    }
    // The question lands even when the phone has gone by then.
    ZelthRemoteServer* server = m_server;
    server->scheduleForServer(wait, [server, question] { server->notifications().remoteAsk.emit(question); });
    later(ZelthRemoteServer::askStateDelay, [](RemoteSession& session) { session.sendState(); });
}

void RemoteSession::deny(const std::string& reason)
{
    m_closing = true;
    sendDirect({ { "t", "denied" }, { "reason", reason } });
    // The close waits for the answer to go out: after a wrong code, that
    // is once the code is on the disk.
    if (m_failuresBeingKept > 0) {
        m_closeWhenKept = true;
        return;
    }
    later(ZelthRemoteServer::closeDelay, [](RemoteSession& session) { session.cancel(); });
}

void RemoteSession::send(const std::string& type, const nlohmann::json& extra)
{
    nlohmann::json message { { "t", type }, { "name", m_server->macName() }, { "tv", m_server->isTVOpen() } };
    for (const auto& [key, value] : extra.items())
        message[key] = value;
    sendDirect(message);
}

void RemoteSession::sendState()
{
    send("state");
}

void RemoteSession::sendDirect(const nlohmann::json& message)
{
    if (m_closed)
        return;
    std::string line;
    try {
        line = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const nlohmann::json::exception&) {
        return;
    }
    line += '\n';
    m_unsentBytes += line.size();
    m_outgoing.push_back(std::make_shared<const std::string>(std::move(line)));
    if (m_unsentBytes > maximumUnsentBytes) {
        cancel();
        return;
    }
    writeNext();
}

void RemoteSession::writeNext()
{
    if (m_writing || m_outgoing.empty() || m_closed || m_failuresBeingKept > 0)
        return;
    m_writing = true;
    auto line = m_outgoing.front();
    std::weak_ptr<RemoteSession> weak = weak_from_this();
    auto output = m_connection->get_output_stream();
    output->write_all_async(line->data(), line->size(),
        [weak, output, line](const Glib::RefPtr<Gio::AsyncResult>& result) {
            gsize written = 0;
            try {
                output->write_all_finish(result, written);
            } catch (const Glib::Error&) {
                // Send errors are not reported; a broken connection shows
                // up on the reading side.
            }
            auto session = weak.lock();
            if (!session || session->m_closed)
                return;
            session->m_writing = false;
            session->m_unsentBytes -= line->size();
            session->m_outgoing.pop_front();
            session->writeNext();
        },
        m_cancellable);
}

}
