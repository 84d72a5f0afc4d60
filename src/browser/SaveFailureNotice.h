// Telling the person that the disk refused to save their changes: one toast,
// kept in the notices list, when saving starts failing, naming the files
// whose changes wait in memory and why; the toast goes once everything
// kept is written.
#pragma once

#include "browser/Toast.h"
#include "platform/KeptSaves.h"

namespace vantrel {

class BrowserStore;

Toast saveFailureToast(const SaveFailureReport& report);

// From now on every failing save, one already failing included, is told on
// `store` (which lives as long as the program).
void announceSaveFailures(BrowserStore& store);

}
