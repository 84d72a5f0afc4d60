// What the phone remote's server remembers of wrong pairing codes: the
// series of locks and the wrong codes of the last day, overall and by peer
// address. It lives in the profile's "remote-pairing.json", written after
// every change and read back at the next launch, so that restarting the
// program neither lifts a lock nor hands a guesser a fresh day of tries.
#pragma once

#include "platform/Date.h"

#include <cstdint>
#include <deque>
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

    // The safe reading of a log that is there but cannot be read (damaged,
    // oversized, not a file): as if every wrong code the day allows had
    // just been typed. Pairing a new phone then waits a day, which is the
    // most a guesser could ever have been kept waiting by the daily bound,
    // so a damaged file never gives a try more than an intact one would;
    // phones already paired are still welcomed by their token.
    static RemotePairingLog spentDay(Date now);

    // Reads the log the last run left at `path`, as of `now`. A missing
    // file gives an empty log (a first launch). A file that is there but
    // cannot be read or decoded, is too large or holds values out of range
    // is set aside by the checked reader and gives spentDay; that log is
    // written in its place at once, so the next launch reads it again
    // rather than nothing. Dates later than `now` (a clock set back, or an
    // edited file) count as `now`, so they still count for a whole day.
    static RemotePairingLog load(const std::string& path, Date now);
    // Queues an atomic write of the log (mode 0600) on the disk queue.
    void save(const std::string& path) const;

    friend bool operator==(const RemotePairingLog&, const RemotePairingLog&) = default;
};

std::optional<std::string> encodeJSON(const RemotePairingLog& log);
// None when the text is not the stored form or a value is out of range.
std::optional<RemotePairingLog> decodeRemotePairingLog(std::string_view text);

}
