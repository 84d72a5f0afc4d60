// Native messaging: the programs an extension with "nativeMessaging" may
// talk to (password managers and the like), found as Chrome finds them on
// Linux from a manifest "<name>.json" in the program's own folders, and the
// running host: started without a shell, spoken to over its standard input
// and output in Chrome's framing (a 32-bit length in the machine's byte
// order, then that many bytes of UTF-8 JSON). What the host writes on its
// standard error goes to the program's log, bounded. No GTK or WebKit here.
#pragma once

#include "platform/Error.h"

#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>


namespace vantrel {

namespace nativeMessaging {

inline constexpr const char* notFound = "Specified native messaging host not found.";
inline constexpr const char* forbidden = "Access to the specified native messaging host is forbidden.";
inline constexpr const char* invalidName = "Invalid native messaging host name specified.";
inline constexpr const char* failedToStart = "Failed to start native messaging host.";
inline constexpr const char* communicationError = "Error when communicating with the native messaging host.";
inline constexpr const char* hostExited = "Native host has exited.";
inline constexpr const char* messageTooLarge = "Message length exceeded maximum allowed length.";

// The largest message a host may send, and the largest sent to it.
inline constexpr uint32_t maximumFromHost = 1024 * 1024;
inline constexpr size_t maximumToHost = 64u * 1024 * 1024;
// What one host may write to the log from its standard error.
inline constexpr size_t maximumLoggedBytes = 64 * 1024;
// A manifest larger than this is not one.
inline constexpr size_t maximumManifestBytes = 64 * 1024;

// Lowercase letters, digits, dots and underscores, with no dot at either end
// and no two dots together.
bool isValidHostName(const std::string& name);

// The folders searched, first first: "NativeMessagingHosts" in the user's
// configuration folder of the program, then the machine's.
std::vector<std::string> standardFolders();

// The host's program for `name` as the first manifest found in `folders`
// describes it, checked: a JSON object naming it, of type "stdio", with an
// absolute path to an executable regular file and `origins` (one of the
// spellings of the extension's origin) among its "allowed_origins".
// Otherwise Chrome's error.
Expected<std::string> findHost(const std::vector<std::string>& folders, const std::string& name, const std::vector<std::string>& origins);

// The frame of one message to a host.
std::string frame(const std::string& json);

}

// One running host. Its handlers run on the main loop; after stop() (or
// once closed) none runs again. Ending the last holder ends the host.
class NativeHostProcess : public std::enable_shared_from_this<NativeHostProcess> {
public:
    struct Handlers {
        std::function<void(nlohmann::json)> message;
        // The host ended or broke the framing: Chrome's error.
        std::function<void(const std::string& error)> closed;
    };

    // Starts `path` with the origin as its one argument (as Chrome does).
    static Expected<std::shared_ptr<NativeHostProcess>> start(const std::string& path, const std::string& origin, Handlers handlers);

    ~NativeHostProcess();
    NativeHostProcess(const NativeHostProcess&) = delete;
    NativeHostProcess& operator=(const NativeHostProcess&) = delete;

    // Queues a message; false when it is too large to send.
    bool send(const nlohmann::json& message);
    // Ends the host; no handler runs any more.
    void stop();
    bool running() const { return !m_stopped; }

private:
    NativeHostProcess() = default;
    // Reads exactly `size` bytes of the host's output, then `done`; the
    // read's end: the count, or nothing when it was cancelled, the host
    // stopped or the read failed (the host then fails).
    void readOutput(void* buffer, size_t size, GAsyncReadyCallback done);
    std::optional<size_t> outputRead(GObject* source, GAsyncResult* result);
    void readHeader();
    void readBody();
    void readError();
    void writeNext();
    void fail(const std::string& error);
    static void headerRead(GObject* source, GAsyncResult* result, gpointer data);
    static void bodyRead(GObject* source, GAsyncResult* result, gpointer data);
    static void errorRead(GObject* source, GAsyncResult* result, gpointer data);
    static void written(GObject* source, GAsyncResult* result, gpointer data);

    GSubprocess* m_process { nullptr };
    GCancellable* m_cancellable { nullptr };
    Handlers m_handlers;
    std::string m_program;
    unsigned char m_header[4] {};
    std::string m_body;
    std::deque<std::string> m_outgoing;
    bool m_writing { false };
    bool m_stopped { false };
    size_t m_logged { 0 };
};

}
