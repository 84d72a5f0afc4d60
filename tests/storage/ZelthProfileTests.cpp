/*
 * Checks how user profiles are kept as one JSON list in the defaults, and how the current one is
 * chosen, changed and removed. The tests save or plant a list, call the static functions of
 * ZelthProfile and compare the names that come back, since order matters as much as content. The
 * default profile is present in every result of all(), stored or not. Deletion finishes later
 * through a callback, so those tests run the main loop before they look at the disk.
 */
#include "TestSupport.h"

#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "storage/Json.h"
#include "storage/StoredLimits.h"
#include "storage/ZelthProfile.h"

#include <gtest/gtest.h>

namespace vantrel {

namespace {

// The id must be a valid UUID, because the parsed result is dereferenced without a check. Colour
// and symbol are the same for all, so profiles made here differ only by id and name.
ZelthProfile profile(const char* id, const char* name)
{
    return { *Uuid::parse(id), name, "#112233", "letter" };
}

const ZelthProfile A = profile("AAAAAAAA-0000-0000-0000-000000000001", "A");
const ZelthProfile B = profile("BBBBBBBB-0000-0000-0000-000000000002", "B");

// Reduces a list to its names in order, so one comparison covers which profiles are there and
// where they stand.
std::vector<std::string> names(const std::vector<ZelthProfile>& profiles)
{
    std::vector<std::string> result;
    for (const auto& p : profiles)
        result.push_back(p.name);
    return result;
}

// The folder comes first because the path of defaults is built from it. A new fixture for each
// test means that each starts with no stored list.
struct ProfileTest : ::testing::Test {
    test::TemporaryFolder folder;
    Defaults defaults { folder.file("preferences.json") };
};

}

// One bad record costs the user that profile only; a list that is not JSON
// costs the list; a name past its length limit is cut. Each counts as
// damage, so the raw list is kept before the next save rewrites it.
TEST(ProfileList, decodingKeepsWhatItCanAndSaysWhatWasDamaged)
{
    const std::string a = R"({"id":"AAAAAAAA-0000-0000-0000-000000000001","name":"A","color":"#112233","symbol":"letter"})";
    // Has a lower-case id and a field the profile doesn't know. Neither counts as damage, as the
    // first row shows.
    const std::string b = R"({"id":"bbbbbbbb-0000-0000-0000-000000000002","name":"B","color":"#112233","symbol":"letter","extra":[1]})";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> names;
        bool damaged;
    };
    // Damage inside valid JSON costs one record or part of a name: 5000 letters are cut to
    // StoredLimits::name. A syntax error costs the whole list, even with good records around it.
    // An empty text counts as damaged too, not as an empty list.
    const std::vector<Case> cases {
        { "a good list", "[" + a + "," + b + "]", { "A", "B" }, false },
        { "an id that is not a UUID, first in its record", "[" + std::string(R"({"id":"x","name":"X","color":"#1","symbol":"s"})") + "," + a + "]", { "A" }, true },
        { "a record without its symbol", "[" + a + "," + std::string(R"({"id":"CCCCCCCC-0000-0000-0000-000000000003","name":"C","color":"#1"})") + "," + b + "]", { "A", "B" }, true },
        { "a record that is not an object", "[" + a + ",3," + b + "]", { "A", "B" }, true },
        { "a name past its limit", "[" + std::string(R"({"id":"AAAAAAAA-0000-0000-0000-000000000001","name":")") + std::string(5000, 'n')
                + R"(","color":"#1","symbol":"s"})" + "]",
            { std::string(StoredLimits::name, 'n') }, true },
        { "text that is not JSON", "[" + a + ",", {}, true },
        { "a broken record between good ones", "[" + a + R"(,{"id":,)" + b + "]", {}, true },
        { "an empty text", "", {}, true },
    };
    for (const auto& testCase : cases) {
        // Reset for each row, so a true from the row before can't pass for damage in this one.
        bool damaged = false;
        auto profiles = ZelthProfile::decodeList(testCase.text, &damaged);
        EXPECT_EQ(names(profiles), testCase.names) << testCase.name;
        EXPECT_EQ(damaged, testCase.damaged) << testCase.name;
    }
}

TEST_F(ProfileTest, firstLaunchHasOnlyTheDefaultProfile)
{
    auto all = ZelthProfile::all(defaults);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0], ZelthProfile::defaultProfile);
    // This id must stay the same in every release: profiles are matched by id, so another one
    // would make a stored default look like an ordinary profile.
    EXPECT_EQ(ZelthProfile::defaultProfile.id.text(), "00000000-0000-0000-0000-00000000C7B2");
    auto current = ZelthProfile::resolveCurrent(defaults);
    EXPECT_EQ(current, ZelthProfile::defaultProfile);
    // The default profile uses the application folder itself and a password service without a
    // suffix. Other profiles get a subfolder and a suffix made from their id.
    EXPECT_EQ(ZelthProfile::dataFolderFor(current, "/app"), "/app");
    EXPECT_EQ(ZelthProfile::passwordsServiceFor(current), "studio.quilm.vantrel.passwords");
}

TEST_F(ProfileTest, storedListsComeBackWithTheDefaultProfileWhereItBelongs)
{
    // Keeps the default id under another name, so it shows whether the stored copy wins over the
    // built-in one.
    ZelthProfile editedDefault = ZelthProfile::defaultProfile;
    editedDefault.name = "Moi";
    struct Case {
        std::vector<ZelthProfile> stored;
        std::vector<std::string> expected;
    } cases[] = {
        { { A, B }, { "Principal", "A", "B" } },
        { { A, editedDefault, B }, { "A", "Moi", "B" } },
    };
    // A list without the default gets it in front. A list that has it keeps its position and its
    // edited name, with no second copy added.
    for (const auto& c : cases) {
        defaults.setData("zelthProfiles", ZelthProfile::encodeList(c.stored));
        EXPECT_EQ(names(ZelthProfile::all(defaults)), c.expected);
    }
}

TEST_F(ProfileTest, storedFormIsCompactWithUpperCaseIds)
{
    // Compared as text, so the order of the fields and the lack of spaces are pinned as well as
    // the values.
    EXPECT_EQ(ZelthProfile::encodeList({ A }),
        R"([{"id":"AAAAAAAA-0000-0000-0000-000000000001","name":"A","color":"#112233","symbol":"letter"}])");
}

TEST_F(ProfileTest, unreadableListGivesTheDefaultProfile)
{
    defaults.setData("zelthProfiles", "not json");
    EXPECT_EQ(names(ZelthProfile::all(defaults)), (std::vector<std::string> { "Principal" }));
}

TEST_F(ProfileTest, oneDamagedRecordDoesNotLoseTheOthers)
{
    // The first record lacks its symbol, but the JSON around it is valid, so only that record is
    // dropped and B is still read.
    std::string stored = R"([{"id":"AAAAAAAA-0000-0000-0000-000000000001","name":"A","color":"#112233"},)"
                         R"({"id":"BBBBBBBB-0000-0000-0000-000000000002","name":"B","color":"#112233","symbol":"letter"}])";
    defaults.setData("zelthProfiles", stored);
    EXPECT_EQ(names(ZelthProfile::all(defaults)), (std::vector<std::string> { "Principal", "B" }));

    // The first rewrite keeps the raw list aside.
    ZelthProfile::create(defaults, "Travail", "#445566", "briefcase");
    EXPECT_EQ(names(ZelthProfile::all(defaults)), (std::vector<std::string> { "Principal", "B", "Travail" }));
    bool keptAside = false;
    // Writes pending changes out first, because the check below looks through the keys in the file
    // itself.
    defaults.synchronize();
    auto file = parseJSON(*readFile(defaults.filePath()));
    ASSERT_TRUE(file);
    for (const auto& [key, value] : file->items()) {
        // Finding the prefix at position 0 means the key starts with it. The rest of the key is
        // not assumed, so the loop looks through all keys.
        if (key.rfind("zelthProfiles.corrupt-", 0) == 0) {
            keptAside = true;
            EXPECT_EQ(defaults.data(key), stored);
        }
    }
    EXPECT_TRUE(keptAside);
}

TEST_F(ProfileTest, creatingOnAFreshInstallStoresTheDefaultToo)
{
    auto travail = ZelthProfile::create(defaults, "Travail", "#445566", "letter");
    // Decodes the raw list instead of calling all(), which adds a missing default by itself and
    // would hide that it was not stored.
    auto stored = ZelthProfile::decodeList(*defaults.data("zelthProfiles"));
    EXPECT_EQ(names(stored), (std::vector<std::string> { "Principal", "Travail" }));
    // Only an empty name gets the placeholder. Three spaces are not trimmed and stay as the name.
    auto unnamed = ZelthProfile::create(defaults, "", "#445566", "letter");
    EXPECT_EQ(unnamed.name, "Nouveau profil");
    auto spaces = ZelthProfile::create(defaults, "   ", "#445566", "letter");
    EXPECT_EQ(spaces.name, "   ");
    EXPECT_NE(travail.id, unnamed.id);
}

TEST_F(ProfileTest, currentProfileFollowsTheStoredId)
{
    // All three are saved so that a fallback to the default is a choice among several profiles and
    // not the only possible result.
    ZelthProfile::save(defaults, { ZelthProfile::defaultProfile, A, B });
    struct Case {
        const char* stored;
        std::string expectedName;
    } cases[] = {
        { "not a uuid", "Principal" },
        { "bbbbbbbb-0000-0000-0000-000000000002", "B" },
        { "CCCCCCCC-0000-0000-0000-000000000003", "Principal" },
    };
    for (const auto& c : cases) {
        // The id is compared as a UUID and not as text, so the lower-case form still finds B. A
        // malformed id and a well-formed one that matches no profile both lead to the default.
        defaults.setString("zelthCurrentProfile", c.stored);
        EXPECT_EQ(ZelthProfile::resolveCurrent(defaults).name, c.expectedName) << c.stored;
    }
    EXPECT_EQ(ZelthProfile::dataFolderFor(B, "/app"), "/app/Profiles/BBBBBBBB-0000-0000-0000-000000000002");
    EXPECT_EQ(ZelthProfile::passwordsServiceFor(B), "studio.quilm.vantrel.passwords.BBBBBBBB-0000-0000-0000-000000000002");
}

TEST_F(ProfileTest, updateReplacesInPlaceAndIgnoresUnknownIds)
{
    ZelthProfile::save(defaults, { ZelthProfile::defaultProfile, A, B });
    // A copy with the same id, and the id alone decides which record is replaced. A2 therefore
    // takes the second place instead of going to the end.
    ZelthProfile renamed = A;
    renamed.name = "A2";
    ZelthProfile::update(defaults, renamed);
    EXPECT_EQ(names(ZelthProfile::all(defaults)), (std::vector<std::string> { "Principal", "A2", "B" }));
    ZelthProfile ghost = profile("DDDDDDDD-0000-0000-0000-000000000004", "D");
    // The raw list is kept to compare with later, so even a rewrite with the same profiles in
    // another form would show.
    auto before = defaults.data("zelthProfiles");
    ZelthProfile::update(defaults, ghost);
    EXPECT_EQ(defaults.data("zelthProfiles"), before);
}

TEST_F(ProfileTest, deletingRemovesListEntryFolderAndWebsiteCache)
{
    std::string app = folder.file("app");
    std::string cache = folder.file("cache");
    std::string bFolder = app + "/Profiles/" + B.id.text();
    std::string bCache = cache + "/Profiles/" + B.id.text();
    // The extra level inside the profile folder means that deletion has to remove a tree and not
    // just an empty directory.
    ensureDirectory(bFolder + "/WebsiteData");
    ensureDirectory(bCache);
    ZelthProfile::save(defaults, { ZelthProfile::defaultProfile, A, B });

    // Neither the default nor the current profile can go.
    for (const auto& id : { ZelthProfile::defaultID, B.id }) {
        // The callback runs even when deletion is refused, so callers may wait for it in either
        // case. The first round asks for the default while B is current, the second for B itself.
        bool done = false;
        ZelthProfile::deleteProfile(defaults, id, B.id, app, cache, [&] { done = true; });
        ASSERT_TRUE(test::runUntil([&] { return done; }));
        EXPECT_EQ(ZelthProfile::all(defaults).size(), 3u);
        EXPECT_TRUE(directoryExists(bFolder));
    }

    bool done = false;
    // Now A is current, so B may go. The list entry and both folders are checked only after the
    // callback, since the removal may still be running before it.
    ZelthProfile::deleteProfile(defaults, B.id, A.id, app, cache, [&] { done = true; });
    ASSERT_TRUE(test::runUntil([&] { return done; }));
    EXPECT_EQ(names(ZelthProfile::all(defaults)), (std::vector<std::string> { "Principal", "A" }));
    EXPECT_FALSE(directoryExists(bFolder));
    EXPECT_FALSE(directoryExists(bCache));
}

TEST_F(ProfileTest, switchingToTheCurrentProfileDoesNothing)
{
    int relaunches = 0;
    auto relaunch = [&] { ++relaunches; };
    // The target equals the current id, so the call returns false and stores nothing.
    EXPECT_FALSE(ZelthProfile::switchTo(defaults, A.id, A.id, relaunch));
    EXPECT_FALSE(defaults.has("zelthCurrentProfile"));
    EXPECT_TRUE(ZelthProfile::switchTo(defaults, B.id, A.id, relaunch));
    EXPECT_EQ(defaults.string("zelthCurrentProfile"), B.id.text());
    // A total of 1 after both calls shows that the refused switch did not relaunch and the real
    // one did so once.
    EXPECT_EQ(relaunches, 1);
}

}
