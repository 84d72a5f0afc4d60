// The TV mode's broadcasts, as signals of one shared object: the phone
// remote asks for the home or hands over a question, the root view passes a
// question on to the assistant dock, and pairing codes come and go for the
// banner. Emitted and received on the main thread only.
#pragma once

#include <sigc++/signal.h>

#include <optional>
#include <string>

namespace vantrel {

// A pairing code being shown, with the name of the phone that asked.
struct RemotePairCode {
    std::string code;
    std::string device;

    friend bool operator==(const RemotePairCode&, const RemotePairCode&) = default;
};

class TVNotifications {
public:
    static TVNotifications& shared();

    // "zelth.tv.remoteHome": the remote's "home" button.
    sigc::signal<void()> remoteHome;
    // "zelth.tv.remoteAsk": a question typed or spoken on the phone.
    sigc::signal<void(const std::string& question)> remoteAsk;
    // "zelth.tv.ask": a request for the assistant dock, posted by the root
    // view once the dock's panel is open.
    sigc::signal<void(const std::string& request)> ask;
    // "zelth.remote.pairCode": a code to show, or none when the pending
    // code ends.
    sigc::signal<void(const std::optional<RemotePairCode>& code)> pairCode;
};

}
