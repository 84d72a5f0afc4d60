// Telling the person that the disk refused to save their changes: one toast,
// kept in the notices list, when saving starts failing, naming the files
// whose changes wait in memory and why; a file that fails later is named
// too, once (in the same toast while it is on screen); the toast goes once
// everything kept is written. The quit says in a person's words what would
// be lost.
#pragma once

#include "browser/Toast.h"
#include "platform/KeptSaves.h"

#include <string>
#include <vector>

namespace vantrel {

class BrowserStore;

Toast saveFailureToast(const SaveFailureReport& report);

// What the changes kept for these files are, in words a person knows
// ("vos signets", "votre historique", "vos onglets ouverts"), each once, in
// a fixed order.
std::vector<std::string> unsavedChangesOf(const std::vector<std::string>& paths);

// The question put when the person quits while changes wait: why the disk
// refused (`error`, as in SaveFailureReport), what would be lost, and what
// to do. `again` after a retry that failed too.
std::string unsavedChangesAtQuit(const std::vector<std::string>& paths, int error, bool again);

// From now on every failing save, one already failing included, is told on
// `store` (which lives as long as the program).
void announceSaveFailures(BrowserStore& store);

}
