// What this system offers to features that depend on it (web extensions).
// Each question is answered here and nowhere else; tests answer differently
// through an override.
#pragma once

#include <optional>

namespace vantrel::Capabilities {

// Whether Chrome extensions can be installed and run: the program brings
// its own extension runtime, so this holds on every supported system.
bool webExtensions();

// Replaces the answer (none restores the real one). For tests.
void overrideWebExtensions(std::optional<bool> answer);

}
