/*
 * Covers what the updater remembers between starts, in two groups. The first checks how a release
 * record is read from JSON and written back, where one wrong part refuses the whole record. The
 * second builds updaters on prepared preferences and looks at both the values in memory and the
 * stored keys. An updater loads its stored state when it is made, so a test writes the keys first
 * and makes a new updater to see them.
 */
#include "UpdateTestSupport.h"

#include "updates/UpdateInfo.h"
#include "updates/Updater.h"

#include <gtest/gtest.h>

namespace vantrel {

namespace {

using test::UpdateWorld;

// Carries every optional key with a valid value, so a round trip that loses one of them shows up
// as an inequality.
const char* fullRecord = R"({"version":"2.1","build":12,"url":"https://github.com/a/b.zip","sha256":"abc","notes":"n","critical":false,"kind":"design","severity":"major","title":"T","highlights":["x","y"]})";

}

TEST(UpdateInfoCodec, strictDecodingTable)
{
    struct Case {
        const char* json;
        bool decodes;
    };
    // Version, url and sha256 are required and must have the right type. A null optional key
    // counts as absent and an unknown key is ignored. A build of 7.0 is a whole number and passes,
    // 7.5 and the string 7 do not. The number 1 is no boolean, and one wrong highlight refuses the
    // record. The digest is not measured here, so x is enough.
    const Case cases[] = {
        { R"({"version":"2.0","url":"https://github.com/a.zip","sha256":"x"})", true },
        { R"({"version":"2.0","url":"https://github.com/a.zip","sha256":"x","build":null,"kind":null,"extra":[1,2]})", true },
        { R"({"version":"2.0","url":"https://github.com/a.zip","sha256":"x","build":7.0})", true },
        { R"({"url":"https://github.com/a.zip","sha256":"x"})", false },
        { R"({"version":"2.0","sha256":"x"})", false },
        { R"({"version":"2.0","url":"https://github.com/a.zip"})", false },
        { R"({"version":2,"url":"https://github.com/a.zip","sha256":"x"})", false },
        { R"({"version":"2.0","url":"not an address","sha256":"x"})", false },
        { R"({"version":"2.0","url":"https://github.com/a.zip","sha256":"x","build":"7"})", false },
        { R"({"version":"2.0","url":"https://github.com/a.zip","sha256":"x","build":7.5})", false },
        { R"({"version":"2.0","url":"https://github.com/a.zip","sha256":"x","critical":1})", false },
        { R"({"version":"2.0","url":"https://github.com/a.zip","sha256":"x","kind":"bugfix"})", false },
        { R"({"version":"2.0","url":"https://github.com/a.zip","sha256":"x","severity":"huge"})", false },
        { R"({"version":"2.0","url":"https://github.com/a.zip","sha256":"x","highlights":["a",3]})", false },
        { R"({"version":"2.0","url":"https://github.com/a.zip","sha256":"x","highlights":"a"})", false },
        { R"([{"version":"2.0"}])", false },
        { "not json", false },
    };
    for (const auto& item : cases)
        EXPECT_EQ(UpdateInfo::decodeText(item.json).has_value(), item.decodes) << item.json;
}

TEST(UpdateInfoCodec, encodingWritesOnlyPresentKeysAndReadsBackEqual)
{
    auto full = UpdateInfo::decodeText(fullRecord);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->kind, UpdateKind::design);
    EXPECT_EQ(full->severity, UpdateSeverity::major);
    // Comparing whole records after the round trip covers fields that have no check of their own
    // here.
    EXPECT_EQ(UpdateInfo::decodeText(*full->encodedText()), full);

    auto minimal = UpdateInfo::decodeText(R"({"version":"2.0","url":"https://github.com/a.zip","sha256":"x"})");
    ASSERT_TRUE(minimal);
    auto encoded = minimal->encode();
    // Three keys and no more: absent values are left out instead of being written as null.
    EXPECT_EQ(encoded.size(), 3u) << encoded.dump();
    EXPECT_EQ(encoded["url"], "https://github.com/a.zip");
}

TEST(UpdateInfoCodec, deeplyNestedTextIsRefusedWithoutParsing)
{
    // The brackets balance, so the text is well-formed JSON. A reader that recursed through 100000
    // levels could run out of stack, which would end the program instead of refusing the record.
    std::string hostile = R"({"version":"2.0","url":"https://github.com/a.zip","sha256":"x","notes":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_FALSE(UpdateInfo::decodeText(hostile));
}

TEST(UpdateInfoCodec, securityFollowsKindThenCritical)
{
    struct Case {
        std::optional<UpdateKind> kind;
        std::optional<bool> critical;
        bool security;
    };
    // The kind has the last word: security holds even when critical is false, and a critical
    // feature is still no security release. Critical decides only when the kind is absent.
    const Case cases[] = {
        { std::nullopt, std::nullopt, false },
        { std::nullopt, false, false },
        { std::nullopt, true, true },
        { UpdateKind::security, std::nullopt, true },
        { UpdateKind::security, false, true },
        { UpdateKind::feature, true, false },
        { UpdateKind::design, true, false },
    };
    for (const auto& item : cases) {
        // The required fields stay empty, as the answer depends on the two set below.
        UpdateInfo info;
        info.kind = item.kind;
        info.critical = item.critical;
        EXPECT_EQ(info.isSecurity(), item.security);
    }
}

TEST(UpdaterRecords, aFirstLaunchStartsEmptyAndWritesNothing)
{
    UpdateWorld world;
    auto updater = world.makeUpdater();
    EXPECT_EQ(updater->state.get(), Updater::State::idle());
    EXPECT_FALSE(updater->info.get());
    EXPECT_FALSE(updater->lastCheck.get());
    EXPECT_FALSE(updater->dismissedVersion());
    EXPECT_TRUE(updater->history.get().empty());
    EXPECT_FALSE(updater->whatsNew.get());
    EXPECT_FALSE(updater->staged);
    EXPECT_FALSE(updater->applied);
    // Loading must not leave defaults behind: a key written here would make an untouched
    // installation look like one that has already checked.
    EXPECT_FALSE(world.defaults->has(Updater::lastCheckKey));
    EXPECT_FALSE(world.defaults->has(Updater::historyKey));
}

TEST(UpdaterRecords, storedStateLoadsAndDamagedPartsFallBack)
{
    UpdateWorld world;
    auto stored = *UpdateInfo::decodeText(fullRecord);
    // All three keys are in place before the updater is made, because it reads them at that
    // moment.
    world.defaults->setDate(Updater::lastCheckKey, world.time);
    world.defaults->setString(Updater::dismissedKey, "1.5");
    world.defaults->setData(Updater::historyKey, *UpdateInfo::encodeList({ stored }));
    auto updater = world.makeUpdater();
    EXPECT_EQ(updater->lastCheck.get(), world.time);
    EXPECT_EQ(updater->dismissedVersion(), "1.5");
    ASSERT_EQ(updater->history.get().size(), 1u);
    EXPECT_EQ(updater->history.get()[0], stored);

    // One entry with an unknown kind spoils the whole history; a check date
    // that is no date counts as none.
    std::string damaged = "[" + stored.encode().dump() + R"(,{"version":"3","url":"https://github.com/a.zip","sha256":"x","kind":"bugfix"}])";
    // The first entry is sound. If entries were read one by one, the history would hold it and the
    // check for an empty history would fail.
    world.defaults->setData(Updater::historyKey, damaged);
    world.defaults->setString(Updater::lastCheckKey, "hier");
    auto again = world.makeUpdater();
    EXPECT_TRUE(again->history.get().empty());
    EXPECT_FALSE(again->lastCheck.get());
    // The next recorded release overwrites the key with one entry.
    again->recordHistory(stored);
    // Just one entry: the damaged list is replaced, not extended.
    EXPECT_EQ(UpdateInfo::decodeList(*world.defaults->data(Updater::historyKey))->size(), 1u);
}

TEST(UpdaterRecords, whatsNewKeepsTheRunningVersionsRecordAndDropsAnothers)
{
    UpdateWorld world;
    // The version has to be 1.0, the one the unit of every new world runs, or the record would be
    // dropped at once.
    UpdateInfo installed = *UpdateInfo::decodeText(R"({"version":"1.0","url":"https://github.com/a.zip","sha256":"x","title":"Neuf"})");
    world.defaults->setData(Updater::justInstalledKey, *installed.encodedText());
    // Two starts in a row show that reading the record does not use it up.
    for (int launch = 0; launch < 2; ++launch) {
        auto updater = world.makeUpdater();
        EXPECT_EQ(updater->whatsNew.get(), installed) << "every launch until the screen closes";
    }
    auto updater = world.makeUpdater();
    int told = 0;
    updater->whatsNew.changed().connect([&] { ++told; });
    updater->clearWhatsNew();
    // The second call finds nothing to clear, so the listener is told once and not twice.
    updater->clearWhatsNew();
    EXPECT_FALSE(updater->whatsNew.get());
    EXPECT_EQ(told, 1);

    // The running version is still 1.0, so a record for 0.9 belongs to another install. Making the
    // updater both hides it and removes its key.
    installed.version = "0.9";
    world.defaults->setData(Updater::justInstalledKey, *installed.encodedText());
    auto older = world.makeUpdater();
    EXPECT_FALSE(older->whatsNew.get());
    EXPECT_FALSE(world.defaults->has(Updater::justInstalledKey));

    // A record that does not decode stays where it is.
    world.defaults->setData(Updater::justInstalledKey, "{\"version\":");
    // This text breaks off before the version, so there is nothing to compare with the running one
    // and the key is left alone.
    EXPECT_FALSE(world.makeUpdater()->whatsNew.get());
    EXPECT_TRUE(world.defaults->has(Updater::justInstalledKey));
}

TEST(UpdaterRecords, dismissedVersionAlwaysWritesItsKeyButTellsOnlyChanges)
{
    UpdateWorld world;
    auto updater = world.makeUpdater();
    int told = 0;
    updater->dismissedVersionChanged().connect([&] { ++told; });
    updater->setDismissedVersion("2.0");
    EXPECT_EQ(world.defaults->string(Updater::dismissedKey), "2.0");
    // The key is removed behind the updater's back while its memory still holds 2.0. Setting the
    // same value must bring the key back without telling the listeners.
    world.defaults->remove(Updater::dismissedKey);
    updater->setDismissedVersion("2.0");
    EXPECT_EQ(world.defaults->string(Updater::dismissedKey), "2.0") << "rewritten though unchanged";
    EXPECT_EQ(told, 1);
    // Setting nothing removes the key and counts as a change, which makes the second call to the
    // listener.
    updater->setDismissedVersion(std::nullopt);
    EXPECT_FALSE(world.defaults->has(Updater::dismissedKey));
    EXPECT_EQ(told, 2);
}

TEST(UpdaterRecords, historyKeepsTwelveNewestFirstAndEachVersionOnce)
{
    UpdateWorld world;
    auto updater = world.makeUpdater();
    // The releases differ in nothing but their version, the field by which the history recognises
    // a known one.
    auto release = [](int index) {
        UpdateInfo info;
        info.version = "1." + std::to_string(index);
        info.url = *Url::parse("https://github.com/a.zip");
        info.sha256 = "x";
        return info;
    };
    // Recorded in rising order, so the last one, 1.12, ends up in front and 1.1 at the back.
    for (int index = 1; index <= 12; ++index)
        updater->recordHistory(release(index));
    ASSERT_EQ(updater->history.get().size(), 12u);
    EXPECT_EQ(updater->history.get().front().version, "1.12");
    EXPECT_EQ(updater->history.get().back().version, "1.1");

    // With the key gone, a needless write would bring it back. That makes the absence of a write
    // visible.
    world.defaults->remove(Updater::historyKey);
    updater->recordHistory(release(5));
    EXPECT_FALSE(world.defaults->has(Updater::historyKey)) << "a known version is not recorded again";

    // The thirteenth release goes to the front and pushes out 1.1, so 1.2 is now the last of
    // twelve.
    updater->recordHistory(release(13));
    ASSERT_EQ(updater->history.get().size(), 12u);
    EXPECT_EQ(updater->history.get().front().version, "1.13");
    EXPECT_EQ(updater->history.get().back().version, "1.2") << "the oldest of the twelve dropped";
    auto stored = UpdateInfo::decodeList(*world.defaults->data(Updater::historyKey));
    ASSERT_TRUE(stored);
    // The write stores the whole list in the same order, including the entries whose key was
    // removed above.
    EXPECT_EQ(*stored, updater->history.get());
}

}
