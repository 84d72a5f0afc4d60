// The three personas of the agent team and what they are doing. The raw
// values are stored and compared as they stand.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

enum class AgentKind { zidore, varuz, brume };

// Every persona, in display order.
inline constexpr std::array<AgentKind, 3> allAgentKinds { AgentKind::zidore, AgentKind::varuz, AgentKind::brume };

std::string_view rawValue(AgentKind kind);
std::optional<AgentKind> agentKindFromRawValue(std::string_view raw);

// "Ivra", "Murel", "Kavel".
std::string agentName(AgentKind kind);
// The roster line under the name.
std::string agentRole(AgentKind kind);
// The two colours of the persona's gradient, start then end, as hex texts.
std::array<std::string_view, 2> agentGradient(AgentKind kind);

enum class AgentActivity { idle, thinking, searching, reading, typing, clicking, done, error };

}
