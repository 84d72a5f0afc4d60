// The on-page pointer of an acting agent. Its writer (the agents) and its
// drawer (the window's overlay) agree on the frame of `point`.
#pragma once

#include "platform/Uuid.h"

#include <string>

namespace vantrel {

struct AgentCursor {
    struct Point {
        double x { 0 };
        double y { 0 };
        friend bool operator==(const Point&, const Point&) = default;
    };

    Uuid tabID;
    Point point;
    bool clicking { false };
    std::string label;

    friend bool operator==(const AgentCursor&, const AgentCursor&) = default;
};

}
