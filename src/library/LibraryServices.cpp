#include "library/LibraryServices.h"

#include "browser/BrowserHooks.h"
#include "browser/FaviconLookup.h"
#include "library/BookmarkStore.h"
#include "library/DropzoneStore.h"
#include "library/FaviconCache.h"
#include "library/LogbookStore.h"
#include "library/PasswordStore.h"
#include "platform/AppLifecycle.h"
#include "storage/DataFolders.h"

namespace vantrel {

void installLibraryHooks()
{
    setFaviconLookup([](const std::string& host) { return FaviconCache::shared().image(host); });
    setFaviconMemoryHooks([] { return FaviconCache::shared().memoryCount(); }, [] { FaviconCache::shared().emptyMemory(); });
    PasswordStore::installProfileDeletionHook();
    // The shelf's files belong to this run only; a run that never used the
    // Dropzone makes its empty folder here just to remove it.
    AppLifecycle::addQuitFlush("DropzoneStore.sessionFolder", [] { DropzoneStore::shared().removeSessionFolder(); });
}

void connectLibraryStores()
{
    // Shelves of runs that ended without their quit step (a kill, a crash)
    // are cleaned at start, whether or not this run opens its own.
    DropzoneStore::removeFoldersOfEndedRuns(dropzoneFolder());
    LogbookStore::shared();
    BookmarkStore::shared();
}

}
