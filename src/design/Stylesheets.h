// The design system's stylesheet (resources/css/design.css) and the rules
// generated from settings (the accent gradient), installed for the default
// display at start. GTK 4.8 has no CSS variables, so values that follow a
// setting are rewritten into their own provider when the setting changes.
#pragma once

#include <string>

namespace vantrel {

// Loads the stylesheets once; later calls do nothing. Returns whether the
// design stylesheet was found and loaded.
bool installStylesheets();

// Loads one area's stylesheet (resources/css/<fileName>) once for the
// default display, after the design system's, whose rules it refines.
// Returns whether it was found and loaded.
bool installAreaStylesheet(const std::string& fileName);

// The generated rules for an accent setting: ".vn-accent-fill" paints the
// accent gradient, ".vn-accent-text" colours text with the accent.
std::string accentCss(const std::string& accent);

}
