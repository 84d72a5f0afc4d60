// Telling the person about a store file found damaged at start or later:
// one toast, kept in the notices list, per file set aside, naming the file
// and where it now is, or saying that it was kept in place unsaved.
#pragma once

#include "browser/Toast.h"
#include "platform/DamagedFileReports.h"

namespace vantrel {

class BrowserStore;

Toast damagedFileToast(const DamagedFileReport& report);

// From now on every damaged-file report, those already waiting included,
// is posted as a toast on `store` (which lives as long as the program).
void announceDamagedFiles(BrowserStore& store);

}
