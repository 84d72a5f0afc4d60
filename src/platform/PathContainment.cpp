#include "platform/PathContainment.h"

namespace vantrel {

std::optional<std::vector<std::string>> containedComponents(std::string_view name, const PathContainment& rules)
{
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::vector<std::string> parts = rules.start;
    size_t position = 0;
    while (position <= name.size()) {
        size_t slash = name.find('/', position);
        if (slash == std::string_view::npos)
            slash = name.size();
        std::string_view part = name.substr(position, slash - position);
        position = slash + 1;
        if (part.empty() || part == ".") {
            if (rules.spelling == PathContainment::Spelling::strict)
                return std::nullopt;
            continue;
        }
        if (part == "..") {
            if (rules.parentSteps == PathContainment::ParentSteps::refused || parts.empty())
                return std::nullopt;
            parts.pop_back();
            continue;
        }
        parts.emplace_back(part);
    }
    return parts;
}

std::string joinedComponents(const std::vector<std::string>& components)
{
    std::string text;
    for (const auto& part : components) {
        if (!text.empty())
            text += '/';
        text += part;
    }
    return text;
}

}
