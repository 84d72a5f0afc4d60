#include "tv/RemotePairingLog.h"

#include "platform/DamagedFileReports.h"
#include "platform/FileSystem.h"
#include "platform/MainQueue.h"
#include "platform/PathParts.h"
#include "platform/SerialQueue.h"
#include "storage/Json.h"
#include "storage/JsonCursor.h"
#include "storage/SaveJSON.h"
#include "tv/ZelthRemoteServer.h"

#include <glib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

namespace vantrel {

namespace {

Date adding(Date date, double seconds)
{
    return date + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
}

// The stored form keeps whole seconds: a date is written rounded up, so
// that a wrong code read back counts a little longer, never shorter, and a
// lock read back ends a little later, never sooner.
Date roundedUp(Date date)
{
    Date whole = wholeSeconds(date);
    return whole < date ? whole + std::chrono::seconds(1) : whole;
}

// Keeps the entries of one log younger than a day at `now`, oldest first,
// and of them the newest `bound`.
void trimEntries(std::deque<Date>& entries, Date now, size_t bound)
{
    // Compared, not subtracted: a date of a damaged file centuries away
    // would overflow a difference.
    Date dayAgo = adding(now, -ZelthRemoteServer::dayLength);
    std::erase_if(entries, [dayAgo](Date entry) { return entry <= dayAgo; });
    std::sort(entries.begin(), entries.end());
    while (entries.size() > bound)
        entries.pop_front();
}

void writeEntries(JsonWriter& writer, const std::deque<Date>& entries)
{
    writer.beginArray();
    for (Date entry : entries)
        writer.value(roundedUp(entry));
    writer.endArray();
}

std::deque<Date> readEntries(JsonCursor& in)
{
    std::deque<Date> entries;
    in.forEachElement([&] { entries.push_back(in.readDate()); });
    return entries;
}

RemotePairingLog readLog(JsonCursor& in)
{
    RemotePairingLog log;
    unsigned seen = 0;
    in.forEachMember([&](std::string_view key) {
        if (key == "failuresSinceLock") {
            int64_t count = in.readInt();
            if (count < 0 || count >= ZelthRemoteServer::wrongCodesBeforeLock)
                JsonCursor::fail("wrong codes since the lock out of range");
            log.failuresSinceLock = static_cast<int>(count);
            seen |= 1;
        } else if (key == "lockStep") {
            int64_t step = in.readInt();
            if (step < 0 || step > ZelthRemoteServer::longestLockStep)
                JsonCursor::fail("lock step out of range");
            log.lockStep = static_cast<int>(step);
            seen |= 2;
        } else if (key == "lockedUntil") {
            log.lockedUntil = in.readDate();
        } else if (key == "closedUntilReopened") {
            log.closedUntilReopened = in.readBool();
        } else if (key == "dailyFailures") {
            log.dailyFailures = readEntries(in);
            seen |= 4;
        } else if (key == "dailyFailuresByPeer") {
            log.dailyFailuresByPeer.clear();
            in.forEachMember([&](std::string_view peer) {
                if (peer.size() > RemotePairingLog::maximumPeerLength)
                    JsonCursor::fail("peer address too long");
                std::string name(peer);
                log.dailyFailuresByPeer[name] = readEntries(in);
            });
            seen |= 8;
        } else {
            in.skipValue();
        }
    });
    // Every key the server writes must be there: a log cut short would
    // otherwise read as one with no wrong codes.
    if (seen != 15)
        JsonCursor::fail("pairing log incomplete");
    return log;
}

}

void RemotePairingLog::trim(Date now)
{
    trimEntries(dailyFailures, now, ZelthRemoteServer::wrongCodesPerDay);
    for (auto& [peer, entries] : dailyFailuresByPeer)
        trimEntries(entries, now, ZelthRemoteServer::wrongCodesPerPeerPerDay);
    std::erase_if(dailyFailuresByPeer, [](const auto& entry) { return entry.second.empty(); });
    if (dailyFailuresByPeer.size() <= maximumPeers)
        return;
    // Past the peer bound, the peers whose last wrong code is the oldest go
    // first: their daily bound is the nearest to lifting anyway.
    std::vector<std::pair<Date, std::string>> byLatest;
    for (const auto& [peer, entries] : dailyFailuresByPeer)
        byLatest.emplace_back(entries.back(), peer);
    std::sort(byLatest.begin(), byLatest.end());
    for (size_t index = 0; index + maximumPeers < byLatest.size(); ++index)
        dailyFailuresByPeer.erase(byLatest[index].second);
}

RemotePairingLog RemotePairingLog::closedAfterLoss(Date now)
{
    RemotePairingLog log;
    log.closedUntilReopened = true;
    log.lockStep = ZelthRemoteServer::longestLockStep;
    log.failuresSinceLock = ZelthRemoteServer::wrongCodesBeforeLock - 1;
    log.lockedUntil = adding(now, ZelthRemoteServer::lockDurationFor(ZelthRemoteServer::longestLockStep));
    log.dailyFailures.assign(ZelthRemoteServer::wrongCodesPerDay, now);
    return log;
}

RemotePairingLog RemotePairingLog::load(const std::string& path, Date now, Previously previously)
{
    // Whatever sets this file aside tells the person that pairing is
    // closed, and how to reopen it, rather than that a store starts empty.
    DamagedFileReports::setFallback(path, DamagedFileReport::Fallback::pairingClosed);
    auto closed = [&](const char* why) {
        g_warning("The remote's pairing log %s %s: pairing new phones stays closed until it is reopened on this computer.", path.c_str(), why);
        auto fallback = closedAfterLoss(now);
        fallback.save(path);
        return fallback;
    };
    // What stands at the path itself, a link not followed: a link, even
    // one to an intact log elsewhere, is no log this program wrote, and a
    // dangling one is not the first launch it would read as.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        bool gone = errno == ENOENT || errno == ENOTDIR;
        if (!gone || previously == Previously::kept) {
            // Nothing was set aside to tell of: the person hears of the
            // closed pairing all the same.
            DamagedFileReports::add({ path, std::nullopt, gone ? DamagedFileReport::Found::missing : DamagedFileReport::Found::damaged,
                DamagedFileReport::Fallback::pairingClosed });
            return closed(gone ? "was removed" : "cannot be looked at");
        }
        return RemotePairingLog();
    }
    if (S_ISLNK(info.st_mode)) {
        setAsideDamagedFile(path);
        return closed("was replaced by a link");
    }
    auto stored = loadJSONFrom(path, decodeRemotePairingLog, maximumFileBytes);
    // Reading what the reader refused as empty would lift every lock and
    // restart the day's count.
    if (!stored)
        return closed("could not be read");
    auto log = std::move(*stored);
    auto notLater = [now](Date& date) { date = std::min(date, now); };
    std::for_each(log.dailyFailures.begin(), log.dailyFailures.end(), notLater);
    for (auto& [peer, entries] : log.dailyFailuresByPeer)
        std::for_each(entries.begin(), entries.end(), notLater);
    // No lock of the series is longer than the last step's: a later end
    // comes from a clock set back, and is brought within that length.
    if (log.lockedUntil)
        log.lockedUntil = std::min(*log.lockedUntil, adding(now, ZelthRemoteServer::lockDurationFor(ZelthRemoteServer::longestLockStep)));
    log.trim(now);
    return log;
}

void RemotePairingLog::save(const std::string& path, std::function<void(bool written)> written) const
{
    auto bytes = encodeJSON(*this);
    if (!bytes)
        return;
    SerialQueue::disk().submit([bytes = std::move(*bytes), path, written = std::move(written)] {
        bool landed = writeAtomically(bytes, path);
        // The replacement is a rename: the folder is flushed too, so that a
        // wrong code counted survives a power cut, not only a kill.
        if (landed) {
            int folder = ::open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folder >= 0) {
                landed = ::fsync(folder) == 0;
                ::close(folder);
            }
        }
        if (written)
            MainQueue::post([written, landed] { written(landed); });
    });
}

std::optional<std::string> encodeJSON(const RemotePairingLog& log)
{
    JsonWriter writer(256 + (log.dailyFailures.size() + log.dailyFailuresByPeer.size() * 4) * 32);
    writer.beginObject();
    writer.field("failuresSinceLock", log.failuresSinceLock);
    writer.field("lockStep", log.lockStep);
    if (log.lockedUntil)
        writer.field("lockedUntil", roundedUp(*log.lockedUntil));
    if (log.closedUntilReopened)
        writer.field("closedUntilReopened", true);
    writer.key("dailyFailures");
    writeEntries(writer, log.dailyFailures);
    writer.key("dailyFailuresByPeer");
    writer.beginObject();
    for (const auto& [peer, entries] : log.dailyFailuresByPeer) {
        writer.key(peer);
        writeEntries(writer, entries);
    }
    writer.endObject();
    writer.endObject();
    return std::move(writer).result();
}

std::optional<RemotePairingLog> decodeRemotePairingLog(std::string_view text)
{
    try {
        JsonCursor in(text);
        auto log = readLog(in);
        in.finish();
        return log;
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

}
