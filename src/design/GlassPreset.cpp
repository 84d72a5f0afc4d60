/*
 * Holds the preset table as a function-local static, built on the first call and constant
 * afterwards, and finds entries in it by a linear scan.
 */
#include "design/GlassPreset.h"

namespace vantrel {

const std::vector<GlassPreset>& GlassPreset::all()
{
    static const std::vector<GlassPreset> presets {
        { "murel", "Murel", "#7DF0E8", "#2C6FD6" },
        { "soleil", "Soleil", "#FFE3A0", "#FF7A55" },
        { "corail", "Corail", "#FFB3A0", "#E8457A" },
        { "jungle", "Jungle", "#C4EFA0", "#1F7A5A" },
        { "crepuscule", "Crépuscule", "#FF9A6B", "#5B2A86" },
        { "mousson", "Mousson", "#C7D3E0", "#46607E" },
        { "minuit", "Nuit tropicale", "#3A3F8F", "#141A3C" },
        { "orchidee", "Orchidée", "#F0C9FF", "#8A5CF5" },
        { "sable", "Sable", "#FBF3E6", "#D9B98C" },
    };
    return presets;
}

// The pointer leads into the static table, so callers may keep it and must not free it. The match
// is exact: "Murel" finds nothing.
const GlassPreset* GlassPreset::withID(std::string_view id)
{
    for (const auto& preset : all()) {
        if (preset.id == id)
            return &preset;
    }
    return nullptr;
}

}
