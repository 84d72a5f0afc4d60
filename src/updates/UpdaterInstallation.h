// Makes the updater part of the program: the automatic check after the
// content rules at launch and on the housekeeping's tick, the install of a
// ready update at quit, and its views in every window (the update layer
// over the window and the simple mode, the badge in the sidebar). Called
// once, before the application runs.
#pragma once

#include <functional>

namespace vantrel {

class Updater;

void installUpdater();
// The views' part alone, over `updater` (the program's shared one).
void installUpdateViews(std::function<Updater&()> updater);
// The offer to move the program into the Applications folder, in the
// windows made while it runs from elsewhere.
void installInstallPrompt();

}
