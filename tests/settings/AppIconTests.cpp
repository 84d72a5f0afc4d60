/*
 * Checks that a chosen app icon reaches the user's desktop entry, the icon theme folder and open
 * windows, and that the shipped icon can come back. Each test starts without an installed entry,
 * writes one if it needs it, triggers a change directly, through the launch hooks or by a click,
 * then reads the files back from disk. The entry path, the writer's queue and the hooks are shared
 * by the whole process, so queued writes must be drained before the entry is read or removed.
 */
#include "SettingsTestSupport.h"

#include "settings/AppIcon.h"
#include "settings/AppIconPicker.h"
#include "settings/AppearanceSettings.h"
#include "shell/LaunchHooks.h"

#include <gtkmm/icontheme.h>

#include <fstream>
#include <glib/gstdio.h>
#include <sstream>
#include <unistd.h>

namespace vantrel::test {
namespace {

// Binary mode keeps picture bytes intact for comparison. A file that can't be opened gives an
// empty string, not an error.
std::string readAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The two groups carry different Icon values, so a write that touches the wrong group, or both,
// shows up.
const char* const entryText = "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Vantrel\n"
                              "Icon=web-browser\n"
                              "Exec=vantrel %U\n"
                              "\n"
                              "[Desktop Action new-window]\n"
                              "Name=Nouvelle fenêtre\n"
                              "Icon=window-new\n";

class AppIconTest : public ::testing::Test {
protected:
    AppIconTest()
    {
        ensureToolkit();
        g_mkdir_with_parents((std::string(g_get_user_data_dir()) + "/applications").c_str(), 0700);
        // The result is ignored because the entry is usually absent already. A leftover would
        // break the test that expects no file and make symlink() fail.
        g_remove(entry.c_str());
    }
    ~AppIconTest() override
    {
        // Draining comes first so that a queued write can't still be working on the entry while it
        // is removed or after the next test begins.
        AppIconWriter::drain();
        g_remove(entry.c_str());
        LaunchHooks::factoryResetRunning = false;
    }

    void writeEntry(const std::string& text = entryText) { std::ofstream(entry, std::ios::binary) << text; }
    std::string iconLine()
    {
        std::istringstream lines(readAll(entry));
        std::string line;
        while (std::getline(lines, line)) {
            // Only a match at position 0 counts, and the first one wins. With entryText that is
            // the main group's line: "Icon=web-browser" gives "web-browser" once its
            // five-character key is cut.
            if (line.rfind("Icon=", 0) == 0)
                return line.substr(5);
        }
        return {};
    }
    std::string installedPicture(const std::string& id)
    {
        return appIconThemeFolder() + "/hicolor/256x256/apps/studio.quilm.Vantrel-" + id + ".png";
    }

    // Initialised before the constructor body runs, which already uses it to remove the old file.
    std::string entry = installedDesktopEntryPath();
};

TEST_F(AppIconTest, storedIdsAreCheckedAgainstTheTableBeforeTheyNameAFile)
{
    struct Case {
        const char* stored;
        const char* used;
    };
    // Matching is exact: "Corail" with a capital falls back to "nuit", just like an empty, unknown
    // or path-like id.
    for (auto item : { Case { "nuit", "nuit" }, Case { "sable", "sable" }, Case { "murel", "murel" }, Case { "corail", "corail" }, Case { "", "nuit" },
             Case { "xyz", "nuit" }, Case { "../../etc/passwd", "nuit" }, Case { "Corail", "nuit" } })
        EXPECT_EQ(checkedAppIconID(item.stored), item.used) << item.stored;
    ASSERT_EQ(appIconChoices().size(), 4u);
    EXPECT_EQ(appIconChoices()[3].name, "Couchant");
    for (const auto& choice : appIconChoices()) {
        auto path = appIconImagePath(choice.id);
        ASSERT_TRUE(path) << choice.id;
        // A PNG file begins with one non-text byte followed by the letters PNG, hence the offset
        // of 1.
        EXPECT_EQ(readAll(*path).substr(1, 3), "PNG");
    }
    EXPECT_FALSE(appIconImagePath("xyz"));
    EXPECT_FALSE(appIconImagePath("../nuit"));
    EXPECT_EQ(appIconName("../../x"), "studio.quilm.Vantrel-nuit");
}

TEST_F(AppIconTest, theDesktopEntryGetsTheChosenIconOnlyWhenItExists)
{
    AppIconWriter::writeInstalledIconNow("corail");
    EXPECT_FALSE(g_file_test(entry.c_str(), G_FILE_TEST_EXISTS)) << "no entry is created";

    writeEntry();
    AppIconWriter::writeInstalledIconNow("corail");
    EXPECT_EQ(iconLine(), installedPicture("corail"));
    EXPECT_EQ(readAll(installedPicture("corail")), readAll(*appIconImagePath("corail")));
    std::string text = readAll(entry);
    EXPECT_NE(text.find("Exec=vantrel %U\n"), std::string::npos);
    EXPECT_NE(text.find("[Desktop Action new-window]\nName=Nouvelle fenêtre\nIcon=window-new\n"), std::string::npos)
        << "other groups keep their own icons";

    // Quick successive choices: the last one wins.
    for (const char* id : { "sable", "murel", "nuit", "sable", "corail", "murel" })
        AppIconWriter::writeInstalledIcon(id);
    // These writes are queued, unlike writeInstalledIconNow, whose result is read without
    // draining.
    AppIconWriter::drain();
    EXPECT_EQ(iconLine(), installedPicture("murel"));

    // The expected value is the one the entry started with, not the choice before the last.
    AppIconWriter::restoreShippedIcon();
    EXPECT_EQ(iconLine(), "web-browser");
}

TEST_F(AppIconTest, aLinkedSystemEntryIsNeverWritten)
{
    TemporaryFolder system;
    std::string systemEntry = system.file("studio.quilm.Vantrel.desktop");
    std::ofstream(systemEntry, std::ios::binary) << entryText;
    ASSERT_EQ(symlink(systemEntry.c_str(), entry.c_str()), 0);
    AppIconWriter::writeInstalledIconNow("sable");
    EXPECT_EQ(readAll(systemEntry), entryText);
    // The link itself must give way to a regular file; writing through it would have changed the
    // system copy.
    EXPECT_FALSE(g_file_test(entry.c_str(), G_FILE_TEST_IS_SYMLINK));
    EXPECT_EQ(iconLine(), installedPicture("sable"));
}

TEST_F(AppIconTest, theQuitWritesTheStoredIconExceptDuringAFactoryReset)
{
    installAppearanceSettings();
    writeEntry();
    // An id outside the table, so the later hook call has to fall back to "nuit".
    SettingsStore::shared().appIcon.set("xyz");
    LaunchHooks::factoryResetRunning = true;
    LaunchHooks::setInstalledIcon();
    EXPECT_EQ(iconLine(), "web-browser") << "skipped during a reset";
    LaunchHooks::factoryResetRunning = false;
    LaunchHooks::setInstalledIcon();
    EXPECT_EQ(iconLine(), installedPicture("nuit")) << "an unknown stored id writes the classic icon";
    SettingsStore::shared().appIcon.set("corail");
    LaunchHooks::setInstalledIcon();
    EXPECT_EQ(iconLine(), installedPicture("corail"));
    LaunchHooks::removeInstalledIcon();
    EXPECT_EQ(iconLine(), "web-browser");
    // The store and hooks outlive this test, so later tests would otherwise inherit its icon and
    // callbacks.
    SettingsStore::shared().appIcon.set("nuit");
    SettingsPanes::appearance = nullptr;
    LaunchHooks::applyAppIcon = nullptr;
    LaunchHooks::setInstalledIcon = nullptr;
    LaunchHooks::removeInstalledIcon = nullptr;
}

TEST_F(AppIconTest, applyingAnIconSetsTheWindowsIconThroughTheProgramsIconTheme)
{
    writeEntry();
    Gtk::Window window;
    window.present();
    // The window is already on screen, so both the default for new windows and the existing
    // window's own icon must change.
    applyAppIcon("corail");
    EXPECT_EQ(Gtk::Window::get_default_icon_name(), "studio.quilm.Vantrel-corail");
    EXPECT_EQ(window.get_icon_name(), "studio.quilm.Vantrel-corail");
    auto theme = Gtk::IconTheme::get_for_display(Gdk::Display::get_default());
    EXPECT_TRUE(theme->has_icon("studio.quilm.Vantrel-corail"));
    AppIconWriter::drain();
    EXPECT_EQ(iconLine(), installedPicture("corail"));

    applyAppIcon("");
    EXPECT_EQ(Gtk::Window::get_default_icon_name(), "studio.quilm.Vantrel-nuit");
}

TEST_F(AppIconTest, clickingCouchantChangesTheWindowIconAndTheDesktopEntry)
{
    writeEntry();
    SettingsWorld world;
    auto* picker = Gtk::make_managed<AppIconPicker>(world.settings);
    // Declared after world, so the shown window goes away before the settings its picker was built
    // with.
    ShownWidget shown(*picker);
    ASSERT_TRUE(input::click(picker->cell("corail")));
    EXPECT_EQ(world.settings.appIcon.get(), "corail");
    EXPECT_EQ(shown.window().get_icon_name(), "studio.quilm.Vantrel-corail");
    AppIconWriter::drain();
    EXPECT_EQ(iconLine(), installedPicture("corail"));
    ASSERT_TRUE(input::click(picker->cell("sable")));
    EXPECT_EQ(shown.window().get_icon_name(), "studio.quilm.Vantrel-sable");
    AppIconWriter::drain();
    EXPECT_EQ(iconLine(), installedPicture("sable"));
}

}
}
