// The nine named glass presets: two gradient colours under a stored id and a
// label. A workspace tint or the user's choice names one by its id.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct GlassPreset {
    std::string id;
    std::string name;
    std::string start;
    std::string end;

    // The fixed table, murel first.
    static const std::vector<GlassPreset>& all();
    // The preset with `id`, or null.
    static const GlassPreset* withID(std::string_view id);

    friend bool operator==(const GlassPreset&, const GlassPreset&) = default;
};

}

template<>
struct std::hash<vantrel::GlassPreset> {
    size_t operator()(const vantrel::GlassPreset& preset) const noexcept
    {
        size_t seed = 0;
        for (const auto* field : { &preset.id, &preset.name, &preset.start, &preset.end })
            seed ^= std::hash<std::string> {}(*field) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        return seed;
    }
};
