// Whether a relative path, read as text, stays inside the folder it is
// joined to: the one check for names that come from outside (archive
// entries, links inside an archive, a seal's file list, a name an extension
// gives a download). Nothing on the disk is looked at.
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

// The components joined with "/".
std::string joinedComponents(const std::vector<std::string>& components);

}
