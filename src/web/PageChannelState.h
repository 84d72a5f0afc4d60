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

#include <string.h>

namespace vantrel {

// A secret a toast action holds, in memory only: the toast and its copy in
// the notices share it. It is wiped once used, and when the last copy of the
// action goes (the notice cleared or pushed out, the program ending).
struct ToastSecret {
    std::optional<std::string> value;

    ~ToastSecret() { clear(); }
    void clear()
    {
        if (value)
            explicit_bzero(value->data(), value->size());
        value.reset();
    }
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
