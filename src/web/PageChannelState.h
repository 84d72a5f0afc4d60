// What the page channel remembers about one tab between messages: the keep
// throttle, the flood budget, the strong password a toast offers, and the
// capture under way. One per tab controller, in its life. GTK-free.
#pragma once

#include "platform/Date.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

// A secret a toast action holds: the toast's timer clears it when the toast
// ends, so the copy of the toast kept in the notices holds nothing that
// reveals or uses it any longer.
struct ToastSecret {
    std::optional<std::string> value;
};

struct PageChannelState {
    explicit PageChannelState(Clock clock = now)
        : clock(std::move(clock))
    {
    }

    Clock clock;

    // The last accepted "keep" message; none at first.
    std::optional<Date> lastKeep;

    // The flood budget: messages counted in the current one-second window.
    std::optional<Date> windowStart;
    int messagesInWindow { 0 };

    // A strong password the user chose to use in a sign-up form of this
    // page: the next "password" message of the same host saves it with the
    // user name the form carries. Cleared at the next commit.
    struct PendingGeneratedPassword {
        std::string host;
        std::optional<int> port;
        std::string password;
        // The account it was saved under once a login message named one.
        std::string username {};
    };
    std::optional<PendingGeneratedPassword> pendingGenerated;

    // What the shield's reports added for the current page, against the cap
    // of one page. Cleared at the next commit.
    struct ShieldCounts {
        int64_t trackers { 0 };
        int64_t ads { 0 };
    };
    ShieldCounts shieldCounts;

    // A page capture runs (the page's fixed elements may be hidden).
    bool captureRunning { false };

    // Counts a message against the budget; answers whether it may pass.
    bool admitMessage(int maximumPerSecond);
};

}
