// The one place that says whether a path stays inside a folder, in two
// forms: a relative name from outside read as text alone (archive entries,
// links inside an archive, a seal's file list, a name an extension gives a
// download), and a path on the disk compared with a folder once both are
// resolved (an extension's files, a folder about to be deleted).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct PathContainment {
    enum class Spelling {
        // "." and empty components ("./a//b") are dropped.
        loose,
        // Every component must be a name: "." or an empty one refuses it.
        strict,
    };
    enum class ParentSteps {
        // A ".." component refuses the name, even one that would stay
        // inside.
        refused,
        // ".." climbs one folder, from `start`, and refuses the name only
        // when it would leave the folder (a link's target).
        followed,
    };
    Spelling spelling { Spelling::loose };
    ParentSteps parentSteps { ParentSteps::refused };
    // The components of the folder, inside the root, that the name is read
    // from (a link's own folder).
    std::vector<std::string> start;
};

// The components of `name` joined to `rules.start`, when the name stays
// inside the root: not empty, not absolute, no NUL and its ".." as the rules
// say. A loose name of only "." and slashes gives no components (the folder
// itself); none otherwise.
std::optional<std::vector<std::string>> containedComponents(std::string_view name, const PathContainment& rules = {});

// The parts of a path between its slashes, leaving out empty ones and "."
// (".." is kept: what it means is the caller's rule).
std::vector<std::string> pathParts(std::string_view path);

// The components joined with "/".
std::string joinedComponents(const std::vector<std::string>& components);

// The absolute path with every link resolved and "." and ".." removed; for
// a path that does not exist, its longest existing ancestor resolved and the
// rest added lexically. Empty for a relative path.
std::string canonicalPath(const std::string& path);

// Whether `path` lies strictly inside `ancestor` (never the ancestor
// itself) on the disk: both are compared in their canonical form, component
// by component, so "Extensions" never contains "ExtensionsOld/x", nor
// "Extensions/../Media", nor a link inside it that points elsewhere.
bool isStrictDescendant(const std::string& ancestor, const std::string& path);

}
