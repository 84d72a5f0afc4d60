// The program's stand-in for the system symbols: each symbol name the views
// use ("xmark", "person.fill", "chevron.left") maps to one SVG of the open
// icon set kept in resources/icons/lucide. A name without an entry draws the
// fallback icon, so a missing mapping shows as a neutral mark, never a gap.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct SymbolEntry {
    // The icon's file name without ".svg".
    std::string icon;
    // Whether the shape is drawn filled (the ".fill" symbols whose outline
    // reads well as a solid shape); other symbols are drawn as strokes.
    bool filled = false;
};

class SymbolTable {
public:
    // The entry for a symbol name; the fallback entry for an unknown name.
    static SymbolEntry lookup(std::string_view symbolName);
    static bool contains(std::string_view symbolName);
    static const SymbolEntry& fallback();
    // Every mapped symbol name, sorted.
    static std::vector<std::string> names();
    // The icon file for a symbol name, relative to the resources folder.
    static std::string resourcePath(std::string_view symbolName);
};

}
