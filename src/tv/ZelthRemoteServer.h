// The phone remote's server: a TCP listener on the local network, advertised
// as "_vncinema._tcp", that pairs phones with a 4-digit code shown on screen,
// trusts them afterwards by a token whose SHA-256 digest it keeps in the user
// defaults, and turns their commands and questions into TV mode actions.
// Wrong pairing codes lead to locks that grow with each series and to daily
// bounds per peer and overall, so guessing a code stays hopeless; they are
// kept in the profile, so a restart lifts none of them. One
// shared instance for the whole run (tests build their own); everything runs
// on the main thread. The traffic is plain JSON lines over TCP, which is what
// the phone application speaks: the token and the code cross the local
// network in clear text.
#pragma once

#include "browser/Toast.h"
#include "platform/Date.h"
#include "tv/RemotePairingLog.h"
#include "tv/TVCommand.h"

#include <giomm/socketconnection.h>
#include <giomm/socketservice.h>
#include <sigc++/connection.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class Defaults;
class RemoteAdvertiser;
class RemoteSession;
class TVNotifications;

// SHA-256 of the text's UTF-8 bytes as 64 lower-case hexadecimal digits.
std::string remoteTokenHash(const std::string& token);

class ZelthRemoteServer {
public:
    // What the server drives of the TV mode. The TV views install the
    // manager's operations; without them the mode counts as closed and the
    // commands do nothing.
    struct TVControl {
        std::function<bool()> isOpen;
        std::function<void()> open;
        std::function<void()> close;
        std::function<void(TVCommand)> handle;
    };
    // Runs `work` once after `delay` seconds until the connection is
    // dropped. The program's is a main-loop timer; tests give a clock of
    // their own.
    using Scheduler = std::function<sigc::connection(double delay, std::function<void()> work)>;
    // Fills the buffer with secure random bytes; false when the system could
    // not give them.
    using RandomSource = std::function<bool(uint8_t* buffer, size_t count)>;

    struct Dependencies {
        Defaults& defaults;
        TVNotifications& notifications;
        // Where the pairing announcements go (the browser's toasts).
        std::function<void(const Toast&)> showToast;
        // The address to listen on; none listens on every address.
        std::optional<std::string> address {};
        Clock clock { now };
        Scheduler schedule { mainLoopScheduler() };
        RandomSource random { systemRandom };
        // The name phones see; none asks the system once.
        std::optional<std::string> name {};
        // Whether the service is announced on the local network.
        bool advertise { true };
        // The folder that holds the log of wrong pairing codes
        // ("remote-pairing.json"); empty means the profile's data folder.
        std::string dataFolder {};
    };

    // Limits of the protocol.
    static constexpr size_t maximumSessions = 6;
    static constexpr size_t readSize = 16384;
    static constexpr size_t maximumBuffer = 64000;
    static constexpr size_t maximumNameLength = 60;
    static constexpr size_t maximumQuestionLength = 300;
    static constexpr int commandsPerWindow = 26;
    static constexpr double commandWindow = 1.0;
    // Questions are counted like commands: each one can open the TV mode
    // and start a search, so a phone sending them without pause would
    // otherwise make the program navigate without end.
    static constexpr int questionsPerWindow = 26;
    static constexpr double questionWindow = 1.0;
    static constexpr int wrongCodesPerSession = 5;
    // Pairing codes have four digits, so guesses are what must be scarce.
    // Every tenth wrong code since the last lock, at any pace, locks
    // pairing for new phones; each lock of a series lasts `lockGrowth`
    // times the one before it, from 900 s (15 min, 1 h, 4 h, 16 h, 2.7 days,
    // 10.7 days…). A phone paired with its right code ends the series.
    static constexpr int wrongCodesBeforeLock = 10;
    static constexpr double lockDuration = 900;
    static constexpr double lockGrowth = 4;
    // Locks stop growing past this step of the series (about 120 years).
    static constexpr int longestLockStep = 12;
    // Besides, wrong codes of the last 24 hours are bounded per peer address
    // and for the whole server: past a bound, "hello" gets no code until
    // the oldest of them is a day old.
    static constexpr double dayLength = 86400;
    static constexpr size_t wrongCodesPerPeerPerDay = 10;
    static constexpr size_t wrongCodesPerDay = 20;
    // Delays, in seconds.
    static constexpr double closeDelay = 0.3;
    static constexpr double commandStateDelay = 0.4;
    static constexpr double askStateDelay = 2.5;
    static constexpr double askAfterOpening = 2.2;
    static constexpr double askWhileOpen = 0.1;
    static constexpr double idleTimeout = 15.0;
    static constexpr double pendingCodeTimeout = 120.0;
    static constexpr double createRetryDelay = 10.0;
    // A peer address gets at most this many codes in a minute, so one idle
    // phone cannot flood the screen with codes.
    static constexpr size_t codesPerPeerPerMinute = 5;
    static constexpr double peerWindow = 60.0;
    static constexpr double codeToastDuration = 60.0;

    static constexpr const char* serviceType = "_vncinema._tcp";
    static constexpr const char* enabledKey = "remoteEnabled";
    static constexpr const char* trustedKey = "remoteTrusted";
    // When each trusted phone paired, by the same digests as the trust
    // store: a key of its own, so the trust store keeps its shape.
    static constexpr const char* trustedDatesKey = "remoteTrustedDates";
    // The name a phone that gives none is shown and kept under.
    static constexpr const char* unnamedDevice = "Téléphone";
    static constexpr const char* lockedHelloReason = "Trop d'essais récents. Réessayez dans un quart d'heure.";
    static constexpr const char* wrongCodeReason = "Trop d'essais. Relancez la connexion pour obtenir un nouveau code.";
    static constexpr const char* throttledHelloReason = "Trop de codes demandés. Réessayez dans une minute.";
    static constexpr const char* longLockHelloReason = "Trop d'essais récents. Réessayez plus tard.";
    static constexpr const char* dailyBoundHelloReason = "Trop d'essais aujourd'hui. Réessayez demain.";
    static constexpr const char* closedHelloReason = "Appairage fermé. Rouvrez-le sur l'ordinateur : Réglages, Vantrel Cinéma, Télécommande.";
    // The pairing logs this program has kept, by path (see the constructor).
    static constexpr const char* pairingLogsKey = "remotePairingLogs";

    // One trusted phone as the store holds it.
    struct TrustedDevice {
        // The digest of its token, which names the entry.
        std::string digest;
        std::string name;
        // When it paired; none for phones paired before dates were kept.
        std::optional<Date> pairedAt;
    };

    static ZelthRemoteServer& shared();
    explicit ZelthRemoteServer(Dependencies dependencies);
    ~ZelthRemoteServer();

    ZelthRemoteServer(const ZelthRemoteServer&) = delete;
    ZelthRemoteServer& operator=(const ZelthRemoteServer&) = delete;

    // Starts listening when "remoteEnabled" is on and no listener runs.
    // Safe to call again.
    void start();
    // Closes the listener and every phone connection.
    void stop();

    bool isRunning() const { return m_listener != nullptr; }
    // The port the listener was given; 0 while stopped.
    uint16_t port() const { return m_port; }
    size_t sessionCount() const { return m_sessions.size(); }

    // The name phones see: the host name, or "Ordinateur" when there is none.
    const std::string& macName();
    Defaults& defaults() { return m_dependencies.defaults; }

    // The TV mode as the server sees it.
    TVControl tvControl;
    bool isTVOpen() const;

    // Pairing and trust.
    bool isTrusted(const std::optional<std::string>& token) const;
    // A new token for `deviceName`, its digest stored; none when the system
    // gave no random bytes (nothing is stored then).
    std::optional<std::string> issueToken(const std::string& deviceName);
    // The stored device names, in ascending order of their code points.
    std::vector<std::string> trustedDevices() const;
    // The stored phones in the same order (the earlier pairing first among
    // equal names).
    std::vector<TrustedDevice> trustedDeviceEntries() const;
    // Forgets one phone: its token is no longer trusted at its next "hello".
    // A session it already has keeps working until it ends.
    void forgetDevice(const std::string& digest);
    // Forgets every phone.
    void forgetAllDevices();
    // Four digits; none when the system gave no random bytes.
    std::optional<std::string> makePairingCode();
    // Counts a wrong code from `peer` (its address), locked or not, and
    // writes it to the disk; `kept`, when given, runs on the main thread
    // once the write is done, with whether it landed.
    void recordFailure(const std::string& peer = {}, std::function<void(bool kept)> kept = {});
    // A right code paired a phone: the series of locks starts again.
    void pairingSucceeded();
    // Whether a lock of the series runs now.
    bool isLocked() const;
    // Whether pairing of new phones is closed because the log of wrong
    // codes was damaged or removed, until the person at the computer
    // reopens it.
    bool isClosedUntilReopened() const;
    // The person at the computer reopens pairing: the locks, the series
    // and the day's wrong codes start again from nothing.
    void reopenPairing();
    // Whether `peer`, or the whole server, has had its day's wrong codes.
    bool dailyBoundReached(const std::string& peer) const;
    // Why a "hello" from `peer` without a trusted token gets no code now
    // (the text the phone shows); none while pairing is open to it.
    std::optional<std::string> pairingRefusal(const std::string& peer) const;
    // When pairing opens again for `peer` by time alone; none while it is
    // open, the end of time while it waits to be reopened.
    std::optional<Date> pairingClosedUntil(const std::string& peer) const;
    // The length of the `step`-th lock of a series (1 for the first).
    static double lockDurationFor(int step);
    void announcePairingCode(const std::string& code, const std::string& deviceName);
    void announcePaired(const std::string& deviceName);

    // Whether `peer` may get one more code now; counts it when it may.
    bool allowCodeFor(const std::string& peer);

    // Plumbing for the sessions.
    Date currentTime() const { return m_dependencies.clock(); }
    sigc::connection schedule(double delay, std::function<void()> work) { return m_dependencies.schedule(delay, std::move(work)); }
    // Delayed work that outlives the session that asked for it, dropped
    // with the server.
    void scheduleForServer(double delay, std::function<void()> work);
    TVNotifications& notifications() { return m_dependencies.notifications; }
    void sessionEnded(RemoteSession& session);

    static Scheduler mainLoopScheduler();
    static bool systemRandom(uint8_t* buffer, size_t count);

private:
    bool onIncoming(const Glib::RefPtr<Gio::SocketConnection>& connection);
    // Closes the oldest session that has not paired, to make room for a
    // newcomer; false when every session has paired.
    bool evictOldestUnpaired();
    void scheduleStart(double delay);
    void savePairingLog(std::function<void(bool written)> written = {});
    // Whether a pairing log was kept at this profile's path before, and
    // the note that one is.
    bool pairingLogKeptBefore() const;
    void notePairingLogKept();

    Dependencies m_dependencies;
    Glib::RefPtr<Gio::SocketService> m_listener;
    uint16_t m_port { 0 };
    std::map<RemoteSession*, std::shared_ptr<RemoteSession>> m_sessions;
    uint64_t m_acceptedCount { 0 };
    std::optional<std::string> m_macName;
    // The locks and the day's wrong codes, as the profile keeps them.
    std::string m_pairingLogPath;
    RemotePairingLog m_pairingLog;
    std::map<std::string, std::deque<Date>> m_codesByPeer;
    std::unique_ptr<RemoteAdvertiser> m_advertiser;
    sigc::connection m_retry;
    std::vector<sigc::connection> m_timers;
    // Held while the server lives: writes that land after it is gone find
    // it expired.
    std::shared_ptr<bool> m_lifetime { std::make_shared<bool>(true) };
};

}
