// Makes the updater part of the program: the automatic check after the
// content rules at launch and on the housekeeping's tick, and the install of
// a ready update at quit. Called once, before the application runs.
#pragma once

namespace vantrel {

void installUpdater();

}
