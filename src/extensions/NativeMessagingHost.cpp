/*
 * Finds the program registered for a native messaging host, starts it and exchanges
 * length-prefixed JSON with it over its standard streams. findHost turns a name and the caller's
 * origins into a program path, which start() launches. From then on two read loops run, one
 * alternating header and body on standard output, the other draining standard error, while send()
 * feeds a queue written one message at a time. Each pending operation carries its own shared_ptr
 * to the host. stop() ends everything silently; fail() does the same and then reports why.
 */
#include "extensions/NativeMessagingHost.h"

#include "platform/FileSystem.h"
#include "platform/UserLanguages.h"

#include <glib/gstdio.h>
#include <csignal>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace vantrel {

namespace nativeMessaging {

// The name becomes a file name in findHost, so the allowed characters leave out the slash, and
// leading, trailing or doubled dots are refused.
bool isValidHostName(const std::string& name)
{
    if (name.empty() || name.size() > 255 || name.front() == '.' || name.back() == '.' || name.find("..") != std::string::npos)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_'; });
}

// The order matters: findHost settles on the first manifest it finds, so the person's own folder
// wins over the system one.
std::vector<std::string> standardFolders()
{
    return {
        joinPath(joinPath(g_get_user_config_dir(), "Vantrel"), "NativeMessagingHosts"),
        "/etc/vantrel/native-messaging-hosts",
    };
}

Expected<std::string> findHost(const std::vector<std::string>& folders, const std::string& name, const std::vector<std::string>& origins)
{
    if (!isValidHostName(name))
        return Error::make(42, invalidName);
    for (const auto& folder : folders) {
        // A regular file of a sane size, read without a look at the path first.
        auto text = readRegularFile(joinPath(folder, name + ".json"), maximumManifestBytes);
        if (!text)
            continue;
        // The first manifest found decides, as in Chrome.
        auto manifest = nlohmann::json::parse(*text, nullptr, false);
        // Parsing without exceptions gives a discarded value for bad JSON, which is no object
        // either. A broken manifest thus ends the search instead of falling through to the next
        // folder.
        if (!manifest.is_object())
            return Error::make(42, notFound);
        // A missing field reads as a shared null, so the type checks below refuse absent and
        // wrongly typed fields alike.
        auto field = [&](const char* key) -> const nlohmann::json& {
            static const nlohmann::json none;
            auto found = manifest.find(key);
            return found == manifest.end() ? none : *found;
        };
        const auto& manifestName = field("name");
        const auto& type = field("type");
        const auto& path = field("path");
        const auto& allowed = field("allowed_origins");
        if (!manifestName.is_string() || manifestName.get<std::string>() != name || !type.is_string() || type.get<std::string>() != "stdio"
            || !path.is_string() || !allowed.is_array())
            return Error::make(42, notFound);
        std::string program = path.get<std::string>();
        GStatBuf status;
        // The system calls stop at a NUL, so a path containing one would be checked as a shorter
        // path than the string holds. g_stat follows links, so a link to an executable regular
        // file passes.
        if (!g_path_is_absolute(program.c_str()) || program.find('\0') != std::string::npos || g_stat(program.c_str(), &status) != 0
            || !S_ISREG(status.st_mode) || g_access(program.c_str(), X_OK) != 0)
            return Error::make(42, notFound);
        // Origins are compared as exact text; a wildcard in the manifest has no special meaning.
        bool listed = std::any_of(allowed.begin(), allowed.end(), [&](const nlohmann::json& origin) {
            return origin.is_string() && std::find(origins.begin(), origins.end(), origin.get<std::string>()) != origins.end();
        });
        if (!listed)
            return Error::make(42, forbidden);
        return program;
    }
    return Error::make(42, notFound);
}

std::string frame(const std::string& json)
{
    // The length is four bytes in the machine's own byte order. {"a":1} has 7 bytes, so on a
    // little-endian machine 07 00 00 00 comes first and the frame is 11 bytes long.
    auto length = static_cast<uint32_t>(json.size());
    std::string framed(sizeof length, '\0');
    std::memcpy(framed.data(), &length, sizeof length);
    return framed + json;
}

}

namespace {

using Holder = std::shared_ptr<NativeHostProcess>;

// The hosts alive now, ended should the program quit with them running.
std::mutex liveLock;
std::set<GSubprocess*>& liveHosts()
{
    // Allocated once and never destroyed, so the set still exists when the exit handler runs. It
    // holds plain pointers without a reference: stop() must take a process out before the
    // destructor releases it.
    static auto* hosts = new std::set<GSubprocess*>;
    return *hosts;
}

void endLiveHosts()
{
    std::lock_guard lock(liveLock);
    for (auto* process : liveHosts())
        g_subprocess_force_exit(process);
}

bool cancelled(const GError* error)
{
    return error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

}

Expected<std::shared_ptr<NativeHostProcess>> NativeHostProcess::start(const std::string& path, const std::string& origin, Handlers handlers)
{
    static std::once_flag once;
    std::call_once(once, [] {
        std::atexit(endLiveHosts);
        // A host that quits while a message is on its way must not end the
        // program with SIGPIPE: the write fails and the port closes.
        struct sigaction current {};
        // A handler set elsewhere in the program is left alone. An ignored signal stays ignored
        // across exec, which is why the child setup below restores the default.
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            signal(SIGPIPE, SIG_IGN);
    });

    GError* error = nullptr;
    // The program is run directly, without a shell, and gets the calling origin as its first
    // argument.
    const char* argv[] = { path.c_str(), origin.c_str(), nullptr };
    auto flags = static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE);
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(flags);
    // The host starts with SIGPIPE as any program expects it.
    g_subprocess_launcher_set_child_setup(launcher, [](gpointer) { signal(SIGPIPE, SIG_DFL); }, nullptr, nullptr);
    // The host reads the person's own language list, not the browser's.
    gchar** environment = userEnvironment();
    g_subprocess_launcher_set_environ(launcher, environment);
    g_strfreev(environment);
    GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv, &error);
    g_object_unref(launcher);
    if (!process) {
        g_warning("Native messaging host %s did not start: %s", path.c_str(), error ? error->message : "?");
        g_clear_error(&error);
        return Error::make(42, nativeMessaging::failedToStart);
    }
    // A shared_ptr must own the object before the first read, since each read calls
    // shared_from_this().
    std::shared_ptr<NativeHostProcess> host(new NativeHostProcess);
    host->m_process = process;
    host->m_cancellable = g_cancellable_new();
    host->m_handlers = std::move(handlers);
    host->m_program = path;
    {
        std::lock_guard lock(liveLock);
        liveHosts().insert(process);
    }
    // Reading starts last, once the process, cancellable and handlers that the callbacks use are
    // in place.
    host->readHeader();
    host->readError();
    return host;
}

NativeHostProcess::~NativeHostProcess()
{
    // Pending reads keep the host alive, so dropping the outside pointers does not end a running
    // one. stop() or fail() does: the cancelled callbacks then give up their references.
    stop();
    g_clear_object(&m_cancellable);
    g_clear_object(&m_process);
}

void NativeHostProcess::stop()
{
    if (m_stopped)
        return;
    // Set first, so that a nested call returns at once and callbacks still to come do nothing
    // more.
    m_stopped = true;
    m_handlers = {};
    m_outgoing.clear();
    if (m_cancellable)
        g_cancellable_cancel(m_cancellable);
    if (m_process) {
        {
            // The lock covers only the removal and is released before the process is ended.
            std::lock_guard lock(liveLock);
            liveHosts().erase(m_process);
        }
        g_subprocess_force_exit(m_process);
    }
}

void NativeHostProcess::fail(const std::string& error)
{
    if (m_stopped)
        return;
    // stop() clears the handlers, so this one is taken out beforehand. It runs last, on a host
    // that is already stopped, and at most once.
    auto closed = std::move(m_handlers.closed);
    stop();
    if (closed)
        closed(error);
}

bool NativeHostProcess::send(const nlohmann::json& message)
{
    // A message to a stopped host is dropped and still counts as sent; false is kept for one that
    // is too large.
    if (m_stopped)
        return true;
    std::string text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (text.size() > nativeMessaging::maximumToHost)
        return false;
    m_outgoing.push_back(nativeMessaging::frame(text));
    writeNext();
    return true;
}

void NativeHostProcess::writeNext()
{
    // An output stream allows one pending operation at a time, so later messages wait in the queue
    // until written() calls back here.
    if (m_writing || m_stopped || m_outgoing.empty())
        return;
    m_writing = true;
    // The stream does not copy the bytes; it reads them from the front entry, which written() pops
    // only once the write is finished.
    const std::string& next = m_outgoing.front();
    g_output_stream_write_all_async(g_subprocess_get_stdin_pipe(m_process), next.data(), next.size(), G_PRIORITY_DEFAULT, m_cancellable, written,
        new Holder(shared_from_this()));
}

void NativeHostProcess::written(GObject* source, GAsyncResult* result, gpointer data)
{
    // Takes back the shared_ptr allocated for this operation, so the host lasts until the callback
    // returns even if a handler drops every other reference.
    std::unique_ptr<Holder> holder(static_cast<Holder*>(data));
    NativeHostProcess& host = **holder;
    GError* error = nullptr;
    bool done = g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, &error);
    host.m_writing = false;
    bool wasCancelled = cancelled(error);
    g_clear_error(&error);
    if (wasCancelled || host.m_stopped)
        return;
    if (!done)
        return host.fail(nativeMessaging::communicationError);
    if (!host.m_outgoing.empty())
        host.m_outgoing.pop_front();
    host.writeNext();
}

void NativeHostProcess::readOutput(void* buffer, size_t size, GAsyncReadyCallback done)
{
    // A "read all" completes short only at the end of the stream or on an error, so a low count
    // without an error means the host closed its output.
    g_input_stream_read_all_async(g_subprocess_get_stdout_pipe(m_process), buffer, size, G_PRIORITY_DEFAULT, m_cancellable, done, new Holder(shared_from_this()));
}

std::optional<size_t> NativeHostProcess::outputRead(GObject* source, GAsyncResult* result)
{
    // None means the matter is settled, by a stop or by fail() here, and the callback must just
    // return. The finish call comes first in any case, to collect the result and its error.
    GError* error = nullptr;
    gsize count = 0;
    bool done = g_input_stream_read_all_finish(G_INPUT_STREAM(source), result, &count, &error);
    bool wasCancelled = cancelled(error);
    g_clear_error(&error);
    if (wasCancelled || m_stopped)
        return std::nullopt;
    if (!done) {
        fail(nativeMessaging::communicationError);
        return std::nullopt;
    }
    return count;
}

void NativeHostProcess::readHeader()
{
    readOutput(m_header, sizeof m_header, headerRead);
}

void NativeHostProcess::headerRead(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Holder> holder(static_cast<Holder*>(data));
    NativeHostProcess& host = **holder;
    auto count = host.outputRead(source, result);
    if (!count)
        return;
    // No bytes at all is an end between two messages, reported as the host having quit. One to
    // three bytes is a header cut short, reported as a communication error.
    if (*count < sizeof host.m_header)
        return host.fail(*count ? nativeMessaging::communicationError : nativeMessaging::hostExited);
    uint32_t length = 0;
    std::memcpy(&length, host.m_header, sizeof length);
    // Checked before the body is allocated, so the host cannot make the program reserve more than
    // the limit. Zero is refused because empty text is not JSON.
    if (length == 0 || length > nativeMessaging::maximumFromHost)
        return host.fail(nativeMessaging::communicationError);
    host.m_body.assign(length, '\0');
    host.readBody();
}

void NativeHostProcess::readBody()
{
    readOutput(m_body.data(), m_body.size(), bodyRead);
}

void NativeHostProcess::bodyRead(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Holder> holder(static_cast<Holder*>(data));
    NativeHostProcess& host = **holder;
    auto count = host.outputRead(source, result);
    if (!count)
        return;
    // The stream ended in the middle of a message.
    if (*count < host.m_body.size())
        return host.fail(nativeMessaging::communicationError);
    auto message = nlohmann::json::parse(host.m_body, nullptr, false);
    host.m_body.clear();
    // Only unparsable text ends the connection; a JSON null is an ordinary message.
    if (message.is_discarded())
        return host.fail(nativeMessaging::communicationError);
    try {
        // A copy: the handler may end the host, which drops its handlers.
        if (auto handler = host.m_handlers.message)
            handler(std::move(message));
    } catch (const std::exception& thrown) {
        // An exception must not travel through GLib's C code, so it is logged here and the host
        // goes on with its next message.
        g_warning("Native messaging host %s: %s", host.m_program.c_str(), thrown.what());
    }
    // The next read starts only after the handler has returned, so messages are handled one by one
    // in order. The handler may have stopped the host meanwhile.
    if (!host.m_stopped)
        host.readHeader();
}

void NativeHostProcess::readError()
{
    g_input_stream_read_bytes_async(g_subprocess_get_stderr_pipe(m_process), 4096, G_PRIORITY_DEFAULT, m_cancellable, errorRead,
        new Holder(shared_from_this()));
}

void NativeHostProcess::errorRead(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Holder> holder(static_cast<Holder*>(data));
    NativeHostProcess& host = **holder;
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    g_clear_error(&error);
    // Stays 0 at the end of the stream, on an error and after a cancel, and each of these ends the
    // loop.
    gsize size = 0;
    const char* text = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
    if (size && host.m_logged < nativeMessaging::maximumLoggedBytes) {
        // The bound applies to the host's whole life, not to one read: with 100 bytes left, a
        // chunk of 4096 logs its first 100, and later chunks are read but not logged.
        size_t shown = std::min(size, nativeMessaging::maximumLoggedBytes - host.m_logged);
        host.m_logged += shown;
        std::string line(text, shown);
        // A chunk can begin or end inside a multi-byte character, so the text is repaired before
        // it is logged.
        char* valid = g_utf8_make_valid(line.c_str(), static_cast<gssize>(line.size()));
        g_message("Native messaging host %s: %s%s", host.m_program.c_str(), valid,
            host.m_logged >= nativeMessaging::maximumLoggedBytes ? " [la suite n’est pas consignée]" : "");
        g_free(valid);
    }
    if (bytes)
        g_bytes_unref(bytes);
    // Read on to the end (and drop what is past the bound) so that the host
    // never blocks on a full pipe.
    if (size && !g_cancellable_is_cancelled(host.m_cancellable))
        host.readError();
}

}
