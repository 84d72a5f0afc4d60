// Every part of the program taking its places in the shell: the settings
// window and its panes, the agents' views, the extensions, the simple mode,
// the onboarding, the updater, the page tools, the window chrome and the TV
// mode's speech, devices and remote. The program's entry calls it once,
// before the application starts; the whole-program tests call the same.
// Calls after the first do nothing.
#pragma once

namespace vantrel {

void installProgramParts();

}
