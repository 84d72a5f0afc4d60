// A D-Bus bus of one test program's own: a dbus-daemon started for it and
// ended with it (by its destructor, or by the system when the program dies).
// GLib's GTestDBus is not used: it forks a copy of the test program to watch
// it, and that copy ends through the program's exit handlers, among them
// the GL driver's, which wait forever on threads the copy does not have.
// The hung copy kept the test's output open, so the test ran into its time
// limit after passing.
#pragma once

#include "TestSupport.h"

#include <gio/gio.h>

#include <string>

namespace vantrel::test {

class PrivateBus {
public:
    // Throws std::runtime_error when the daemon does not start.
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return m_address; }
    // A new connection to the bus, as a client of it.
    GDBusConnection* connect() const;

private:
    TemporaryFolder m_folder;
    GSubprocess* m_daemon { nullptr };
    std::string m_configuration;
    std::string m_address;
};

}
