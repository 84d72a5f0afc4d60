// The receiving end of the "quilm" channel: every tab's page scripts post
// plain objects with a "type", and the channel hands each one, checked and
// converted, to the handler registered for its type. Subsystems add their
// own types with registerMessageHandler; the page channel's own types
// ("keep", "favicon", "media", "pwfield", "newpwfield", "context",
// "password", "trackers", "cookies") are registered by
// installPageChannelHandlers (PageChannelHandlers.h).
//
// What the channel guarantees every handler:
//   - the body is a JSON object of at most ScriptMessage::maximumBodyBytes
//     with a string "type"; anything else was dropped;
//   - the tab is alive and the controller is not torn down;
//   - a tab flooding the channel loses the messages beyond
//     maximumMessagesPerSecond, before any handler sees them;
//   - the frame facts and the page host are the program's (see
//     ScriptMessage.h), never the page's word.
// A handler that throws loses only its own message. A type nobody registered
// is dropped without effect.
//
// Usage, once at start (main thread):
//   ScriptMessageChannel::shared().registerMessageHandler("trackers",
//       [](const ScriptMessage& message, PageMessageContext& context) { ... });
//   ScriptMessageChannel::install(); // makes WebTabController deliver here
//
// Main thread only.
#pragma once

#include "platform/Date.h"
#include "web/ScriptMessage.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

typedef struct _JSCValue JSCValue;

namespace vantrel {

class BrowserTab;
class WebTabController;
struct PageChannelState;

// What a handler may act on. `controller` is none when a message is handed
// over without a web view (tests of the handlers).
struct PageMessageContext {
    std::shared_ptr<BrowserTab> tab;
    WebTabController* controller { nullptr };
    PageChannelState& state;
};

class ScriptMessageChannel {
public:
    using Handler = std::function<void(const ScriptMessage& message, PageMessageContext& context)>;

    // At most this many messages per tab and per second reach the handlers.
    static constexpr int maximumMessagesPerSecond = 60;

    static ScriptMessageChannel& shared();

    // Registers the handler of a message type, replacing an earlier one of
    // the same type.
    void registerMessageHandler(const std::string& type, Handler handler);
    void unregisterMessageHandler(const std::string& type);
    bool hasMessageHandler(const std::string& type) const;

    // Makes every WebTabController deliver its "quilm" messages to the
    // shared channel.
    static void install();

    // A message from the page scripts of `controller`'s view.
    void receive(WebTabController& controller, JSCValue* value);

    // Hands a message over once its frame facts and page host are known;
    // also the entry of the handlers' tests.
    void deliver(const ScriptMessage& message, PageMessageContext& context);

private:
    std::map<std::string, Handler> m_handlers;
};

}
