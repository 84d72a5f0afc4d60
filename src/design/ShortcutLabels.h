// The label of a command's keyboard shortcut as the menus draw it
// ("Ctrl+Maj+H"), for the tooltips and hints shown outside the menus. The
// shell keeps the user's shortcuts and their one formatter: it installs the
// lookup at start and says when the shortcuts change. Until then, and for a
// command without a shortcut, there is no label.
#pragma once

#include <sigc++/signal.h>

#include <functional>
#include <optional>
#include <string>

namespace vantrel::ShortcutLabels {

using Lookup = std::function<std::optional<std::string>(const std::string& action)>;

void setLookup(Lookup lookup);
// The current label of the action's shortcut ("newTab" → "Ctrl+T").
std::optional<std::string> label(const std::string& action);
// "Accueil (Ctrl+Maj+H)", or the title alone for a command without one.
std::string titled(const std::string& title, const std::string& action);
// Emitted when the labels change (the user edited a shortcut).
sigc::signal<void()>& changed();

}
