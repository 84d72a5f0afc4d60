// Arc's sidebar ("StorableSidebar.json"): its spaces become spaces of the
// browser with their pinned tabs and folders, its top apps favorites. This
// is apart from the run of BrowserImporter, which reads Arc's bookmarks and
// history as a Chromium browser's. Main thread: it changes the browser store.
#pragma once

#include "library/SourceBrowser.h"
#include "platform/Url.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vantrel {

class BrowserStore;

namespace BrowserImporter {

struct ArcImportCounts {
    int spaces { 0 };
    int tabs { 0 };     // Folders are not counted.
    int favorites { 0 };

    friend bool operator==(const ArcImportCounts&, const ArcImportCounts&) = default;
};

// Whether there is a sidebar file to import (Arc has no Linux build: only
// one given in `places`).
bool hasArcSidebar(const SourcePlaces& places);

// Imports the sidebar file: every space whose name no space has yet, with
// its pinned tree; then schedules the session save. A file that cannot be
// read or parsed changes nothing and gives (0, 0, 0).
ArcImportCounts importArcSpaces(BrowserStore& browser, const std::string& sidebarFile);
// The file of `places` into the shared browser store.
ArcImportCounts importArcSpaces(const SourcePlaces& places);

// The name given to a space without a title.
inline constexpr const char* untitledArcSpace = "Espace Arc";

}

}
