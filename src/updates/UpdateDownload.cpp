/*
 * Streams an update archive to disk and turns it into a checked, unpacked unit, passing work
 * between the main loop and a worker queue. The main loop takes the chunks and owns the download's
 * counters and flags; worker jobs share the Disk, which holds the open file and the running
 * digest. The design relies on the worker running jobs in order: verification follows the last
 * write, and removal follows whatever was queued before it. Results come back as posted calls
 * holding a weak pointer, so they do nothing once the download is gone. The first of report() and
 * cancel() settles the outcome.
 */
#include "updates/UpdateDownload.h"

#include "platform/FileSystem.h"
#include "platform/Http.h"
#include "platform/Localize.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "platform/Uuid.h"
#include "updates/BundleInfo.h"
#include "updates/BundleSeal.h"
#include "updates/Sha256.h"
#include "updates/UpdateArchive.h"
#include "updates/UpdateRefusal.h"

#include <glib/gstdio.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <vector>

namespace vantrel {

namespace {

constexpr const char* archiveName = "update.zip";
constexpr const char* unpackedName = "unpacked";

// The code is EIO whatever errno held, so callers cannot tell a full disk from a refused
// permission.
Error diskFailure()
{
    return Error::make(EIO, L("Impossible d'écrire la mise à jour sur le disque."));
}

// The unit inside the unpacked archive: the first folder, by name, that
// holds an information file; else a folder named "Vantrel" (which then
// fails the identity check); else none.
std::optional<std::string> findUnit(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* directory = opendir(folder.c_str())) {
        while (dirent* entry = readdir(directory)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            // lstat does not follow links, so a symbolic link to a folder is not taken for a
            // candidate.
            struct stat status {};
            if (lstat(joinPath(folder, name).c_str(), &status) == 0 && S_ISDIR(status.st_mode))
                names.push_back(name);
        }
        closedir(directory);
    }
    // readdir gives no defined order; sorting makes the choice the same on any file system when
    // several folders qualify.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        struct stat status {};
        if (lstat(joinPath(joinPath(folder, name), BundleInfo::fileName).c_str(), &status) == 0 && S_ISREG(status.st_mode))
            return joinPath(folder, name);
    }
    if (std::find(names.begin(), names.end(), "Vantrel") != names.end())
        return joinPath(folder, "Vantrel");
    return std::nullopt;
}

}

bool archiveSizeAllowed(int64_t bytes)
{
    // The limit is inclusive: 299,999,999 bytes pass and 300,000,000 do not. It is applied to the
    // announced length and again to the bytes actually received.
    return bytes <= largestUpdateArchive;
}

// Returns at the first check that fails and leaves the unpacked files where they are; the caller
// clears the folder.
Expected<std::string> unpackAndVerify(const std::string& archivePath, const std::string& folder, const UnitExpectations& expected, const std::atomic<bool>& cancelled)
{
    if (auto failure = unpackArchive(archivePath, folder, cancelled)) {
        // Only a failed write is blamed on the disk. Other failures count as a bad archive, and
        // after a cancellation verifyOnWorker() drops the result anyway.
        if (*failure == UnpackFailure::writeFailed)
            return diskFailure();
        return updateRefusal(UpdateRefusal::badArchive);
    }
    auto unit = findUnit(folder);
    if (!unit)
        return updateRefusal(UpdateRefusal::noApplication);
    auto info = BundleInfo::read(*unit);
    if (!info || info->identifier != std::optional<std::string>(expected.identifier))
        return updateRefusal(UpdateRefusal::notVantrel);
    if (info->version != std::optional<std::string>(expected.version))
        return updateRefusal(UpdateRefusal::versionMismatch);
    auto seal = BundleSeal::read(*unit);
    // The contents are compared with the seal before the signature is looked at, so an altered
    // unit is reported as damaged rather than as badly signed.
    if (!seal || !seal->matches(*unit))
        return updateRefusal(UpdateRefusal::damaged);
    if (!seal->isSignedBy(*unit, expected.publicKey))
        return updateRefusal(UpdateRefusal::badSignature);
    return *unit;
}

// The worker's side: the archive file being written and its running digest.
struct UpdateDownload::Disk {
    // Empty when the folder could not be made; removeAll() then deletes nothing.
    std::string folder;
    std::string archivePath;
    int descriptor { -1 };
    Sha256 hasher;
    // Set and read in worker jobs, so it needs no lock. It is never cleared: one failed write
    // spoils the whole archive.
    bool writeFailed { false };
    // Set on the main thread and read on the worker, hence atomic.
    std::atomic<bool> cancelled { false };

    ~Disk() { closeFile(); }

    void write(const std::string& bytes)
    {
        // A skipped chunk leaves both file and digest incomplete, which is harmless because
        // verification stops on either flag before using them.
        if (writeFailed || cancelled.load())
            return;
        hasher.update(bytes);
        const char* data = bytes.data();
        size_t left = bytes.size();
        while (left > 0) {
            // write() may take fewer bytes than asked: if 40,000 of 65,536 are written, the next
            // round starts 40,000 further on with 25,536 left.
            ssize_t written = ::write(descriptor, data, left);
            if (written < 0 && errno == EINTR)
                continue;
            // Zero counts as a failure too, otherwise the loop could spin without progress.
            if (written <= 0) {
                writeFailed = true;
                return;
            }
            data += written;
            left -= static_cast<size_t>(written);
        }
    }

    // Gives true when no file is open. A false result matters because close() can be the first
    // call to report a delayed write error.
    bool closeFile()
    {
        if (descriptor < 0)
            return true;
        bool closed = ::close(descriptor) == 0;
        // Forgotten even if close() failed, since the number may already belong to another file
        // and must not be closed twice.
        descriptor = -1;
        return closed;
    }

    void removeAll()
    {
        closeFile();
        if (!folder.empty())
            removeRecursively(folder);
    }
};

std::shared_ptr<UpdateDownload> UpdateDownload::start(Settings settings, Callbacks callbacks, SerialQueue& worker)
{
    std::shared_ptr<UpdateDownload> download(new UpdateDownload(std::move(settings), std::move(callbacks), worker));
    // Kept out of the constructor because weak_from_this() gives an empty pointer until a
    // shared_ptr owns the object.
    download->begin();
    return download;
}

UpdateDownload::UpdateDownload(Settings settings, Callbacks callbacks, SerialQueue& worker)
    : m_settings(std::move(settings))
    , m_callbacks(std::move(callbacks))
    , m_worker(worker)
    , m_disk(std::make_shared<Disk>())
{
}

UpdateDownload::~UpdateDownload()
{
    // Does nothing once a result was reported, so a staged unit outlives its download and its
    // folder is then the receiver's to remove.
    cancel();
}

void UpdateDownload::begin()
{
    m_folder = joinPath(m_settings.workingParent, "QuilmUpdate-" + Uuid::random().text());
    m_disk->folder = m_folder;
    m_disk->archivePath = joinPath(m_folder, archiveName);
    // g_mkdir fails if the path exists, so the folder is always one this download made.
    if (g_mkdir(m_folder.c_str(), 0700) != 0) {
        // Forgotten before fail(), whose removal job would otherwise delete a path this download
        // did not create.
        m_folder.clear();
        m_disk->folder.clear();
        fail(diskFailure());
        return;
    }
    // O_EXCL and O_NOFOLLOW make the open fail if a file or link already has that name.
    m_disk->descriptor = open(m_disk->archivePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_disk->descriptor < 0) {
        fail(diskFailure());
        return;
    }

    HttpRequest request;
    request.url = m_settings.url.absoluteString();
    request.headers.emplace_back("User-Agent", m_settings.userAgent);
    request.trustedCertificates = m_settings.feed.trustedCertificates;
    // The handlers hold a weak pointer so that a running transfer does not keep the download
    // alive; with the download gone, they answer false.
    std::weak_ptr<UpdateDownload> weak = weak_from_this();
    Http::ChunkHandlers handlers;
    handlers.response = [weak](const HttpResponseHead& head) {
        auto self = weak.lock();
        return self && self->acceptHead(head.status, head.url, head.contentLength);
    };
    handlers.chunk = [weak](std::string bytes, std::function<void(bool)> next) {
        if (auto self = weak.lock())
            self->receive(std::move(bytes), std::move(next));
        else
            next(false);
    };
    handlers.end = [weak](std::optional<Error> error) {
        if (auto self = weak.lock())
            self->transferEnded(std::move(error));
    };
    Http::streamChunks(std::move(request), std::move(handlers), m_transfer);
}

bool UpdateDownload::acceptHead(int status, const std::string& finalURL, std::optional<int64_t> length)
{
    if (m_ended)
        return false;
    auto url = Url::parse(finalURL);
    // The host is judged by the address the response reports, not the one requested, so a redirect
    // to another host is refused.
    if (!url || url->scheme() != "https" || !url->host() || !m_settings.feed.isOfficialHost(*url->host()) || status != 200) {
        fail(updateRefusal(UpdateRefusal::unofficialDownload));
        return false;
    }
    if (length && !archiveSizeAllowed(*length)) {
        fail(updateRefusal(UpdateRefusal::oversized));
        return false;
    }
    m_length = length;
    return true;
}

// With 100,000,000 bytes announced, 25,000,000 received give 0.25 * 0.8 = 0.2. With no length,
// 50,000,000 give (1 - 1/e) * 0.8, about 0.51. The clamp holds the result below 0.8 even if more
// arrives than announced.
void UpdateDownload::setProgress(int64_t received)
{
    if (!m_callbacks.progress)
        return;
    // Within 0 to 0.8: by the announced length, or creeping towards 0.8
    // when there is none.
    double fraction = m_length && *m_length > 0 ? static_cast<double>(received) / static_cast<double>(*m_length) : 1.0 - std::exp(-static_cast<double>(received) / 50e6);
    m_callbacks.progress(std::clamp(fraction, 0.0, 0.999) * 0.8);
}

void UpdateDownload::receive(std::string bytes, std::function<void(bool)> next)
{
    if (m_ended) {
        next(false);
        return;
    }
    m_received += static_cast<int64_t>(bytes.size());
    // Checked again on the running total because the length may be missing or wrong.
    if (!archiveSizeAllowed(m_received)) {
        fail(updateRefusal(UpdateRefusal::oversized));
        next(false);
        return;
    }
    setProgress(m_received);
    int64_t size = static_cast<int64_t>(bytes.size());
    // Counts bytes handed to the worker and not yet reported back. It changes on the main thread
    // only.
    m_queued += size;
    std::weak_ptr<UpdateDownload> weak = weak_from_this();
    m_worker.submit([disk = m_disk, weak, bytes = std::move(bytes), size] {
        disk->write(bytes);
        // Copied on the worker, so the main thread never reads the Disk's plain flag while a later
        // job may be writing it.
        bool failed = disk->writeFailed;
        MainQueue::post([weak, size, failed] {
            auto self = weak.lock();
            if (!self)
                return;
            self->m_queued -= size;
            if (failed) {
                self->fail(diskFailure());
                return;
            }
            // The limit is 8,388,608 bytes. With 8,380,000 queued, a chunk of 16,384 makes
            // 8,396,384 and the transfer pauses until a finished write brings the count back under
            // the limit.
            if (self->m_waitingNext && self->m_queued < queuedBytesLimit) {
                // Taken out and cleared before the call, because resuming may deliver another
                // chunk that stores a new continuation here.
                auto resume = std::move(self->m_waitingNext);
                self->m_waitingNext = nullptr;
                resume(true);
            }
        });
    });
    // The worker keeps up with any network; when it does not, the transfer
    // waits for it instead of piling the archive up in memory.
    if (m_queued < queuedBytesLimit)
        next(true);
    else
        m_waitingNext = std::move(next);
}

void UpdateDownload::transferEnded(std::optional<Error> error)
{
    if (m_ended)
        return;
    if (error) {
        fail(std::move(*error));
        return;
    }
    // m_ended stays false during the checks, so cancel() or a write failure posted late can still
    // stop them.
    verifyOnWorker();
}

void UpdateDownload::verifyOnWorker()
{
    std::weak_ptr<UpdateDownload> weak = weak_from_this();
    // Copied into the job, which must not read the download's members from the worker.
    UnitExpectations expected { m_settings.identifier, m_settings.version, m_settings.feed.publicKey };
    m_worker.submit([disk = m_disk, expected, expectedDigest = m_settings.expectedDigest, weak] {
        auto finish = [&](Expected<std::string> result) {
            // Runs on the worker before the result is posted, so the folder is gone by the time a
            // refusal is heard.
            if (!result)
                disk->removeAll();
            MainQueue::post([weak, result = std::move(result)] {
                if (auto self = weak.lock())
                    self->report(result);
            });
        };
        // Leaves without a result: whoever set the flag has also queued the removal and, in
        // fail(), the report.
        if (disk->cancelled.load())
            return;
        // The file is closed before it is unpacked, so that a late write error is caught here.
        if (!disk->closeFile() || disk->writeFailed) {
            finish(diskFailure());
            return;
        }
        if (disk->hasher.hexDigest() != expectedDigest) {
            finish(updateRefusal(UpdateRefusal::digestMismatch));
            return;
        }
        MainQueue::post([weak] {
            auto self = weak.lock();
            if (self && !self->m_ended && self->m_callbacks.verifying)
                self->m_callbacks.verifying();
        });

        std::string unpacked = joinPath(disk->folder, unpackedName);
        if (g_mkdir(unpacked.c_str(), 0700) != 0) {
            finish(diskFailure());
            return;
        }
        auto unit = unpackAndVerify(disk->archivePath, unpacked, expected, disk->cancelled);
        // Even a good unit is dropped after a cancellation; the removal job queued behind this one
        // deletes it.
        if (disk->cancelled.load())
            return;
        // The archive is not needed any more; the unit stays.
        g_unlink(disk->archivePath.c_str());
        finish(std::move(unit));
    });
}

void UpdateDownload::fail(Error error)
{
    if (m_ended)
        return;
    // The first failure wins. Later chunks, the transfer's end and further failures see this flag
    // and return.
    m_ended = true;
    m_waitingNext = nullptr;
    m_transfer.cancel();
    // Lets write jobs already queued return at once, so the removal behind them is reached sooner.
    m_disk->cancelled = true;
    std::weak_ptr<UpdateDownload> weak = weak_from_this();
    // The folder goes first, then the failure is told.
    m_worker.submit([disk = m_disk, weak, error = std::move(error)] {
        disk->removeAll();
        MainQueue::post([weak, error] {
            if (auto self = weak.lock())
                self->report(error);
        });
    });
}

void UpdateDownload::report(Expected<std::string> result)
{
    if (m_reported)
        return;
    m_reported = true;
    m_ended = true;
    // Moved out and the rest cleared before the call, so the callback may call cancel() without
    // effect and captured objects are not held any longer.
    auto finished = std::move(m_callbacks.finished);
    m_callbacks = {};
    if (finished)
        finished(std::move(result));
}

void UpdateDownload::cancel()
{
    if (m_reported)
        return;
    m_reported = true;
    m_callbacks = {};
    // Both flags together mean fail() has queued the removal; its later report finds m_reported
    // set and stays silent.
    if (m_ended && m_disk->cancelled.load())
        return; // Already failing: the folder is on its way out.
    m_ended = true;
    m_waitingNext = nullptr;
    m_transfer.cancel();
    m_disk->cancelled = true;
    // Captures the Disk alone, as this may run from the destructor, where no weak pointer to the
    // download can be had.
    m_worker.submit([disk = m_disk] { disk->removeAll(); });
}

}
