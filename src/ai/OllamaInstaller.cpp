/*
 * Takes the machine from no Ollama to a running server with a model, and reports each step through
 * `phase`. install() runs download(), fetchArchive() and unpack(), then startAndWait(),
 * afterStart() and, when the server holds no model, pullModel(). refresh() works out the present
 * state without downloading, and a periodic watch notices a server that appears or stops.
 * m_installing admits one install at a time. Work finishes in later callbacks, which test m_alive
 * before touching the installer, as it may have been destroyed meanwhile.
 */
#include "ai/OllamaInstaller.h"

#include "ai/OllamaArchive.h"
#include "ai/OllamaBackend.h"
#include "ai/OllamaRecommendation.h"
#include "platform/FileSystem.h"
#include "platform/Http.h"
#include "platform/Localize.h"
#include "platform/MainQueue.h"
#include "platform/PathParts.h"
#include "platform/SerialQueue.h"
#include "platform/Subprocess.h"
#include "platform/Url.h"
#include "platform/Uuid.h"
#include "storage/DataFolders.h"
#include "storage/SettingsStore.h"

#include <glib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>

namespace vantrel {

namespace {

// One mebibyte, the most that is accepted as the body of the checksum list.
constexpr size_t largestChecksumList = 1 << 20;

// The worker that writes a downloaded archive to the disk.
SerialQueue& downloadWriter()
{
    // Never deleted, so no static destructor takes the queue away from a piece still being written
    // at exit.
    static auto* queue = new SerialQueue("studio.quilm.ollama-download");
    return *queue;
}

// write() may take less than it is given: of 10 bytes it may accept 4, and the loop goes on with
// the other 6. A call interrupted by a signal is simply repeated.
bool writeAll(int descriptor, const std::string& bytes)
{
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t count = ::write(descriptor, data, left);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += count;
        left -= static_cast<size_t>(count);
    }
    return true;
}

// Releases since 0.14 carry a zstd'd tar; older ones a gzip'd one.
std::vector<std::string> releaseArchiveNames()
{
    // Zeroed first, so that a failed uname() leaves an empty name, which falls to amd64 like any
    // other unknown machine.
    struct utsname machine {};
    uname(&machine);
    std::string arch = machine.machine;
    std::string stem = arch == "aarch64" || arch == "arm64" ? "ollama-linux-arm64" : "ollama-linux-amd64";
    // The order is a preference: download() takes the first of these names that the checksum list
    // contains.
    return { stem + ".tar.zst", stem + ".tgz" };
}

bool isHTTPS(const std::string& url)
{
    return g_ascii_strncasecmp(url.c_str(), "https://", 8) == 0;
}

std::string stepFailure(const char* step)
{
    // `step` is a French text that is itself a translation key, so it is translated before it goes
    // into the sentence.
    return formatL("Échec de l'installation (%@).", { L(step) });
}

// What happened, in plain words, and which server could not be reached; the
// client's own message only follows as the detail.
std::string transferFailure(const Error& error, const std::string& url)
{
    // An address that does not parse, or has no host, is shown whole.
    std::string host = Url::parse(url) ? Url::parse(url)->host().value_or(url) : url;
    switch (static_cast<HttpErrorCode>(error.code)) {
    case HttpErrorCode::cannotFindHost:
    case HttpErrorCode::cannotConnect:
    case HttpErrorCode::timedOut:
    case HttpErrorCode::connectionLost:
        return formatL("Pas de connexion Internet : impossible de joindre %@ pour télécharger Ollama.", { host });
    case HttpErrorCode::secureConnectionFailed:
        return formatL("Connexion sécurisée impossible avec %@ : Ollama n'a pas été téléchargé.", { host });
    default:
        return formatL("Le téléchargement d'Ollama depuis %@ a échoué : %@", { host, error.message });
    }
}

// "127.0.0.1:11434" from the server's base address: the started server
// listens where the program will ask.
std::string serverHost()
{
    GUri* uri = g_uri_parse(OllamaBackend::base().c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri)
        return "127.0.0.1:11434";
    std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "127.0.0.1";
    int port = g_uri_get_port(uri);
    g_uri_unref(uri);
    return host + ":" + std::to_string(port > 0 ? port : 11434);
}

}

OllamaInstallerConfig OllamaInstallerConfig::standard()
{
    OllamaInstallerConfig config;
    config.archiveNames = releaseArchiveNames();
    config.releaseURL = "https://github.com/ollama/ollama/releases/latest/download/";
    config.checksumURL = config.releaseURL + "sha256sum.txt";
    // fetchArchive() and unpack() put their temporary files and folders beside this folder, so its
    // parent must be writable as well.
    config.installFolder = joinPath(applicationFolder(), "Ollama");
    config.logPath = joinPath(joinPath(g_get_user_cache_dir(), "Vantrel"), "ollama-serve.log");
    return config;
}

namespace {
// Not owned: whoever sets it keeps the object alive while it is in place.
OllamaInstaller* replacement = nullptr;
}

OllamaInstaller& OllamaInstaller::shared()
{
    // Looked up at each call, so a replacement takes effect at once and a null one brings the
    // standard instance back.
    if (replacement)
        return *replacement;
    static OllamaInstaller* instance = new OllamaInstaller(OllamaInstallerConfig::standard(), SettingsStore::shared());
    return *instance;
}

void OllamaInstaller::replaceSharedForTesting(OllamaInstaller* installer)
{
    replacement = installer;
}

OllamaInstaller::OllamaInstaller(OllamaInstallerConfig config, SettingsStore& settings)
    : m_config(std::move(config))
    , m_settings(settings)
{
}

// The flag is cleared first, for callbacks that are already queued or that no token here covers:
// they find it false and leave the object alone. The running transfer, the watch timer and its
// probe are cancelled as well.
OllamaInstaller::~OllamaInstaller()
{
    *m_alive = false;
    m_transfer.cancel();
    m_watchTimer.cancel();
    m_watchProbe.cancel();
}

// Starts the timer for the first watcher and returns a handle that ends the watch when its last
// copy goes. The handle points to nothing, yet a shared_ptr runs its deleter even for null. It may
// outlive the installer, hence the test of the flag.
std::shared_ptr<void> OllamaInstaller::watchForServer()
{
    if (m_watchers++ == 0)
        m_watchTimer = MainQueue::repeating(watchInterval, [this] { watchTick(); });
    std::weak_ptr<bool> alive = m_alive;
    return std::shared_ptr<void>(nullptr, [this, alive](void*) {
        auto living = alive.lock();
        if (living && *living)
            endWatch();
    });
}

void OllamaInstaller::endWatch()
{
    // With two watchers, the first to leave brings the count to 1 and the timer goes on; the
    // second brings it to 0 and stops it.
    if (--m_watchers > 0)
        return;
    m_watchTimer.cancel();
    m_watchProbe.cancel();
    // Reset by hand, because the callback of a cancelled probe returns before it would clear the
    // flag, and a later watch would then never probe.
    m_watchProbing = false;
}

std::string OllamaInstaller::stoppedMessage()
{
    // Also serves as a mark: watchTick() compares the failure text with this one to know that the
    // server had merely stopped.
    return L("Ollama s'est arrêté. Cliquez sur « Réessayer » pour le relancer.");
}

// Asks whether the server answers and corrects the phase when the two disagree. One question is
// out at a time, so a slow answer does not pile up probes.
void OllamaInstaller::watchTick()
{
    // The phases that say whether a server answers, and nothing under way:
    // the others are busy reaching it, or say why they failed.
    auto watched = [this] {
        if (m_installing)
            return false;
        const OllamaPhase& now = phase.get();
        switch (now.kind) {
        case OllamaPhase::Kind::notInstalled:
        case OllamaPhase::Kind::noModel:
        case OllamaPhase::Kind::ready:
            return true;
        case OllamaPhase::Kind::failed:
            // Other failures stay on display until somebody acts; a server coming back clears just
            // this one.
            return now.text == stoppedMessage();
        default:
            return false;
        }
    };
    if (m_watchProbing || !watched())
        return;
    m_watchProbing = true;
    // A new token for each probe. The callback keeps a copy of its own, so replacing the member
    // later does not revive an old, cancelled question.
    m_watchProbe = Cancellation();
    Cancellation token = m_watchProbe;
    std::weak_ptr<bool> alive = m_alive;
    OllamaBackend::isRunning([this, alive, token, watched](bool running) {
        auto living = alive.lock();
        if (!living || !*living || token.isCancelled())
            return;
        m_watchProbing = false;
        // Told to listeners even when the phase has moved on and the rest of the answer is
        // dropped.
        m_serverChecked.emit(running);
        // The phase may have moved while the question was out.
        if (!watched())
            return;
        auto kind = phase.get().kind;
        // Running while the phase says absent or stopped leads to refresh(); silent while the
        // phase says noModel or ready leads to serverStopped(). When both agree nothing is set, so
        // the phase does not flicker through "checking".
        bool found = kind == OllamaPhase::Kind::noModel || kind == OllamaPhase::Kind::ready;
        if (running && !found)
            refresh();
        else if (!running && found)
            serverStopped();
    }).follow(token);
}

void OllamaInstaller::serverStopped()
{
    // The program that could start it again is offered through "Réessayer"
    // rather than started here: the server may have been stopped on purpose.
    if (installedProgram())
        phase.set(OllamaPhase::failed(stoppedMessage()));
    else
        phase.set(OllamaPhase::of(OllamaPhase::Kind::notInstalled));
}

// Turns the server's English status into a short text. The tests go from top to bottom: "pulling
// manifest" matches the first, "verifying sha256 digest" the second. A status that matches none is
// shown as it came, and an empty one as an ellipsis.
std::string OllamaInstaller::pullStatusText(const std::string& status)
{
    if (status.starts_with("pulling"))
        return L("Téléchargement du modèle…");
    if (status.find("verifying") != std::string::npos)
        return L("Vérification…");
    if (status.find("writing") != std::string::npos)
        return L("Installation…");
    if (status == "success")
        return L("Terminé");
    if (!status.empty())
        return status;
    return "…";
}

std::optional<std::string> OllamaInstaller::installedProgram() const
{
    // A copy on the PATH wins over the one unpacked here. GLib allocates the path it returns, so
    // it is copied and freed.
    if (m_config.searchSystemPath) {
        if (gchar* found = g_find_program_in_path("ollama")) {
            std::string path = found;
            g_free(found);
            return path;
        }
    }
    std::string own = joinPath(joinPath(m_config.installFolder, "bin"), "ollama");
    if (access(own.c_str(), X_OK) == 0)
        return own;
    return std::nullopt;
}

// Stores the names in `models` before it calls `done`. When the installer is gone `done` does not
// run, which is why the callers' lambdas use `this` without a test of their own.
void OllamaInstaller::listModels(std::function<void(std::vector<std::string>)> done)
{
    std::weak_ptr<bool> alive = m_alive;
    OllamaBackend::installedModels([this, alive, done = std::move(done)](std::vector<std::string> names) {
        auto living = alive.lock();
        if (!living || !*living)
            return;
        models.set(names);
        done(std::move(names));
    });
}

// Passes through "checking" to ready, noModel or notInstalled, or starts an installed program that
// does not answer yet. `done` may be empty.
void OllamaInstaller::refresh(std::function<void()> done)
{
    auto kind = phase.get().kind;
    // A download or a pull reports its own progress, which "checking" would overwrite, so the
    // phase is left as it is and `done` runs at once.
    if (kind == OllamaPhase::Kind::downloading || kind == OllamaPhase::Kind::pulling) {
        if (done)
            done();
        return;
    }
    phase.set(OllamaPhase::of(OllamaPhase::Kind::checking));
    std::weak_ptr<bool> alive = m_alive;
    OllamaBackend::isRunning([this, alive, done = std::move(done)](bool running) {
        auto living = alive.lock();
        if (!living || !*living)
            return;
        if (running) {
            listModels([this, done](std::vector<std::string> names) {
                phase.set(OllamaPhase::of(names.empty() ? OllamaPhase::Kind::noModel : OllamaPhase::Kind::ready));
                if (done)
                    done();
            });
            return;
        }
        if (installedProgram()) {
            // finishStart() calls `done` without testing it, and calling an empty std::function
            // throws, so an empty one is replaced by a function that does nothing.
            startAndWait(done ? done : [] {});
            return;
        }
        phase.set(OllamaPhase::of(OllamaPhase::Kind::notInstalled));
        if (done)
            done();
    });
}

// Launches the server detached, then polls until it answers. A missing program or a failed launch
// is not reported here: polling goes on, and finishStart() sets the failure if nobody answers.
// `done` must not be empty.
void OllamaInstaller::startAndWait(std::function<void()> done)
{
    phase.set(OllamaPhase::of(OllamaPhase::Kind::starting));
    if (auto program = installedProgram()) {
        Subprocess::DetachedOptions options;
        options.environment = { { "OLLAMA_HOST", serverHost() } };
        gchar* logFolder = g_path_get_dirname(m_config.logPath.c_str());
        // The program's cache folder, which a person may have linked
        // elsewhere.
        ensurePrivateDirectory(logFolder, FinalLink::follow);
        g_free(logFolder);
        options.logPath = m_config.logPath;
        if (auto pid = Subprocess::spawnDetached({ *program, "serve" }, options))
            m_server = *pid;
    }
    poll(0, std::move(done));
}

// Tries one request after another, with a pause between them. With pollAttempts at 3, attempts 0,
// 1 and 2 send a request and the call with 3 gives up. Success and giving up both lead to
// finishStart(), which asks again and decides.
void OllamaInstaller::poll(int attempt, std::function<void()> done)
{
    if (attempt >= m_config.pollAttempts) {
        finishStart(std::move(done));
        return;
    }
    HttpRequest request;
    request.url = Http::appendingPathComponent(OllamaBackend::base(), "api/tags").value_or(OllamaBackend::base());
    request.timeoutSeconds = m_config.pollTimeout;
    std::weak_ptr<bool> alive = m_alive;
    // `done` is moved along from one attempt to the next, which is why the lambdas are mutable.
    Http::send(std::move(request), [this, alive, attempt, done = std::move(done)](Expected<HttpResponse> reply) mutable {
        auto living = alive.lock();
        if (!living || !*living)
            return;
        if (reply && reply->status == 200) {
            finishStart(std::move(done));
            return;
        }
        MainQueue::postAfter(m_config.pollPause, [this, alive, attempt, done = std::move(done)]() mutable {
            auto living = alive.lock();
            if (living && *living)
                poll(attempt + 1, std::move(done));
        });
    });
}

// Sets the phase that ends a start: failed, noModel or ready. `done` runs in all three cases, so
// afterStart() follows even a start that failed.
void OllamaInstaller::finishStart(std::function<void()> done)
{
    std::weak_ptr<bool> alive = m_alive;
    OllamaBackend::isRunning([this, alive, done = std::move(done)](bool running) {
        auto living = alive.lock();
        if (!living || !*living)
            return;
        if (!running) {
            phase.set(OllamaPhase::failed(L("Ollama ne répond pas encore. Réessayez dans un instant.")));
            done();
            return;
        }
        listModels([this, done](std::vector<std::string> names) {
            phase.set(OllamaPhase::of(names.empty() ? OllamaPhase::Kind::noModel : OllamaPhase::Kind::ready));
            done();
        });
    });
}

// True means that the installation has begun, not that it succeeded: the outcome shows in `phase`.
// The paths below must end in endInstall(), or later calls would be refused.
bool OllamaInstaller::install()
{
    // A second flow would race the first for the same folder and phase.
    if (m_installing)
        return false;
    m_installing = true;
    // With a program already present nothing is downloaded; the flow goes straight to starting it
    // and checking for a model.
    if (installedProgram()) {
        startAndWait([this] { afterStart(); });
        return true;
    }
    phase.set(OllamaPhase::downloading(0));
    download([this](std::optional<std::string> failure, std::string archivePath) {
        if (failure) {
            phase.set(OllamaPhase::failed(*failure));
            endInstall();
            return;
        }
        phase.set(OllamaPhase::of(OllamaPhase::Kind::installing));
        // The digest was stored by download() from the checksum list, before the archive itself
        // was requested.
        unpack(archivePath, m_expectedDigest, [this](std::optional<std::string> failure) {
            if (failure) {
                phase.set(OllamaPhase::failed(*failure));
                endInstall();
                return;
            }
            startAndWait([this] { afterStart(); });
        });
    });
    return true;
}

// Second half of an install, run once the start has been tried. It asks the server again rather
// than reading the phase, and its failure text replaces the one that finishStart() may have set.
void OllamaInstaller::afterStart()
{
    std::weak_ptr<bool> alive = m_alive;
    OllamaBackend::isRunning([this, alive](bool running) {
        auto living = alive.lock();
        if (!living || !*living)
            return;
        if (!running) {
            phase.set(OllamaPhase::failed(L("Ollama est installé mais ne démarre pas. Lancez « ollama serve » une fois pour voir pourquoi.")));
            endInstall();
            return;
        }
        listModels([this](std::vector<std::string> names) {
            if (names.empty()) {
                // pullModel() runs its callback after a failure as well as after a success, so the
                // install ends either way.
                pullModel(OllamaBackendRecommendation::recommended().id, [this] { endInstall(); });
                return;
            }
            phase.set(OllamaPhase::of(OllamaPhase::Kind::ready));
            endInstall();
        });
    });
}

// Until this runs, install() returns false and watchTick() sends no probes.
void OllamaInstaller::endInstall()
{
    m_installing = false;
}

// Fetches the checksum list, picks the archive it names and hands over to fetchArchive(). `done`
// gets either a failure text and an empty path, or no failure and the path of the finished
// archive.
void OllamaInstaller::download(std::function<void(std::optional<std::string> failure, std::string archivePath)> done)
{
    // Downloaded code runs only when it is the release's own: both
    // addresses must be HTTPS, and the digest list comes first.
    if (!isHTTPS(m_config.releaseURL) || !isHTTPS(m_config.checksumURL)) {
        done(stepFailure("téléchargement"), {});
        return;
    }
    // One new token covers both requests, the list and the archive, so the destructor can stop
    // whichever is running.
    m_transfer = Cancellation();
    HttpRequest listRequest;
    listRequest.url = m_config.checksumURL;
    listRequest.maximumBodyBytes = largestChecksumList;
    listRequest.trustedCertificates = m_config.trustedCertificates;
    std::weak_ptr<bool> alive = m_alive;
    Http::send(std::move(listRequest), [this, alive, done](Expected<HttpResponse> reply) {
        auto living = alive.lock();
        if (!living || !*living)
            return;
        // The address of the response is tested too, so a redirect that ends outside HTTPS is
        // refused.
        if (!reply || reply->status != 200 || !isHTTPS(reply->url)) {
            // An answer that is unusable counts as a failed checksum step; no answer at all is
            // explained as a connection problem.
            done(reply ? stepFailure("somme de contrôle") : transferFailure(reply.error(), m_config.checksumURL), {});
            return;
        }
        // The archive is the one the list itself names: a release that
        // renames its assets is still found, and nothing unlisted is taken.
        std::optional<std::string> digest;
        for (const auto& name : m_config.archiveNames) {
            digest = OllamaArchive::digestFor(reply->body, name);
            if (digest) {
                m_archiveName = name;
                break;
            }
        }
        if (!digest) {
            done(stepFailure("somme de contrôle"), {});
            return;
        }
        // Stored before the archive is requested: install() passes it to unpack() once the
        // download has ended.
        m_expectedDigest = *digest;
        fetchArchive(std::move(done));
    }, m_transfer);
}

void OllamaInstaller::fetchArchive(std::function<void(std::optional<std::string> failure, std::string archivePath)> done)
{
    std::string parent = parentOf(m_config.installFolder);
    // The application's folder, which a person may have linked elsewhere.
    ensurePrivateDirectory(parent, FinalLink::follow);
    std::string path = joinPath(parent, "Ollama.download-" + Uuid::random().text() + "-" + m_archiveName);
    // O_EXCL makes the call fail if the name already exists, a link included, so an existing file
    // is not written over. Mode 0600 keeps the archive to its owner.
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        done(stepFailure("téléchargement"), {});
        return;
    }
    // The file is written on the download worker, piece after piece; the
    // next piece is read once the last one is on the disk. A download that
    // does not reach its end removes its file.
    struct Transfer {
        // -1 means closed, or not opened yet; the destructor then leaves it alone.
        int descriptor { -1 };
        std::string path;
        std::optional<int64_t> length;
        int64_t received { 0 };
        std::optional<std::string> failure;
        // Set once the path goes to `done`. From then on the receiver must delete the file, which
        // unpack() does.
        bool handedOver { false };
        ~Transfer()
        {
            if (descriptor >= 0)
                ::close(descriptor);
            if (!handedOver)
                std::remove(path.c_str());
        }
    };
    // Shared by the three handlers and the work they queue. When the last of them lets go, the
    // destructor closes and removes what is left.
    auto transfer = std::make_shared<Transfer>();
    transfer->descriptor = descriptor;
    transfer->path = path;
    std::weak_ptr<bool> alive = m_alive;
    int64_t largest = m_config.largestArchiveBytes;

    HttpRequest request;
    request.url = m_config.releaseURL + m_archiveName;
    request.timeoutSeconds = 120;
    request.trustedCertificates = m_config.trustedCertificates;
    Http::ChunkHandlers handlers;
    handlers.response = [transfer, largest](const HttpResponseHead& head) {
        // A response that gives no length is let through, because the chunk handler counts the
        // bytes that really arrive.
        if (head.status != 200 || !isHTTPS(head.url) || (head.contentLength && *head.contentLength > largest)) {
            transfer->failure = stepFailure("téléchargement");
            return false;
        }
        transfer->length = head.contentLength;
        return true;
    };
    handlers.chunk = [this, alive, transfer, largest](std::string bytes, std::function<void(bool)> next) {
        auto living = alive.lock();
        if (!living || !*living)
            return next(false);
        // Counted before the write, so the piece that passes the limit does not reach the disk.
        transfer->received += static_cast<int64_t>(bytes.size());
        if (transfer->received > largest) {
            transfer->failure = stepFailure("téléchargement");
            return next(false);
        }
        // The write runs on the worker and its result comes back to the main queue, where the
        // phase is set. `next` is called after that, so pieces do not pile up in memory when the
        // disk is slower than the network.
        downloadWriter().submit([this, alive, transfer, bytes = std::move(bytes), next = std::move(next)]() mutable {
            bool written = writeAll(transfer->descriptor, bytes);
            MainQueue::post([this, alive, transfer, written, next = std::move(next)] {
                auto living = alive.lock();
                if (!living || !*living)
                    return next(false);
                if (!written) {
                    transfer->failure = stepFailure("téléchargement");
                    return next(false);
                }
                // 50 bytes of 200 give 0.25. Without a known length, or with a length of 0, the
                // fraction stays 0, which also avoids dividing by zero.
                double fraction = transfer->length && *transfer->length >= 1 ? double(transfer->received) / double(*transfer->length) : 0;
                phase.set(OllamaPhase::downloading(fraction));
                next(true);
            });
        });
    };
    handlers.end = [alive, transfer, done, url = m_config.releaseURL + m_archiveName](std::optional<Error> error) {
        // Closed on the worker, after every piece it still holds.
        downloadWriter().submit([alive, transfer, done, error, url] {
            // close() can report a write error that came late, so its result counts. The
            // descriptor is then set to -1 to keep the destructor from closing it a second time.
            bool closed = ::close(transfer->descriptor) == 0;
            transfer->descriptor = -1;
            MainQueue::post([alive, transfer, done, error, url, closed] {
                auto living = alive.lock();
                if (!living || !*living)
                    return;
                // A reason recorded by an earlier handler is kept, since stopping the transfer may
                // itself arrive here as an error.
                if (!transfer->failure && error)
                    transfer->failure = transferFailure(*error, url);
                if (!transfer->failure && !closed)
                    transfer->failure = stepFailure("téléchargement");
                if (transfer->failure) {
                    done(transfer->failure, {});
                    return;
                }
                transfer->handedOver = true;
                done(std::nullopt, transfer->path);
            });
        });
    };
    Http::streamChunks(std::move(request), std::move(handlers), m_transfer);
}

// Checks the archive against the digest, unpacks it and puts it in place of the old release, all
// on a thread of its own because hashing and unpacking take long. `done` runs on the main queue,
// and not at all once the installer is gone.
void OllamaInstaller::unpack(const std::string& archivePath, const std::string& expectedDigest, std::function<void(std::optional<std::string> failure)> done)
{
    std::string target = m_config.installFolder;
    std::weak_ptr<bool> alive = m_alive;
    // The detached thread may outlive the installer, so it works on copies and does not capture
    // `this`.
    std::thread([archivePath, expectedDigest, target, alive, done = std::move(done)] {
        std::optional<std::string> failure;
        auto digest = OllamaArchive::fileDigest(archivePath);
        // An archive that cannot be read counts as a mismatch. Nothing is unpacked before this
        // test has passed.
        if (!digest || *digest != expectedDigest) {
            failure = stepFailure("somme de contrôle");
        } else {
            // Unpacked beside the old release, which is replaced only once
            // the new one is whole.
            gchar* parent = g_path_get_dirname(target.c_str());
            // Staging and backup share the target's parent folder, so the renames below need not
            // copy between file systems. The random names keep them apart from leftovers of an
            // earlier run.
            std::string staging = joinPath(parent, "Ollama.new-" + Uuid::random().text());
            std::string previous = joinPath(parent, "Ollama.old-" + Uuid::random().text());
            g_free(parent);
            ensurePrivateDirectory(staging);
            auto unpacked = OllamaArchive::unpack(archivePath, staging);
            if (unpacked) {
                failure = *unpacked == OllamaArchive::Failure::unexpected ? L("Archive Ollama inattendue.") : stepFailure("décompression");
                removeRecursively(staging);
            } else {
                // The old release moves aside first, because rename() cannot replace a folder that
                // has content. If the new one then fails to move in, the old one is moved back; it
                // is deleted only after the swap has succeeded.
                bool hadPrevious = directoryExists(target);
                if (hadPrevious && std::rename(target.c_str(), previous.c_str()) != 0) {
                    failure = stepFailure("décompression");
                    removeRecursively(staging);
                } else if (std::rename(staging.c_str(), target.c_str()) != 0) {
                    failure = stepFailure("décompression");
                    removeRecursively(staging);
                    if (hadPrevious)
                        std::rename(previous.c_str(), target.c_str());
                } else if (hadPrevious) {
                    removeRecursively(previous);
                }
            }
        }
        // Removed after success and failure alike: fetchArchive() has handed the file over, and
        // nothing else deletes it.
        std::remove(archivePath.c_str());
        MainQueue::post([alive, failure, done] {
            auto living = alive.lock();
            if (living && *living)
                done(failure);
        });
    }).detach();
}

// Downloads a model and, only on success, makes Ollama and this model the chosen backend; a failed
// pull leaves the settings as they were. `done` may be empty, and runs in both cases while the
// installer exists.
void OllamaInstaller::pullModel(const std::string& name, std::function<void()> done)
{
    phase.set(OllamaPhase::pulling(0, L("Préparation…")));
    std::weak_ptr<bool> alive = m_alive;
    OllamaBackend::pull(name,
        [this, alive](double fraction, const std::string& status) {
            auto living = alive.lock();
            if (living && *living)
                phase.set(OllamaPhase::pulling(fraction, pullStatusText(status)));
        },
        [this, alive, name, done](std::optional<AIFailure> failure) {
            auto living = alive.lock();
            if (!living || !*living)
                return;
            if (failure) {
                phase.set(OllamaPhase::failed(describe(*failure)));
                if (done)
                    done();
                return;
            }
            m_settings.aiBackend.set(AIBackendKind::ollama);
            m_settings.ollamaModel.set(name);
            // The list is read again so that `models` holds the new name before the phase turns
            // ready.
            listModels([this, name, done](std::vector<std::string>) {
                phase.set(OllamaPhase::of(OllamaPhase::Kind::ready));
                // Called before `done`, so during an install m_installing is still true when
                // modelReady runs.
                if (modelReady)
                    modelReady(name);
                if (done)
                    done();
            });
        });
}

}
