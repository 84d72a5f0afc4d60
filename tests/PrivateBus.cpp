/*
 * Runs a dbus-daemon as a direct child on a configuration written to the temporary folder, and
 * learns its address from the first line it prints. The constructor blocks until that line or end
 * of file comes, so a constructed bus has an address for connect() to use. The destructor ends the
 * daemon and reaps it.
 */
#include "PrivateBus.h"

#include "TestSupport.h"

#include <csignal>
#include <fstream>
#include <stdexcept>

#include <sys/prctl.h>

namespace vantrel::test {

namespace {

// The bus of a session, without the system's services to start.
constexpr const char* configuration = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Runs in the daemon's process before it starts: it ends with the test.
void endWithParent(gpointer)
{
    // The setting survives exec, so it holds for the daemon. The kernel ties it to the thread that
    // spawned the child: that thread must outlive the bus.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
}

}

PrivateBus::PrivateBus()
{
    m_configuration = m_folder.file("bus.conf");
    // The unnamed stream is flushed and closed at the end of this statement, before the daemon
    // reads the file.
    std::ofstream(m_configuration) << configuration;
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    g_subprocess_launcher_set_child_setup(launcher, endWithParent, nullptr, nullptr);
    std::string configArgument = "--config-file=" + m_configuration;
    const char* argv[] = { "dbus-daemon", configArgument.c_str(), "--nofork", "--nopidfile", "--print-address=1", nullptr };
    GError* error = nullptr;
    m_daemon = g_subprocess_launcher_spawnv(launcher, argv, &error);
    g_object_unref(launcher);
    if (!m_daemon) {
        std::string message = error ? error->message : "?";
        g_clear_error(&error);
        throw std::runtime_error("dbus-daemon did not start: " + message);
    }
    GDataInputStream* output = g_data_input_stream_new(g_subprocess_get_stdout_pipe(m_daemon));
    char* line = g_data_input_stream_read_line_utf8(output, nullptr, nullptr, &error);
    g_object_unref(output);
    if (line)
        m_address = line;
    g_free(line);
    g_clear_error(&error);
    // A throwing constructor never reaches the destructor, so the daemon is killed and reaped
    // here.
    if (m_address.empty()) {
        g_subprocess_force_exit(m_daemon);
        g_subprocess_wait(m_daemon, nullptr, nullptr);
        g_clear_object(&m_daemon);
        throw std::runtime_error("dbus-daemon gave no address");
    }
}

PrivateBus::~PrivateBus()
{
    if (m_daemon) {
        g_subprocess_send_signal(m_daemon, SIGTERM);
        // Waiting here keeps the configuration folder in place until the daemon has gone: members
        // are destroyed after this body.
        g_subprocess_wait(m_daemon, nullptr, nullptr);
        g_object_unref(m_daemon);
    }
}

GDBusConnection* PrivateBus::connect() const
{
    auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    return g_dbus_connection_new_for_address_sync(m_address.c_str(), flags, nullptr, nullptr, nullptr);
}

}
