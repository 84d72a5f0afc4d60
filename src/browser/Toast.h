// A transient message of the browser window, and the notice that keeps a
// copy of it for the bell. Both are values; the store holds the lists.
#pragma once

#include "platform/Date.h"
#include "platform/Uuid.h"

#include <functional>
#include <optional>
#include <string>

namespace vantrel {

struct Toast {
    enum class Style { standard, cookie, keep, zelth };

    Uuid id { Uuid::random() };
    std::string icon {}; // A symbol name.
    std::string title {};
    std::optional<std::string> subtitle {};
    std::string tint {}; // A colour name of the design system ("orange") or "#rrggbb".
    Style style { Style::standard };
    std::optional<std::string> actionLabel {};
    std::function<void()> action {};
    double duration { 3.2 };
};

struct NoticeItem {
    Uuid id; // The toast's.
    Toast toast;
    Date date;
    bool read { false };
};

}
