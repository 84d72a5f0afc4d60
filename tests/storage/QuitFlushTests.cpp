#include "TestSupport.h"

#include "platform/AppLifecycle.h"
#include "platform/FileSystem.h"
#include "storage/Debouncer.h"
#include "storage/SaveJSON.h"

#include <gtest/gtest.h>

namespace vantrel {

TEST(QuitFlush, aPendingDebouncedSaveReachesTheDiskBeforeQuit)
{
    test::TemporaryFolder folder;
    std::string path = folder.file("notes.json");
    Debouncer debouncer(60.0); // Far longer than the test: only the quit path can run it.
    debouncer.schedule([path] { saveJSONBytesTo(std::string("[\"first\"]"), path); });
    debouncer.schedule([path] { saveJSONBytesTo(std::string("[\"last\"]"), path); });
    AppLifecycle::addQuitFlush("test.notes", [&] { debouncer.flush(); });

    AppLifecycle::flushForQuit();

    EXPECT_EQ(readFile(path), "[\"last\"]");
    EXPECT_FALSE(debouncer.hasPending());
    AppLifecycle::flushForQuit(); // A second quit pass is harmless.
    EXPECT_EQ(readFile(path), "[\"last\"]");
    AppLifecycle::removeQuitFlush("test.notes");
}

}
