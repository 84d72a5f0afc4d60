// One step of the agent loop as a model writes it: a JSON object naming a
// tool, its arguments and a short thought, usually with text around it. The
// parsers find the first whole object and never fail: a reply without a
// usable step gives none, and the loop decides what that means.
#pragma once

#include "agents/AgentKind.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

struct ParsedStep {
    // As written: not trimmed, not lower-cased.
    std::string tool;
    // Always an object; empty when the reply had none or another kind.
    nlohmann::json args = nlohmann::json::object();
    std::optional<std::string> thought;
};

// The first JSON object of the reply (after a closing "</think>" when there
// is one), found by matching braces outside strings, when it names a tool.
std::optional<ParsedStep> parseStep(std::string_view reply);

// parseStep after repairing code fences, trailing commas and single quotes.
std::optional<ParsedStep> parseStepLenient(std::string_view reply);

// The persona shown for a tool's step.
AgentKind agentForTool(std::string_view tool);

}
