// One download of an offered update, from the request to a verified install
// unit waiting in its working folder. The transfer runs on the main loop
// and streams into a private folder "QuilmUpdate-<UUID>" (0700) while a
// worker thread writes and hashes it; the digest, the unpacking and every
// check of the unpacked unit run on that worker too. Whatever ends the
// download short (a refusal, a failure, a cancellation) removes the working
// folder before it is reported. Created and driven on the main thread.
#pragma once

#include "platform/Cancellation.h"
#include "platform/Error.h"
#include "updates/UpdateFeedConfig.h"
#include "updates/UpdateInfo.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

class SerialQueue;

// An archive this large or larger is refused (300,000,000 bytes).
constexpr int64_t largestUpdateArchive = 299'999'999;
bool archiveSizeAllowed(int64_t bytes);

// What the unpacked install unit must be: the running program's identifier,
// the offered version, sealed and signed by the pinned key.
struct UnitExpectations {
    std::string identifier;
    std::string version;
    std::string publicKey;
};

// Unpacks the archive into `folder` (which exists), finds the install unit
// in it and checks it, in this order: identity, version, integrity,
// signer. Gives the unit's path or the refusal. Runs on any thread; stops
// with an error when `cancelled` turns true.
Expected<std::string> unpackAndVerify(const std::string& archivePath, const std::string& folder, const UnitExpectations& expected, const std::atomic<bool>& cancelled);

class UpdateDownload : public std::enable_shared_from_this<UpdateDownload> {
public:
    struct Settings {
        // The address of the archive and the expected digest (64 lower-case
        // hexadecimal digits), already checked.
        Url url;
        std::string expectedDigest;
        // The version the unpacked unit must carry.
        std::string version;
        // The running program's identifier, which the unit must carry.
        std::string identifier;
        // Where the working folder is made: beside the install unit, so the
        // staged unit can be moved into place on the same file system.
        std::string workingParent;
        std::string userAgent;
        UpdateFeedConfig feed;
    };

    struct Callbacks {
        // From 0 up to (not reaching) 0.8 while the archive arrives.
        std::function<void(double)> progress;
        // The digest matched: the archive is being unpacked and checked.
        std::function<void()> verifying;
        // The staged install unit, or why there is none.
        std::function<void(Expected<std::string>)> finished;
    };

    // Starts at once; the callbacks run on the main loop, never inside the
    // call, and none after cancel().
    static std::shared_ptr<UpdateDownload> start(Settings settings, Callbacks callbacks, SerialQueue& worker);

    ~UpdateDownload();

    // Stops the transfer and the checks; the working folder is removed on
    // the worker (drain it to wait for that).
    void cancel();

    const std::string& workingFolder() const { return m_folder; }

    // Bytes that may wait for the worker before the transfer holds back.
    static constexpr int64_t queuedBytesLimit = 8 << 20;

private:
    struct Disk;

    UpdateDownload(Settings settings, Callbacks callbacks, SerialQueue& worker);
    void begin();
    bool acceptHead(int status, const std::string& finalURL, std::optional<int64_t> length);
    void receive(std::string bytes, std::function<void(bool)> next);
    void transferEnded(std::optional<Error> error);
    void verifyOnWorker();
    void fail(Error error);
    void report(Expected<std::string> result);
    void setProgress(int64_t received);

    Settings m_settings;
    Callbacks m_callbacks;
    SerialQueue& m_worker;
    std::string m_folder;
    std::shared_ptr<Disk> m_disk;
    Cancellation m_transfer;
    std::optional<int64_t> m_length;
    int64_t m_received { 0 };
    int64_t m_queued { 0 };
    std::function<void(bool)> m_waitingNext;
    // The transfer is over or given up.
    bool m_ended { false };
    // The finished callback ran, or never will (cancelled).
    bool m_reported { false };
};

}
