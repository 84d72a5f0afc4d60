/*
 * Works out where a path leads, from its text or from the disk. containedComponents looks at text
 * alone and applies the caller's rules to a name, while canonicalPath follows symbolic links
 * through realpath and isStrictDescendant compares two such results part by part. Failure shows as
 * an empty optional or an empty string, which callers must test for.
 */
#include "platform/PathContainment.h"

#include "platform/FileSystem.h"

#include <climits>
#include <cstdlib>

namespace vantrel {

namespace {

std::optional<std::string> resolvedPath(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return std::nullopt;
    std::string result(real);
    std::free(real);
    return result;
}

}

// A leading slash leaves no trace and ".." is kept: "/a//b/./../c/" gives a, b, .., c.
std::vector<std::string> pathParts(std::string_view path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos)
            slash = path.size();
        std::string_view part = path.substr(start, slash - start);
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        start = slash + 1;
    }
    return parts;
}

std::optional<std::vector<std::string>> containedComponents(std::string_view name, const PathContainment& rules)
{
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::vector<std::string> parts = rules.start;
    size_t position = 0;
    // The loop also runs when position equals the size, so a trailing slash yields an empty last
    // part: strict spelling refuses "a/", any other reads it as a.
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
            // A step up may also consume the starting parts: from a start of a, b, the name "../c"
            // gives a, c, while "../../../c" runs out of parts and is refused.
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

std::string canonicalPath(const std::string& path)
{
    if (path.empty() || path.front() != '/')
        return {};
    if (auto real = resolvedPath(path))
        return *real;
    // Resolve the longest existing ancestor, then add the rest lexically.
    auto parts = pathParts(path);
    std::vector<std::string> rest;
    // realpath fails when a part does not exist, so parts move from the end of the path to the
    // front of rest, keeping their order, until an ancestor resolves. If /home/u links to /data/u
    // and holds no "new", /home/u/new/f gives /data/u/new/f.
    while (!parts.empty()) {
        rest.insert(rest.begin(), parts.back());
        parts.pop_back();
        std::string ancestor = "/";
        for (const auto& part : parts)
            ancestor = joinPath(ancestor, part);
        if (auto real = resolvedPath(ancestor)) {
            auto result = pathParts(*real);
            for (const auto& part : rest) {
                if (part == ".")
                    continue;
                if (part == "..") {
                    if (!result.empty())
                        result.pop_back();
                    continue;
                }
                result.push_back(part);
            }
            std::string text;
            for (const auto& part : result)
                text += "/" + part;
            return text.empty() ? "/" : text;
        }
    }
    return {};
}

bool isStrictDescendant(const std::string& ancestor, const std::string& path)
{
    std::string root = canonicalPath(ancestor);
    std::string candidate = canonicalPath(path);
    if (root.empty() || candidate.empty())
        return false;
    auto rootParts = pathParts(root);
    auto candidateParts = pathParts(candidate);
    // Equal paths stop here, and the check keeps the loop's index within candidateParts. Comparing
    // whole parts keeps /a/bc out of /a/b, which a text prefix would let in.
    if (candidateParts.size() <= rootParts.size())
        return false;
    for (size_t index = 0; index < rootParts.size(); ++index) {
        if (rootParts[index] != candidateParts[index])
            return false;
    }
    return true;
}

}
