// How the application wires the library's stores into the layers below,
// which reach them only through the hooks and interfaces they declare.
#pragma once

namespace vantrel {

// Call once at start, before BrowserStore::shared() is first used: new and
// restored tabs take their first icon from the favicon cache, the
// housekeeping may empty the cache's memory, deleting a profile deletes its
// saved passwords, and the quit sequence removes the Dropzone's folder of
// this run.
void installLibraryHooks();

// Call once the browser store may be made: the Logbook records its closing
// tabs and reopens them, and "bookmark this page" merges into the bookmarks.
void connectLibraryStores();

}
