// What the phone remote's server remembers of wrong pairing codes: the
// series of locks and the wrong codes of the last day, overall and by peer
// address. It lives in the profile's "remote-pairing.json", written after
// every change and read back at the next launch, so that restarting the
// program neither lifts a lock nor hands a guesser a fresh day of tries.
#pragma once

#include "platform/Date.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

struct RemotePairingLog {
    // Wrong codes since the last lock began, and locks since the series
    // began.
    int failuresSinceLock { 0 };
    int lockStep { 0 };
    std::optional<Date> lockedUntil;
    // Wrong codes of the last day, oldest first: all of them, and by peer.
    std::deque<Date> dailyFailures;
    std::map<std::string, std::deque<Date>> dailyFailuresByPeer;

    static constexpr const char* fileName = "remote-pairing.json";
    // The largest file read: the log holds at most a few dozen dates (see
    // trim), a few kilobytes, so anything larger is damaged.
    static constexpr uint64_t maximumFileBytes = 64 * 1024;
    // The peers kept: far more than one day's wrong codes can come from,
    // since the server's own daily bound stops pairing well before.
    static constexpr size_t maximumPeers = 64;
    // A peer's address as text (an IPv6 address with its zone fits).
    static constexpr size_t maximumPeerLength = 128;

    // Drops what no longer counts at `now`: wrong codes a day old, peers
    // left without any, and the older entries of a log past its daily
    // bound (the bound only ever looks at its newest `bound` entries, so
    // nothing it decides changes). Keeps the log, and its file, small.
    void trim(Date now);

    // Set by the safe reading below: pairing of new phones stays closed
    // until the person at the computer reopens it (reopenPairing of the
    // server); a lock or bound that ends by time does not lift it.
    bool closedUntilReopened { false };

    // The safe reading of a log that is there but cannot be read (damaged,
    // oversized, not a file, a link), or that is gone although one was
    // kept before: the worst the lost log could have held. The longest lock
    // of the series runs from `now`, the series stands at its last step
    // with one wrong code short of the next lock, and the day's wrong codes
    // are spent, so no guesser gets a wait shorter or a try more than the
    // lost log would have allowed; phones already paired are still
    // welcomed by their token.
    static RemotePairingLog closedAfterLoss(Date now);

    // Whether a log was kept at the path before, as the caller remembers
    // it apart from the log itself: only then can a missing file mean the
    // log was removed rather than a first launch.
    enum class Previously { unknown, kept };

    // Reads the log the last run left at `path`, as of `now`. A missing
    // file gives an empty log (a first launch) unless a log was kept there
    // before, which gives closedAfterLoss. A file that is there but cannot
    // be read or decoded, is too large, holds values out of range, or is a
    // link (dangling or not) is set aside and gives closedAfterLoss too;
    // that log is written in its place at once, so the next launch reads
    // it again rather than nothing. Dates later than `now` (a clock set
    // back, or an edited file) count as `now`, so they still count for a
    // whole day.
    static RemotePairingLog load(const std::string& path, Date now, Previously previously = Previously::unknown);
    // Writes the log (mode 0600) atomically on the disk queue and flushes
    // it to the disk; `written`, when given, runs on the main thread
    // afterwards with whether the write landed.
    void save(const std::string& path, std::function<void(bool written)> written = {}) const;

    friend bool operator==(const RemotePairingLog&, const RemotePairingLog&) = default;
};

std::optional<std::string> encodeJSON(const RemotePairingLog& log);
// None when the text is not the stored form or a value is out of range.
std::optional<RemotePairingLog> decodeRemotePairingLog(std::string_view text);

}
