/*
 * Checks the wiring made by installLibraryHooks from both ends: a new tab finds its icon in the
 * favicon cache, and the quit flush deletes the shelf's session folder.
 */
#include "LibraryTestSupport.h"

#include "browser/BrowserHooks.h"
#include "browser/BrowserTab.h"
#include "browser/FaviconLookup.h"
#include "library/DropzoneStore.h"
#include "library/FaviconCache.h"
#include "library/LibraryServices.h"
#include "platform/AppLifecycle.h"
#include "storage/DataFolders.h"
#include "storage/ZelthProfile.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(LibraryServices, newTabsTakeTheirIconFromTheCacheAndTheQuitRemovesTheShelfFolder)
{
    installLibraryHooks();
    // The explicit length keeps the zero bytes: 8 of signature, 4 of length and 4 of "IHDR" make
    // 16, where a plain literal would stop after 8.
    std::string icon = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    ASSERT_TRUE(writeAtomically(icon, joinPath(faviconsFolder(), "hooked.test.png")));
    // Leaves the file on disk as the only source of the icon.
    FaviconCache::shared().emptyMemory();

    auto tab = BrowserTab::create({ .url = test::makeURL("https://hooked.test/page") });
    EXPECT_TRUE(tab->favicon.get());
    EXPECT_EQ(tab->favicon.get(), cachedFavicon("hooked.test"));
    EXPECT_EQ(faviconMemoryCount(), 1u);
    emptyFaviconMemory();
    EXPECT_EQ(faviconMemoryCount(), 0u);

    std::string session = ensureDirectory(DropzoneStore::shared().sessionDir());
    AppLifecycle::flushForQuit();
    EXPECT_FALSE(directoryExists(session));

    // The hooks outlive this test within the process, so they are taken out again.
    setFaviconLookup(nullptr);
    setFaviconMemoryHooks(nullptr, nullptr);
    ZelthProfile::setDeletionHook(nullptr);
    AppLifecycle::removeQuitFlush("DropzoneStore.sessionFolder");
}

}
}
