// The records of the agent conversation: one message as the panel shows it,
// a source link of an answer, and a page action waiting for the user.
#pragma once

#include "agents/AgentKind.h"
#include "platform/Url.h"
#include "platform/Uuid.h"

#include <functional>
#include <string>
#include <vector>

namespace vantrel {

struct AgentSource {
    Uuid id { Uuid::random() };
    std::string title {};
    Url url {};

    friend bool operator==(const AgentSource&, const AgentSource&) = default;
};

struct AgentMessage {
    enum class Role { user, agent, step };

    Uuid id { Uuid::random() };
    Role role { Role::agent };
    AgentKind agent { AgentKind::zidore };
    // A streamed reply starts empty and grows.
    std::string text {};
    std::vector<AgentSource> sources {};
    // The trace lines of the run, on an answer.
    std::vector<std::string> actions {};
};

struct PendingApproval {
    Uuid id { Uuid::random() };
    // What the approval card shows ("Kavel veut cliquer sur « … »").
    std::string description;
    // Takes true when the user approves, false when the user refuses. Only
    // the first call counts.
    std::function<void(bool approved)> resolve;
};

}
