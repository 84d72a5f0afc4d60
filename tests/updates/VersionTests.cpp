/*
 * Pins down how version and build strings are read and compared, which archive sizes are accepted,
 * and when the program offers to install itself. The version tests are tables or single calls on
 * pure functions. The install tests either detect the running test program or fill in a
 * RunningInstall by hand, so no real install unit is needed.
 */
#include "updates/RunningInstall.h"
#include "updates/UpdateDownload.h"
#include "updates/Versions.h"

#include <gtest/gtest.h>

namespace vantrel {

TEST(Versions, newerIsNumericPieceByPiece)
{
    struct Case {
        const char* candidate;
        const char* current;
        bool newer;
    };
    // Empty pieces are skipped, so "1..2" reads as 1.2 and beats 1.1. Missing pieces count as
    // zero, which makes "1.2.0" and "1.2" equal both ways. An unreadable or overflowing piece adds
    // nothing: "3-beta.1" beats "0.0" only through its 1.
    const Case cases[] = {
        { "2.0", "1.9.9", true },
        { "1.10", "1.9", true },
        { "1.9", "1.10", false },
        { "1.2", "1.2", false },
        { "1.2.0", "1.2", false },
        { "1.2", "1.2.0", false },
        { "1.2.1", "1.2", true },
        { "1..2", "1.1", true },
        { "1.2.x", "1.2", false },
        { "3-beta", "0", false },
        { "3-beta.1", "0.0", true },
        { "+2", "1", true },
        { "", "0", false },
        { "0.0.1", "", true },
        { "99999999999999999999", "1", false },
    };
    for (const auto& item : cases)
        EXPECT_EQ(isNewerVersion(item.candidate, item.current), item.newer) << item.candidate << " vs " << item.current;
}

TEST(Versions, majorAndBuildNumbers)
{
    EXPECT_EQ(majorVersion("3.0"), 3);
    EXPECT_EQ(majorVersion("..4.1"), 4);
    EXPECT_EQ(majorVersion(""), 0);
    EXPECT_EQ(majorVersion("v3.0"), 0);
    EXPECT_EQ(majorVersion("-1.2"), -1);
    EXPECT_EQ(parseBuildNumber("42"), 42);
    EXPECT_EQ(parseBuildNumber("+7"), 7);
    EXPECT_EQ(parseBuildNumber("-3"), -3);
    // Trailing text spoils the whole number: the result is the fallback 1, not the leading 7.
    EXPECT_EQ(parseBuildNumber("7a"), 1);
    EXPECT_EQ(parseBuildNumber(""), 1);
}

TEST(Versions, theArchiveCapIsThreeHundredMillionBytes)
{
    EXPECT_TRUE(archiveSizeAllowed(0));
    EXPECT_TRUE(archiveSizeAllowed(299'999'999));
    // The bound is exclusive: exactly 300,000,000 bytes is already refused.
    EXPECT_FALSE(archiveSizeAllowed(300'000'000));
}

TEST(RunningInstall, aProgramOutsideAnInstallUnitIsTheBuildsOwn)
{
    // The test program runs from the build tree.
    auto install = RunningInstall::detect("/proc/self/exe");
    EXPECT_FALSE(install.bundlePath);
    EXPECT_FALSE(install.userWritable);
    EXPECT_EQ(install.identifier, "studio.quilm.Vantrel");
    EXPECT_FALSE(install.appShortVersion().empty());
    EXPECT_GE(install.appBuildNumber(), 1);
}

TEST(RunningInstall, theInstallPromptIsOfferedOnlyForAUnitOutsideAnApplicationsFolder)
{
    struct Case {
        std::optional<std::string> unit;
        bool offered;
    };
    // The parent folder's name must match whole, so "ApplicationsOld" still gets the prompt.
    const Case cases[] = {
        { "/home/ana/Applications/Vantrel", false },
        { "/Applications/Vantrel", false },
        { "/home/ana/Téléchargements/Vantrel", true },
        { "/home/ana/Downloads/Vantrel-2.0/Vantrel", true },
        { "/home/ana/ApplicationsOld/Vantrel", true },
        { std::nullopt, false },
    };
    for (const auto& item : cases) {
        RunningInstall install = RunningInstall::outsideBundle();
        install.bundlePath = item.unit;
        EXPECT_EQ(install.offersInstallPrompt("/home/ana/"), item.offered) << item.unit.value_or("(build tree)");
    }
    EXPECT_EQ(RunningInstall::applicationsDestination("/home/ana"), "/home/ana/Applications/Vantrel");
}

}
