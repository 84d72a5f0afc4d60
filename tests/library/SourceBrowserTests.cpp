// Where the other browsers keep their data on Linux and which of their
// folders are profiles.
#include "ImportTestSupport.h"

#include "library/SourceBrowser.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace vantrel {
namespace {

// Makes the parent folders too, so a path several levels deep can be given in one call. The file
// stays empty: the profile tests below pass with such files, so it is their presence that marks a
// profile and not their content.
void touch(const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writeAtomically("", path);
}

// Reduces paths to their last part and sorts them, so the comparisons don't depend on the order in
// which folders are listed. The sort goes by character code: "Profile 12" comes before "Profile
// 3", and "Mon profil" before "k2x9q1aa.default-release".
std::vector<std::string> names(const std::vector<std::string>& folders)
{
    std::vector<std::string> result;
    for (const auto& folder : folders)
        result.push_back(std::filesystem::path(folder).filename().string());
    std::sort(result.begin(), result.end());
    return result;
}

TEST(SourceBrowser, elevenCasesInOrderWithTheirNamesAndFamilies)
{
    std::vector<std::string> raw;
    for (SourceBrowser source : allSourceBrowsers) {
        raw.emplace_back(rawValue(source));
        // The round trip proves that each raw value leads back to its own browser, which also
        // means that no two browsers share one.
        EXPECT_EQ(sourceBrowserFromRawValue(rawValue(source)), source);
    }
    EXPECT_EQ(raw, (std::vector<std::string> { "safari", "chrome", "arc", "dia", "brave", "edge", "opera", "vivaldi", "chromium", "firefox", "zen" }));
    // The lookup minds upper and lower case: chrome is known, Chrome is not.
    EXPECT_EQ(sourceBrowserFromRawValue("Chrome"), std::nullopt);
    EXPECT_EQ(displayName(SourceBrowser::chrome), "Google Chrome");
    EXPECT_EQ(displayName(SourceBrowser::edge), "Microsoft Edge");
    EXPECT_EQ(family(SourceBrowser::arc), SourceFamily::chromium);
    EXPECT_EQ(family(SourceBrowser::zen), SourceFamily::firefox);
    EXPECT_EQ(family(SourceBrowser::safari), SourceFamily::safari);
}

TEST(SourceBrowser, linuxDataFoldersUnderTheConfigurationAndHomeFolders)
{
    // The test makes none of these folders. dataFolder still answers with the classic place when
    // no candidate exists, so a path from it doesn't mean that the browser is there; isFound tells
    // that.
    SourcePlaces places { "/home/camille", "/home/camille/.config" };
    const std::pair<SourceBrowser, std::optional<std::string>> cases[] = {
        { SourceBrowser::chrome, "/home/camille/.config/google-chrome" },
        { SourceBrowser::chromium, "/home/camille/.config/chromium" },
        { SourceBrowser::brave, "/home/camille/.config/BraveSoftware/Brave-Browser" },
        { SourceBrowser::edge, "/home/camille/.config/microsoft-edge" },
        { SourceBrowser::opera, "/home/camille/.config/opera" },
        { SourceBrowser::vivaldi, "/home/camille/.config/vivaldi" },
        { SourceBrowser::firefox, "/home/camille/.mozilla/firefox" },
        { SourceBrowser::zen, "/home/camille/.zen" },
        { SourceBrowser::safari, std::nullopt },
        { SourceBrowser::arc, std::nullopt },
        { SourceBrowser::dia, std::nullopt },
    };
    for (const auto& [source, folder] : cases)
        EXPECT_EQ(dataFolder(source, places), folder) << rawValue(source);
    // The two family lookups answer only for their own family, even though dataFolder has a place
    // for either browser.
    EXPECT_EQ(chromiumDataFolder(SourceBrowser::firefox, places), std::nullopt);
    EXPECT_EQ(firefoxProfilesFolder(SourceBrowser::zen, places), "/home/camille/.zen");
    EXPECT_EQ(firefoxProfilesFolder(SourceBrowser::chrome, places), std::nullopt);
    // An entry in dataFolders gives a place to a browser that has none on Linux: Arc goes from no
    // folder in the table above to this one.
    places.dataFolders[SourceBrowser::arc] = "/data/Arc/User Data";
    EXPECT_EQ(chromiumDataFolder(SourceBrowser::arc, places), "/data/Arc/User Data");
}

TEST(SourceBrowser, flatpakAndSnapPlacesAreTakenWhenTheClassicOneIsMissing)
{
    struct Case {
        SourceBrowser source;
        const char* made; // relative to the home folder
    };
    const Case cases[] = {
        { SourceBrowser::firefox, ".var/app/org.mozilla.firefox/.mozilla/firefox" },
        { SourceBrowser::firefox, "snap/firefox/common/.mozilla/firefox" },
        // Where current Firefox releases make their profiles: the
        // configuration folder, the sandbox's own for Flatpak and Snap.
        { SourceBrowser::firefox, ".config/mozilla/firefox" },
        { SourceBrowser::firefox, ".var/app/org.mozilla.firefox/config/mozilla/firefox" },
        { SourceBrowser::firefox, "snap/firefox/common/.config/mozilla/firefox" },
        { SourceBrowser::chromium, ".var/app/org.chromium.Chromium/config/chromium" },
        { SourceBrowser::chromium, "snap/chromium/common/chromium" },
        { SourceBrowser::chrome, ".var/app/com.google.Chrome/config/google-chrome" },
        { SourceBrowser::brave, ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser" },
        { SourceBrowser::zen, ".var/app/app.zen_browser.zen/.zen" },
    };
    for (const auto& item : cases) {
        // Each case gets a fresh home, so the folder made below is the only candidate. In a shared
        // home, a folder left by an earlier case could win over the one being tested.
        test::TemporaryFolder home;
        // The configuration folder lies inside the home here, which lets the
        // .config/mozilla/firefox case be written relative to the home like the others.
        SourcePlaces places { home.path(), home.file(".config") };
        EXPECT_FALSE(isFound(item.source, places)) << item.made;
        ensureDirectory(home.file(item.made));
        EXPECT_EQ(dataFolder(item.source, places), home.file(item.made)) << item.made;
        // An empty data folder is enough to count as found; no profile has to be in it.
        EXPECT_TRUE(isFound(item.source, places)) << item.made;
    }
    // The classic place wins when both exist.
    test::TemporaryFolder home;
    SourcePlaces places { home.path(), home.file(".config") };
    ensureDirectory(home.file(".var/app/org.mozilla.firefox/.mozilla/firefox"));
    ensureDirectory(home.file(".mozilla/firefox"));
    EXPECT_EQ(dataFolder(SourceBrowser::firefox, places), home.file(".mozilla/firefox"));
    // Firefox keeps using the older folder when it exists; the configuration
    // folder's comes next, before any sandbox's.
    ensureDirectory(home.file(".config/mozilla/firefox"));
    EXPECT_EQ(dataFolder(SourceBrowser::firefox, places), home.file(".mozilla/firefox"));
    // Takes away the classic place while the Flatpak folder made earlier stays, so the next check
    // shows the configuration folder winning over a sandbox's.
    removeRecursively(home.file(".mozilla"));
    EXPECT_EQ(dataFolder(SourceBrowser::firefox, places), home.file(".config/mozilla/firefox"));
}

TEST(SourceBrowser, firefoxUnderAnotherConfigurationFolderIsFoundThere)
{
    // $XDG_CONFIG_HOME names the configuration folder, wherever it lies.
    test::TemporaryFolder home;
    // A second temporary folder, outside the home: a lookup that assumed .config under the home
    // would find nothing here.
    test::TemporaryFolder configuration;
    SourcePlaces places { home.path(), configuration.path() };
    ensureDirectory(configuration.file("mozilla/firefox"));
    EXPECT_EQ(dataFolder(SourceBrowser::firefox, places), configuration.file("mozilla/firefox"));
    EXPECT_TRUE(isFound(SourceBrowser::firefox, places));
}

TEST(SourceBrowser, chromiumProfilesAreDefaultAndProfileFoldersHoldingHistoryOrBookmarks)
{
    test::ImportWorld world;
    std::string chrome = world.configFolder("google-chrome");
    // Each of these six folders holds a History file, so the name alone decides. Only "Default"
    // and "Profile" followed by a number pass; the guest and system profiles and a bare "Profile"
    // are left out.
    for (const char* profile : { "Default", "Profile 1", "Profile 12", "Guest Profile", "System Profile", "Profile" })
        touch(joinPath(joinPath(chrome, profile), "History"));
    touch(joinPath(chrome, "Profile 3/Bookmarks")); // Bookmarks without history: read too.
    touch(joinPath(chrome, "Profile 4/Preferences")); // Neither: nothing to read.
    touch(joinPath(chrome, "Local State"));

    EXPECT_EQ(names(profileFolders(SourceBrowser::chrome, world.places)), (std::vector<std::string> { "Default", "Profile 1", "Profile 12", "Profile 3" }));
    EXPECT_TRUE(isFound(SourceBrowser::chrome, world.places));
    EXPECT_FALSE(isFound(SourceBrowser::brave, world.places));
    // A browser without a data folder gives an empty list, so callers can loop over the result
    // without asking isFound first.
    EXPECT_TRUE(profileFolders(SourceBrowser::brave, world.places).empty());
}

TEST(SourceBrowser, historyInTheDataFolderItselfMakesItTheOneProfile)
{
    test::ImportWorld world;
    std::string opera = world.configFolder("opera");
    // This file settles the result: with History directly in the data folder, the two profile
    // folders below are passed over although each has a History of its own.
    touch(joinPath(opera, "History"));
    touch(joinPath(opera, "Default/History"));
    touch(joinPath(opera, "Profile 1/History"));
    auto folders = profileFolders(SourceBrowser::opera, world.places);
    // Stops the test here on a wrong count, because front() on an empty vector is undefined.
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders.front(), opera);
}

TEST(SourceBrowser, firefoxProfilesAreTheFoldersHoldingPlacesWhateverTheirName)
{
    test::ImportWorld world;
    std::string firefox = world.homeFolder(".mozilla/firefox");
    touch(joinPath(firefox, "k2x9q1aa.default-release/places.sqlite"));
    touch(joinPath(firefox, "Mon profil/places.sqlite"));
    // A folder without places.sqlite, and below it a plain file beside the profiles: neither may
    // show up as a profile.
    touch(joinPath(firefox, "Crash Reports/InstallTime20240301"));
    touch(joinPath(firefox, "profiles.ini"));
    // Zen shares the layout but has its own folder in the same home, so the two lists must not
    // mix.
    touch(world.homeFolder(".zen/abc.Default (release)/places.sqlite"));

    EXPECT_EQ(names(profileFolders(SourceBrowser::firefox, world.places)), (std::vector<std::string> { "Mon profil", "k2x9q1aa.default-release" }));
    EXPECT_EQ(names(profileFolders(SourceBrowser::zen, world.places)), (std::vector<std::string> { "abc.Default (release)" }));
}

TEST(SourceBrowser, safariIsReadOnlyFromAFolderGivenAndThenEvenWhenMissing)
{
    test::ImportWorld world;
    EXPECT_TRUE(profileFolders(SourceBrowser::safari, world.places).empty());
    EXPECT_FALSE(isFound(SourceBrowser::safari, world.places));
    world.places.dataFolders[SourceBrowser::safari] = world.homeFolder("Safari");
    // A folder that was given is returned as the one profile without a look for History or
    // Bookmarks in it. isFound is stricter and still says no, so the two answers can differ for
    // the same places.
    EXPECT_EQ(profileFolders(SourceBrowser::safari, world.places), (std::vector<std::string> { world.homeFolder("Safari") }));
    EXPECT_FALSE(isFound(SourceBrowser::safari, world.places));
}

TEST(SourceBrowser, onlyARefusalByTheSystemNeedsDiskAccess)
{
    test::ImportWorld world;
    std::string safari = world.homeFolder("Safari");
    world.places.dataFolders[SourceBrowser::safari] = safari;
    // The steps below change only this file, one state at a time: missing, empty, readable, then
    // with all its permissions removed.
    std::string bookmarks = joinPath(safari, "Bookmarks.plist");
    // No place on Linux: nothing to ask for.
    EXPECT_FALSE(needsDiskAccess(SourceBrowser::safari, SourcePlaces { world.places.home, world.places.configHome }));
    // Missing, then empty: not a question of access.
    EXPECT_FALSE(needsDiskAccess(SourceBrowser::safari, world.places));
    touch(bookmarks);
    EXPECT_FALSE(needsDiskAccess(SourceBrowser::safari, world.places));
    // A few readable bytes are enough: the question is whether the file can be read, not whether
    // it is a complete property list.
    writeAtomically("bplist00", bookmarks);
    EXPECT_FALSE(needsDiskAccess(SourceBrowser::safari, world.places));
    ::chmod(bookmarks.c_str(), 0);
    test::FilePermissionsApply permissions;
    // Of the four states this is the only one that counts as a refusal: the file exists, yet the
    // system won't let it be read.
    EXPECT_TRUE(needsDiskAccess(SourceBrowser::safari, world.places));
    // The answer is given per browser, so Safari's locked file doesn't make Chrome ask for access.
    EXPECT_FALSE(needsDiskAccess(SourceBrowser::chrome, world.places));
}

TEST(SourceBrowser, everyInstallableBrowserNamesItsDesktopEntries)
{
    for (SourceBrowser source : allSourceBrowsers) {
        // These three are also the browsers without a place of their own in the table of Linux
        // folders above; a new browser of that kind has to be added here.
        bool hasLinuxBuild = source != SourceBrowser::safari && source != SourceBrowser::arc && source != SourceBrowser::dia;
        // Comparing two booleans checks both directions: a browser with a Linux build must name at
        // least one entry, and the others must name none.
        EXPECT_EQ(!desktopEntryIDs(source).empty(), hasLinuxBuild) << rawValue(source);
        for (const auto& id : desktopEntryIDs(source))
            EXPECT_TRUE(id.ends_with(".desktop")) << id;
    }
    // None of them is installed here: no icon, the profiles are still read.
    EXPECT_FALSE(appIcon(SourceBrowser::safari));
}

}
}
