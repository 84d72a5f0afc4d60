// What a phone sends the remote server: newline-framed JSON messages
// ("hello", "code", commands, questions), in reads cut anywhere. Each
// input is one connection of its own (a socket pair) to a server of its
// own that listens nowhere, started on an empty profile: the wrong codes
// of one input would otherwise lock pairing for every later one (the clock
// stands still, and the longest lock outlasts any date), and a finding
// would hang on the inputs before it. A fixed random source lets a pairing
// code be found. Nothing a phone sends crashes the server or throws out of
// it, and a session trusted by a right code is a phone the server keeps.
#include "FuzzSupport.h"
#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "tv/RemoteSession.h"
#include "tv/TVNotifications.h"
#include "tv/ZelthRemoteServer.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <giomm/init.h>
#include <giomm/socket.h>
#include <glib.h>

#include <sys/socket.h>
#include <unistd.h>

using namespace vantrel;

namespace {

struct Server {
    Server()
        : defaults(joinPath(fuzz::scratchFolder(), "remote-preferences.json"))
        , server(ZelthRemoteServer::Dependencies {
              .defaults = defaults,
              .notifications = notifications,
              .showToast = [](const Toast&) { },
              .address = "127.0.0.1",
              .clock = [] { return Date(std::chrono::seconds(1800000000)); },
              // Timers never fire: each input is one burst of reads.
              .schedule = [](double, std::function<void()>) { return sigc::connection(); },
              .random = [](uint8_t* buffer, size_t count) {
                  for (size_t i = 0; i < count; ++i)
                      buffer[i] = static_cast<uint8_t>(i * 7 + 1);
                  return true;
              },
              .name = "Salon",
              .advertise = false,
              .dataFolder = ensureDirectory(joinPath(fuzz::scratchFolder(), "remote")),
          })
    {
        server.tvControl.isOpen = [] { return false; };
        server.tvControl.open = [] { };
        server.tvControl.close = [] { };
        server.tvControl.handle = [](TVCommand) { };
    }

    Defaults defaults;
    TVNotifications notifications;
    ZelthRemoteServer server;
};

// The server's files: the preferences (paired phones, the paths of the
// pairing logs kept) and the folder of the pairing log.
void forgetProfile()
{
    removeRecursively(joinPath(fuzz::scratchFolder(), "remote"));
    removeRecursively(joinPath(fuzz::scratchFolder(), "remote-preferences.json"));
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool initialized = [] {
        Gio::init();
        return true;
    }();
    (void)initialized;
    forgetProfile();
    auto owned = std::make_unique<Server>();
    Server& world = *owned;
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return 0;
    auto socket = Gio::Socket::create_from_fd(sockets[0]);
    auto connection = Gio::SocketConnection::create(socket);
    bool trustedBefore = !world.server.trustedDevices().empty();
    {
        auto session = std::make_shared<RemoteSession>(world.server, connection);
        FuzzedDataProvider in(data, size);
        while (in.remaining_bytes() > 0 && !session->isClosed())
            session->receive(in.ConsumeRandomLengthString(4096));
        if (!trustedBefore && session->isTrusted())
            fuzz::check(!world.server.trustedDevices().empty(), "a trusted phone the server does not keep");
        session->cancel();
    }
    // Writes under way end before the next input.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    ::close(sockets[1]);
    owned.reset();
    // The server's writes land before its files are removed for the next.
    SerialQueue::disk().drain();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    return 0;
}
