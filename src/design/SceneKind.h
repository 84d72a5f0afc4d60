// The four colour scenes of the animated backdrop, each a 3 × 3 grid of
// colours read row by row. Plain values: no toolkit.
#pragma once

#include "design/Color.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

enum class SceneKind { aurora, lagoon, peach, midnight };

// Every scene in order.
const std::array<SceneKind, 4>& allSceneKinds();
std::string rawValue(SceneKind scene);
// None for a text that names no scene.
std::optional<SceneKind> sceneKindFromRawValue(std::string_view raw);
// The stored scene, or aurora when the text names none.
SceneKind sceneKindOrAurora(std::string_view raw);

// The nine hex colours of the scene, row by row.
const std::array<const char*, 9>& scenePaletteHex(SceneKind scene);
std::vector<Color> scenePalette(SceneKind scene);
// Whether text over the scene should be light: aurora and midnight.
bool sceneIsDark(SceneKind scene);

}
