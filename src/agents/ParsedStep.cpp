/*
 * Turns a model's free text into a step in two stages: one balanced object is cut out of the
 * reply, then the JSON parser judges it. The lenient parser only rewrites a copy of the text and
 * hands it to the strict one, so both demand the same shape of step. An unusable reply gives an
 * empty optional, and nothing is kept between calls. A separate lookup maps a tool name to a
 * persona.
 */
#include "agents/ParsedStep.h"

#include <array>

namespace vantrel {

namespace {

// The text of the first balanced object starting at the first "{".
std::optional<std::string_view> firstObject(std::string_view text)
{
    size_t start = text.find('{');
    if (start == std::string_view::npos)
        return std::nullopt;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    // Braces count only outside strings, so in {"a":"}"} the first closing brace is skipped and
    // the second ends the object. The escaped flag lasts one character, which keeps \" from
    // closing a string.
    for (size_t index = start; index < text.size(); ++index) {
        char c = text[index];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            --depth;
            if (depth == 0)
                return text.substr(start, index - start + 1);
        }
    }
    return std::nullopt;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    for (size_t found = text.find(from); found != std::string::npos; found = text.find(from, found + to.size()))
        text.replace(found, from.size(), to);
}

}

std::optional<ParsedStep> parseStep(std::string_view reply)
{
    static constexpr std::string_view thinkEnd = "</think>";
    // The search starts after the first closing tag, so braces written while reasoning are not
    // taken for the step.
    if (size_t end = reply.find(thinkEnd); end != std::string_view::npos)
        reply.remove_prefix(end + thinkEnd.size());
    auto object = firstObject(reply);
    if (!object)
        return std::nullopt;
    auto json = nlohmann::json::parse(object->begin(), object->end(), nullptr, false);
    if (json.is_discarded() || !json.is_object() || json.empty())
        return std::nullopt;
    auto tool = json.find("tool");
    if (tool == json.end() || !tool->is_string())
        return std::nullopt;
    ParsedStep step;
    step.tool = tool->get<std::string>();
    if (auto args = json.find("args"); args != json.end() && args->is_object())
        step.args = *args;
    if (auto thought = json.find("thought"); thought != json.end() && thought->is_string())
        step.thought = thought->get<std::string>();
    return step;
}

std::optional<ParsedStep> parseStepLenient(std::string_view reply)
{
    std::string text(reply);
    replaceAll(text, "```json", "");
    replaceAll(text, "```", "");
    replaceAll(text, ",}", "}");
    replaceAll(text, ",]", "]");
    // Quotes are swapped only when the text has no double quote at all; otherwise the apostrophe
    // in a string such as "it's" would become a stray quote and break the JSON.
    if (text.find('"') == std::string::npos && text.find('\'') != std::string::npos)
        replaceAll(text, "'", "\"");
    return parseStep(text);
}

// Matching is exact and case-sensitive, so "Search" or an unknown name passes both lists and gives
// zidore.
AgentKind agentForTool(std::string_view tool)
{
    static constexpr std::array<std::string_view, 3> research { "search", "read", "history" };
    static constexpr std::array<std::string_view, 13> actions { "click", "type", "press", "scroll", "navigate", "back", "forward", "switch_tab", "close_tab",
        "new_tab", "open", "split", "find" };
    for (auto name : research) {
        if (name == tool)
            return AgentKind::varuz;
    }
    for (auto name : actions) {
        if (name == tool)
            return AgentKind::brume;
    }
    return AgentKind::zidore;
}

}
