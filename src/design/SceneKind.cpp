/*
 * Ties each colour scene to its stored name, its nine colours and its light or dark character.
 * Reading a name goes through the list of scenes and compares against the same names that are
 * written, so both directions agree. A new scene therefore needs adding to the enum, the list and
 * its array size, and both switches, and to the dark test if it is dark.
 */
#include "design/SceneKind.h"

namespace vantrel {

const std::array<SceneKind, 4>& allSceneKinds()
{
    static const std::array<SceneKind, 4> scenes { SceneKind::aurora, SceneKind::lagoon, SceneKind::peach, SceneKind::midnight };
    return scenes;
}

std::string rawValue(SceneKind scene)
{
    switch (scene) {
    case SceneKind::aurora:
        return "aurora";
    case SceneKind::lagoon:
        return "lagoon";
    case SceneKind::peach:
        return "peach";
    case SceneKind::midnight:
        return "midnight";
    }
    // Reached only by a value outside the enum, such as a cast integer.
    return "aurora";
}

std::optional<SceneKind> sceneKindFromRawValue(std::string_view raw)
{
    for (auto scene : allSceneKinds()) {
        // The match is exact and case-sensitive: "peach" is found, "Peach" is not.
        if (rawValue(scene) == raw)
            return scene;
    }
    return std::nullopt;
}

SceneKind sceneKindOrAurora(std::string_view raw)
{
    return sceneKindFromRawValue(raw).value_or(SceneKind::aurora);
}

const std::array<const char*, 9>& scenePaletteHex(SceneKind scene)
{
    // Static storage keeps the returned references valid after the call.
    static const std::array<const char*, 9> aurora { "#0B1B3A", "#1B5E8C", "#3FD6C6", "#7A5CFF", "#132A63", "#64E6B6", "#2A2F8F", "#8C6CFF", "#0F1C40" };
    static const std::array<const char*, 9> lagoon { "#E9F7FF", "#9ED8FF", "#6FB7FF", "#B8F0F0", "#7FD3E8", "#5B8DEF", "#D6F4FF", "#86C8FF", "#4A7BD8" };
    static const std::array<const char*, 9> peach { "#FFF4EC", "#FFD6C2", "#FFB3B8", "#FFE3CF", "#FFC2A8", "#F59AB8", "#FFE9D9", "#FFB9A0", "#E99BCB" };
    static const std::array<const char*, 9> midnight { "#05060F", "#141A3D", "#2B1F5C", "#0E1430", "#3A2B7A", "#1C2E6E", "#080A1C", "#251C52", "#101634" };
    switch (scene) {
    case SceneKind::aurora:
        return aurora;
    case SceneKind::lagoon:
        return lagoon;
    case SceneKind::peach:
        return peach;
    case SceneKind::midnight:
        return midnight;
    }
    return aurora;
}

std::vector<Color> scenePalette(SceneKind scene)
{
    std::vector<Color> colors;
    for (const char* hex : scenePaletteHex(scene))
        colors.push_back(Color::fromHex(hex));
    return colors;
}

// Any scene not named here counts as light.
bool sceneIsDark(SceneKind scene)
{
    return scene == SceneKind::aurora || scene == SceneKind::midnight;
}

}
