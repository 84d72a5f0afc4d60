/*
 * Maps each persona to its stored raw value, its localized name and role, and its gradient; each
 * of these is a switch, so a new kind needs a case in all four.
 */
#include "agents/AgentKind.h"

#include "platform/Localize.h"

namespace vantrel {

std::string_view rawValue(AgentKind kind)
{
    switch (kind) {
    case AgentKind::zidore:
        return "zidore";
    case AgentKind::varuz:
        return "varuz";
    case AgentKind::brume:
        return "brume";
    }
    // Reached only by a number outside the enum, since each kind returns above; it then reads as
    // zidore.
    return "zidore";
}

// Searches through `rawValue`, so the two cannot drift apart. The match is exact: "brume" is
// found, "Brume" or an empty text gives nullopt.
std::optional<AgentKind> agentKindFromRawValue(std::string_view raw)
{
    for (auto kind : allAgentKinds) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

std::string agentName(AgentKind kind)
{
    switch (kind) {
    case AgentKind::zidore:
        return L("Ivra");
    case AgentKind::varuz:
        return L("Murel");
    case AgentKind::brume:
        return L("Kavel");
    }
    return L("Ivra");
}

std::string agentRole(AgentKind kind)
{
    switch (kind) {
    case AgentKind::zidore:
        return L("Capitaine · comprend, répond, coordonne");
    case AgentKind::varuz:
        return L("Explorateur · plonge dans le web en coulisses");
    case AgentKind::brume:
        return L("Matelot · clique, tape et range dans vos pages");
    }
    return {};
}

std::array<std::string_view, 2> agentGradient(AgentKind kind)
{
    switch (kind) {
    case AgentKind::zidore:
        return { "#FFE3A0", "#FF7A55" };
    case AgentKind::varuz:
        return { "#B8FAF3", "#1F8FD6" };
    case AgentKind::brume:
        return { "#FFFFFF", "#B9A8FF" };
    }
    return { "#FFE3A0", "#FF7A55" };
}

}
