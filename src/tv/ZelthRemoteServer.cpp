#include "tv/ZelthRemoteServer.h"

#include "browser/BrowserStore.h"
#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "platform/Localize.h"
#include "storage/DataFolders.h"
#include "tv/RemoteAdvertiser.h"
#include "tv/RemoteSession.h"
#include "tv/TVNotifications.h"

#include <giomm/inetaddress.h>
#include <giomm/inetsocketaddress.h>
#include <glibmm/main.h>

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>

#include <sys/random.h>

namespace vantrel {

namespace {

double secondsBetween(Date earlier, Date later)
{
    return std::chrono::duration<double>(later - earlier).count();
}

Date adding(Date date, double seconds)
{
    return date + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
}

}

std::string remoteTokenHash(const std::string& token)
{
    gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(token.data()), token.size());
    std::string result(digest);
    g_free(digest);
    return result;
}

ZelthRemoteServer& ZelthRemoteServer::shared()
{
    static ZelthRemoteServer* instance = new ZelthRemoteServer(Dependencies {
        .defaults = Defaults::standard(),
        .notifications = TVNotifications::shared(),
        .showToast = [](const Toast& toast) { BrowserStore::shared().showToast(toast); },
    });
    return *instance;
}

ZelthRemoteServer::ZelthRemoteServer(Dependencies dependencies)
    : m_dependencies(std::move(dependencies))
    , m_pairingLogPath(joinPath(m_dependencies.dataFolder.empty() ? dataRoot() : m_dependencies.dataFolder, RemotePairingLog::fileName))
    , m_pairingLog(RemotePairingLog::load(m_pairingLogPath, m_dependencies.clock(),
          pairingLogKeptBefore() ? RemotePairingLog::Previously::kept : RemotePairingLog::Previously::unknown))
{
    // The log cannot tell by itself that it was removed: a missing file is
    // also the first launch. So the preferences, another file in another
    // folder, note each path where a log has been written; a missing log
    // at a noted path was removed, and reads as the worst it could have
    // held. Removing both files at once is a factory reset, which also
    // forgets every paired phone.
    if (m_pairingLog != RemotePairingLog() || fileExists(m_pairingLogPath))
        notePairingLogKept();
}

bool ZelthRemoteServer::pairingLogKeptBefore() const
{
    auto paths = m_dependencies.defaults.stringArray(pairingLogsKey);
    return paths && std::find(paths->begin(), paths->end(), m_pairingLogPath) != paths->end();
}

void ZelthRemoteServer::notePairingLogKept()
{
    if (pairingLogKeptBefore())
        return;
    auto paths = m_dependencies.defaults.stringArray(pairingLogsKey).value_or(std::vector<std::string> {});
    paths.push_back(m_pairingLogPath);
    m_dependencies.defaults.setStringArray(pairingLogsKey, paths);
}

void ZelthRemoteServer::savePairingLog(std::function<void(bool written)> written)
{
    std::weak_ptr<bool> lifetime = m_lifetime;
    m_pairingLog.save(m_pairingLogPath, [this, lifetime, written = std::move(written)](bool landed) {
        if (lifetime.expired())
            return;
        // Noted once the log is there, so a note never stands for a log
        // that was never written.
        if (landed)
            notePairingLogKept();
        if (written)
            written(landed);
    });
}

ZelthRemoteServer::~ZelthRemoteServer()
{
    stop();
    for (auto& timer : m_timers)
        timer.disconnect();
}

ZelthRemoteServer::Scheduler ZelthRemoteServer::mainLoopScheduler()
{
    return [](double delay, std::function<void()> work) {
        auto milliseconds = static_cast<unsigned>(std::max(0.0, delay) * 1000.0 + 0.5);
        return Glib::signal_timeout().connect([work = std::move(work)] {
            work();
            return false;
        }, milliseconds);
    };
}

bool ZelthRemoteServer::systemRandom(uint8_t* buffer, size_t count)
{
    size_t filled = 0;
    while (filled < count) {
        ssize_t got = getrandom(buffer + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        filled += static_cast<size_t>(got);
    }
    return true;
}

void ZelthRemoteServer::start()
{
    if (m_listener)
        return;
    if (!m_dependencies.defaults.boolForKey(enabledKey))
        return;
    m_retry.disconnect();

    auto service = Gio::SocketService::create();
    uint16_t port = 0;
    try {
        if (m_dependencies.address) {
            auto address = Gio::InetAddress::create(*m_dependencies.address);
            if (!address)
                throw Glib::Error(G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, "not an address");
            Glib::RefPtr<Gio::SocketAddress> effective;
            service->add_address(Gio::InetSocketAddress::create(address, 0), Gio::Socket::Type::STREAM, Gio::Socket::Protocol::TCP, effective);
            if (auto inet = std::dynamic_pointer_cast<Gio::InetSocketAddress>(effective))
                port = inet->get_port();
        } else {
            port = service->add_any_inet_port();
        }
    } catch (const Glib::Error& error) {
        g_warning("The remote control could not listen (%s); trying again shortly.", error.what());
        scheduleStart(createRetryDelay);
        return;
    }
    if (port == 0) {
        scheduleStart(createRetryDelay);
        return;
    }
    service->signal_incoming().connect(
        [this](const Glib::RefPtr<Gio::SocketConnection>& connection, const Glib::RefPtr<Glib::Object>&) { return onIncoming(connection); },
        false);
    service->start();
    m_listener = service;
    m_port = port;
    if (m_dependencies.advertise)
        m_advertiser = std::make_unique<RemoteAdvertiser>(macName(), serviceType, port);
}

void ZelthRemoteServer::scheduleStart(double delay)
{
    m_retry.disconnect();
    // Each retry reads the switch again.
    m_retry = m_dependencies.schedule(delay, [this] { start(); });
}

void ZelthRemoteServer::stop()
{
    m_retry.disconnect();
    m_advertiser.reset();
    if (m_listener) {
        m_listener->stop();
        m_listener->close();
        m_listener.reset();
    }
    m_port = 0;
    auto sessions = std::move(m_sessions);
    m_sessions.clear();
    for (auto& [identity, session] : sessions)
        session->cancel();
}

bool ZelthRemoteServer::onIncoming(const Glib::RefPtr<Gio::SocketConnection>& connection)
{
    // Connections that never pair must not keep a paired phone out: the
    // oldest of them gives its place. Paired phones are never pushed out by
    // a newcomer, which has not paired yet.
    if (m_sessions.size() >= maximumSessions && !evictOldestUnpaired()) {
        try {
            connection->close();
        } catch (const Glib::Error&) {
        }
        return true;
    }
    auto session = std::make_shared<RemoteSession>(*this, connection, ++m_acceptedCount);
    m_sessions[session.get()] = session;
    session->start();
    return true;
}

bool ZelthRemoteServer::evictOldestUnpaired()
{
    std::shared_ptr<RemoteSession> oldest;
    for (const auto& [identity, session] : m_sessions) {
        if (session->isTrusted())
            continue;
        if (!oldest || session->acceptedOrder() < oldest->acceptedOrder())
            oldest = session;
    }
    if (!oldest)
        return false;
    // cancel() takes it off the list itself; erasing again keeps the count
    // right whichever way the close goes.
    oldest->cancel();
    m_sessions.erase(oldest.get());
    return true;
}

void ZelthRemoteServer::sessionEnded(RemoteSession& session)
{
    m_sessions.erase(&session);
}

void ZelthRemoteServer::scheduleForServer(double delay, std::function<void()> work)
{
    std::erase_if(m_timers, [](const sigc::connection& timer) { return !timer.connected(); });
    m_timers.push_back(m_dependencies.schedule(delay, std::move(work)));
}

const std::string& ZelthRemoteServer::macName()
{
    if (!m_macName) {
        std::string name = m_dependencies.name.value_or(g_get_host_name());
        m_macName = name.empty() ? "Ordinateur" : name;
    }
    return *m_macName;
}

bool ZelthRemoteServer::isTVOpen() const
{
    return tvControl.isOpen && tvControl.isOpen();
}

bool ZelthRemoteServer::isTrusted(const std::optional<std::string>& token) const
{
    if (!token || token->empty())
        return false;
    auto store = m_dependencies.defaults.stringDictionary(trustedKey);
    return store && store->contains(remoteTokenHash(*token));
}

std::optional<std::string> ZelthRemoteServer::issueToken(const std::string& deviceName)
{
    uint8_t bytes[32];
    if (!m_dependencies.random(bytes, sizeof bytes))
        return std::nullopt;
    gchar* encoded = g_base64_encode(bytes, sizeof bytes);
    std::string token(encoded);
    g_free(encoded);
    auto store = m_dependencies.defaults.stringDictionary(trustedKey).value_or(std::map<std::string, std::string> {});
    // Only the digest is kept: the file never holds a working token.
    std::string digest = remoteTokenHash(token);
    store[digest] = deviceName;
    m_dependencies.defaults.setStringDictionary(trustedKey, store);
    // The pairing date lets the settings card tell apart two phones of one
    // name. Dates of phones no longer trusted are dropped on the way.
    auto dates = m_dependencies.defaults.stringDictionary(trustedDatesKey).value_or(std::map<std::string, std::string> {});
    std::erase_if(dates, [&store](const auto& entry) { return !store.contains(entry.first); });
    dates[digest] = iso8601(m_dependencies.clock());
    m_dependencies.defaults.setStringDictionary(trustedDatesKey, dates);
    return token;
}

std::vector<std::string> ZelthRemoteServer::trustedDevices() const
{
    std::vector<std::string> names;
    if (auto store = m_dependencies.defaults.stringDictionary(trustedKey)) {
        for (const auto& [digest, name] : *store)
            names.push_back(name);
    }
    // Byte order of UTF-8 text is the order of its code points.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<ZelthRemoteServer::TrustedDevice> ZelthRemoteServer::trustedDeviceEntries() const
{
    std::vector<TrustedDevice> devices;
    auto store = m_dependencies.defaults.stringDictionary(trustedKey);
    if (!store)
        return devices;
    auto dates = m_dependencies.defaults.stringDictionary(trustedDatesKey).value_or(std::map<std::string, std::string> {});
    for (const auto& [digest, name] : *store) {
        TrustedDevice device { digest, name, std::nullopt };
        if (auto date = dates.find(digest); date != dates.end())
            device.pairedAt = parseIso8601(date->second);
        devices.push_back(std::move(device));
    }
    std::stable_sort(devices.begin(), devices.end(), [](const TrustedDevice& left, const TrustedDevice& right) {
        if (left.name != right.name)
            return left.name < right.name;
        // Undated entries are the older ones.
        return left.pairedAt.value_or(Date {}) < right.pairedAt.value_or(Date {});
    });
    return devices;
}

void ZelthRemoteServer::forgetDevice(const std::string& digest)
{
    auto& defaults = m_dependencies.defaults;
    if (auto store = defaults.stringDictionary(trustedKey); store && store->erase(digest)) {
        if (store->empty())
            defaults.remove(trustedKey);
        else
            defaults.setStringDictionary(trustedKey, *store);
    }
    if (auto dates = defaults.stringDictionary(trustedDatesKey); dates && dates->erase(digest)) {
        if (dates->empty())
            defaults.remove(trustedDatesKey);
        else
            defaults.setStringDictionary(trustedDatesKey, *dates);
    }
}

void ZelthRemoteServer::forgetAllDevices()
{
    m_dependencies.defaults.remove(trustedKey);
    m_dependencies.defaults.remove(trustedDatesKey);
}

std::optional<std::string> ZelthRemoteServer::makePairingCode()
{
    uint8_t bytes[4];
    if (!m_dependencies.random(bytes, sizeof bytes))
        return std::nullopt;
    uint32_t value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    char code[8];
    std::snprintf(code, sizeof code, "%04u", value % 10000);
    return std::string(code);
}

double ZelthRemoteServer::lockDurationFor(int step)
{
    return lockDuration * std::pow(lockGrowth, std::clamp(step, 1, longestLockStep) - 1);
}

namespace {

// The entries of a log younger than a day.
size_t countWithinADay(const std::deque<Date>& log, Date now)
{
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [now](Date entry) { return secondsBetween(entry, now) < ZelthRemoteServer::dayLength; }));
}

// When a log holding `bound` entries or more within a day drops below it:
// when the entry that makes it `bound` turns a day old.
std::optional<Date> boundEnds(const std::deque<Date>& log, Date now, size_t bound)
{
    std::vector<Date> recent;
    for (Date entry : log) {
        if (secondsBetween(entry, now) < ZelthRemoteServer::dayLength)
            recent.push_back(entry);
    }
    if (recent.size() < bound)
        return std::nullopt;
    return adding(recent[recent.size() - bound], ZelthRemoteServer::dayLength);
}

}

void ZelthRemoteServer::recordFailure(const std::string& peer, std::function<void(bool kept)> kept)
{
    Date now = m_dependencies.clock();
    auto& log = m_pairingLog;
    log.dailyFailures.push_back(now);
    log.dailyFailuresByPeer[peer].push_back(now);
    // The pace does not matter: spreading guesses out only spreads the
    // series, whose locks grow all the same. Wrong codes typed during a lock
    // (on connections that had their code before it) count toward the next.
    if (++log.failuresSinceLock >= wrongCodesBeforeLock) {
        log.failuresSinceLock = 0;
        log.lockStep = std::min(log.lockStep + 1, longestLockStep);
        Date end = adding(now, lockDurationFor(log.lockStep));
        if (!log.lockedUntil || end > *log.lockedUntil)
            log.lockedUntil = end;
    }
    // Peers quiet for a day are forgotten.
    log.trim(now);
    // Saved after every wrong code, so that a restart of the program finds
    // each one counted; the session answers once it is on the disk.
    savePairingLog(std::move(kept));
}

void ZelthRemoteServer::pairingSucceeded()
{
    // The person in front of the screen typed the code shown: the wrong
    // codes before it were theirs or are past. A lock running goes on.
    if (m_pairingLog.failuresSinceLock == 0 && m_pairingLog.lockStep == 0)
        return;
    m_pairingLog.failuresSinceLock = 0;
    m_pairingLog.lockStep = 0;
    savePairingLog();
}

bool ZelthRemoteServer::isClosedUntilReopened() const
{
    return m_pairingLog.closedUntilReopened;
}

void ZelthRemoteServer::reopenPairing()
{
    m_pairingLog = RemotePairingLog();
    savePairingLog();
}

bool ZelthRemoteServer::isLocked() const
{
    return m_pairingLog.lockedUntil && *m_pairingLog.lockedUntil > m_dependencies.clock();
}

bool ZelthRemoteServer::dailyBoundReached(const std::string& peer) const
{
    Date now = m_dependencies.clock();
    if (countWithinADay(m_pairingLog.dailyFailures, now) >= wrongCodesPerDay)
        return true;
    auto found = m_pairingLog.dailyFailuresByPeer.find(peer);
    return found != m_pairingLog.dailyFailuresByPeer.end() && countWithinADay(found->second, now) >= wrongCodesPerPeerPerDay;
}

std::optional<std::string> ZelthRemoteServer::pairingRefusal(const std::string& peer) const
{
    Date now = m_dependencies.clock();
    if (m_pairingLog.closedUntilReopened)
        return std::string(closedHelloReason);
    // A lock read back from the profile may end up to a second later than
    // it was set (the file keeps whole seconds): it is still a first lock.
    if (isLocked())
        return std::string(secondsBetween(now, *m_pairingLog.lockedUntil) <= lockDuration + 1 ? lockedHelloReason : longLockHelloReason);
    if (dailyBoundReached(peer))
        return std::string(dailyBoundHelloReason);
    return std::nullopt;
}

std::optional<Date> ZelthRemoteServer::pairingClosedUntil(const std::string& peer) const
{
    Date now = m_dependencies.clock();
    std::optional<Date> until;
    if (m_pairingLog.closedUntilReopened)
        return Date::max();
    auto later = [&until](std::optional<Date> candidate) {
        if (candidate && (!until || *candidate > *until))
            until = candidate;
    };
    if (isLocked())
        later(m_pairingLog.lockedUntil);
    later(boundEnds(m_pairingLog.dailyFailures, now, wrongCodesPerDay));
    if (auto found = m_pairingLog.dailyFailuresByPeer.find(peer); found != m_pairingLog.dailyFailuresByPeer.end())
        later(boundEnds(found->second, now, wrongCodesPerPeerPerDay));
    return until;
}

bool ZelthRemoteServer::allowCodeFor(const std::string& peer)
{
    Date now = m_dependencies.clock();
    auto& issued = m_codesByPeer[peer];
    while (!issued.empty() && secondsBetween(issued.front(), now) >= peerWindow)
        issued.pop_front();
    if (issued.size() >= codesPerPeerPerMinute)
        return false;
    issued.push_back(now);
    // Peers that have been quiet for a minute are forgotten.
    std::erase_if(m_codesByPeer, [&](const auto& entry) {
        return entry.first != peer && (entry.second.empty() || secondsBetween(entry.second.back(), now) >= peerWindow);
    });
    return true;
}

void ZelthRemoteServer::announcePairingCode(const std::string& code, const std::string& deviceName)
{
    if (!m_dependencies.showToast)
        return;
    m_dependencies.showToast(Toast {
        .icon = "appletvremote.gen4.fill",
        .title = formatL("Code télécommande : %@", { code }),
        .subtitle = formatL("À taper sur « %@ »", { deviceName }),
        .tint = "indigo",
        .style = Toast::Style::zelth,
        .duration = codeToastDuration,
    });
}

void ZelthRemoteServer::announcePaired(const std::string& deviceName)
{
    if (!m_dependencies.showToast)
        return;
    m_dependencies.showToast(Toast {
        .icon = "checkmark.circle.fill",
        .title = formatL("« %@ » est votre télécommande", { deviceName }),
        .subtitle = L("Vantrel Cinéma se pilote depuis l'appareil"),
        .tint = "green",
        .style = Toast::Style::zelth,
        .duration = 3.2,
    });
}

}
