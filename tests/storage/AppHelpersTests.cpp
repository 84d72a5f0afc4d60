/*
 * Checks the helpers that turn settings and the clock into choices: the phase of the day, the
 * appearance, the localization and the command that restarts the program. Most are called with
 * plain values and compared directly. The appearance test instead installs a callback, schedules a
 * change and waits for a later turn to deliver it. The relaunch test inspects the argument list,
 * then spawns such a command for real and looks for the file its program leaves.
 */
#include "TestSupport.h"

#include "storage/AppHelpers.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>

#include <sys/stat.h>

namespace vantrel {

TEST(AppHelpers, dayPhaseBoundaries)
{
    // Both ends of each range are listed: hours 0 to 5 and 20 to 23 give "nuit", 6 to 7 and 17 to
    // 19 "coucher", 8 to 16 "jour".
    struct Case {
        int hour;
        const char* phase;
    } cases[] = {
        { 0, "nuit" }, { 5, "nuit" }, { 6, "coucher" }, { 7, "coucher" }, { 8, "jour" },
        { 16, "jour" }, { 17, "coucher" }, { 19, "coucher" }, { 20, "nuit" }, { 23, "nuit" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(dayPhaseForHour(c.hour), c.phase) << c.hour;
}

TEST(AppHelpers, dayPhaseUsesTheLocalHourOnlyForAuto)
{
    // 05:59 and 06:00 in the local time zone of the test.
    setenv("TZ", "Europe/Paris", 1);
    tzset();
    GTimeZone* zone = g_time_zone_new_identifier("Europe/Paris");
    auto at = [&](int hour, int minute) {
        GDateTime* time = g_date_time_new(zone, 2026, 12, 12, hour, minute, 0);
        Date date = dateFromSecondsSince1970(static_cast<double>(g_date_time_to_unix(time)));
        g_date_time_unref(time);
        return date;
    };
    // In December Paris is one hour ahead of UTC, so 06:00 here is 05:00 UTC; reading the UTC hour
    // would give "nuit" instead of "coucher".
    EXPECT_EQ(dayPhase("auto", at(5, 59)), "nuit");
    EXPECT_EQ(dayPhase("auto", at(6, 0)), "coucher");
    EXPECT_EQ(dayPhase("auto", at(7, 59)), "coucher");
    EXPECT_EQ(dayPhase("auto", at(8, 0)), "jour");
    EXPECT_EQ(dayPhase("auto", at(16, 59)), "jour");
    EXPECT_EQ(dayPhase("auto", at(17, 0)), "coucher");
    EXPECT_EQ(dayPhase("auto", at(19, 59)), "coucher");
    EXPECT_EQ(dayPhase("auto", at(20, 0)), "nuit");
    // A mode other than the exact, lower-case "auto" comes back unchanged, whatever the hour.
    EXPECT_EQ(dayPhase("brume", at(12, 0)), "brume");
    EXPECT_EQ(dayPhase("Auto", at(12, 0)), "Auto");
    g_time_zone_unref(zone);
}

TEST(AppHelpers, appearanceModes)
{
    EXPECT_EQ(appearanceForMode("dark"), Appearance::Dark);
    EXPECT_EQ(appearanceForMode("light"), Appearance::Light);
    EXPECT_EQ(appearanceForMode("auto"), Appearance::System);
    EXPECT_EQ(appearanceForMode("Dark"), Appearance::System);
}

TEST(AppHelpers, appearanceIsAppliedOnALaterTurn)
{
    std::vector<Appearance> applied;
    setAppearanceApplier([&](Appearance appearance) { applied.push_back(appearance); });
    scheduleAppearanceApply("dark");
    EXPECT_TRUE(applied.empty());
    ASSERT_TRUE(test::runUntil([&] { return !applied.empty(); }));
    EXPECT_EQ(applied, (std::vector<Appearance> { Appearance::Dark }));
    // The applier refers to the local vector, so it must be gone before the test returns.
    setAppearanceApplier(nullptr);
}

TEST(AppHelpers, preferredLocalization)
{
    EXPECT_EQ(preferredLocalization({}, {}), "fr");
    EXPECT_EQ(preferredLocalization({ "en_US.UTF-8", "en" }, { "fr" }), "fr");
    EXPECT_EQ(preferredLocalization({ "de_DE", "de" }, { "fr", "de" }), "de");
    EXPECT_EQ(preferredLocalization({ "fr-CA" }, { "fr", "en" }), "fr");
}

TEST(AppHelpers, relaunchWaitsForTheOldProcessAndPassesDataAsArguments)
{
    auto command = relaunchCommand("/opt/My Apps/vantrel; rm -rf ~", 4242);
    ASSERT_EQ(command.size(), 6u);
    EXPECT_EQ(command[0], "/bin/sh");
    EXPECT_EQ(command[1], "-c");
    // After "-c" and the script, sh takes the next word as $0, so the program path arrives as $1
    // and the pid as $2, and the shell never parses either as code.
    EXPECT_EQ(command[3], "zelth");
    EXPECT_EQ(command[4], "/opt/My Apps/vantrel; rm -rf ~");
    EXPECT_EQ(command[5], "4242");
    EXPECT_EQ(command[2].find("vantrel"), std::string::npos) << "the script never holds data";

    // The script really waits for the pid, then runs the program given.
    test::TemporaryFolder folder;
    std::string marker = folder.file("ran");
    std::string script = folder.file("program.sh");
    FILE* file = fopen(script.c_str(), "w");
    fprintf(file, "#!/bin/sh\ntouch '%s'\n", marker.c_str());
    fclose(file);
    chmod(script.c_str(), 0755);
    auto run = relaunchCommand(script, 999999999); // No such process: start at once.
    // The entries only point into the strings of `run`, which must stay alive and unchanged until
    // the spawn returns.
    std::vector<gchar*> argv;
    for (auto& argument : run)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    gint status = 0;
    ASSERT_TRUE(g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr, &status, nullptr));
    EXPECT_TRUE(g_file_test(marker.c_str(), G_FILE_TEST_EXISTS));
}

}
