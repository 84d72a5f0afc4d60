#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "storage/DataFolders.h"
#include "storage/Records.h"
#include "storage/SaveJSON.h"
#include "storage/StoredLimits.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>

#include <sys/stat.h>

using namespace vantrel;

namespace {

// A store's bound, above the largest file these tests write.
constexpr uint64_t testBound = uint64_t(16) << 20;

Date dateAt(int64_t secondsSince1970)
{
    return Date(std::chrono::seconds(secondsSince1970));
}

std::vector<ZapRule> zaps(std::string selector)
{
    return { { *Uuid::parse("0B7E2C1A-3F4D-4E5F-8A6B-7C8D9E0F1A2B"), "a.example", std::move(selector), dateAt(1767323045) } };
}

// The copies that loadJSON set aside for `fileName` in the data folder.
std::vector<std::string> setAsideCopies(const std::string& fileName)
{
    std::vector<std::string> copies;
    for (const auto& item : std::filesystem::directory_iterator(dataRoot())) {
        std::string name = item.path().filename().string();
        if (name.starts_with(fileName + ".corrupt-"))
            copies.push_back(item.path().string());
    }
    return copies;
}

// Each test owns its file names and removes what it wrote, so tests can run
// in any order in the one data folder of the test program.
class SaveJSONTest : public testing::Test {
protected:
    std::string fileName(const std::string& name)
    {
        m_names.push_back(name);
        return name;
    }

    std::string path(const std::string& name) const { return joinPath(dataRoot(), name); }

    void TearDown() override
    {
        SerialQueue::disk().drain();
        for (const auto& name : m_names) {
            removeRecursively(path(name));
            for (const auto& copy : setAsideCopies(name))
                removeRecursively(copy);
        }
    }

private:
    std::vector<std::string> m_names;
};

}

TEST_F(SaveJSONTest, twoQuickSavesOfOneFileAreWrittenInOrder)
{
    auto name = fileName("savejson-order.json");
    std::optional<std::string> betweenTheWrites;

    saveJSON(zaps("#first"), name);
    // Runs on the disk queue after the first write and before the second.
    SerialQueue::disk().submit([&, file = path(name)] { betweenTheWrites = readFile(file); });
    saveJSON(zaps("#second"), name);
    SerialQueue::disk().drain();

    EXPECT_EQ(betweenTheWrites, encodeJSON(zaps("#first")));
    EXPECT_EQ(readFile(path(name)), encodeJSON(zaps("#second")));
}

TEST_F(SaveJSONTest, aValueThatCannotBeEncodedLeavesTheEarlierFileAlone)
{
    auto name = fileName("savejson-boosts.json");
    std::map<std::string, Boost> boosts { { "a.example", { true, false, false, 1.5, "" } } };
    saveJSON(boosts, name);
    SerialQueue::disk().drain();
    auto before = readFile(path(name));

    boosts["b.example"].zoom = std::numeric_limits<double>::infinity();
    saveJSON(boosts, name);
    SerialQueue::disk().drain();

    ASSERT_TRUE(before);
    EXPECT_EQ(readFile(path(name)), before);
}

TEST_F(SaveJSONTest, aSavedDateLoadsBackCutToTheWholeSecond)
{
    using namespace std::chrono_literals;
    auto name = fileName("savejson-history.json");
    Date visited = dateAt(1767323045) + 420ms;
    std::vector<HistoryEntry> history { { Uuid::random(), *Url::parse("https://a.example/"), "A", visited } };

    saveJSON(history, name);
    SerialQueue::disk().drain();
    auto loaded = loadJSON(name, decodeHistory, testBound);

    ASSERT_TRUE(loaded);
    history[0].date = wholeSeconds(visited);
    EXPECT_EQ(*loaded, history);
}

TEST_F(SaveJSONTest, aMissingFileLoadsAsNothingAndIsNotSetAside)
{
    auto name = fileName("savejson-missing.json");

    EXPECT_FALSE(loadJSON(name, decodeHistory, testBound));
    EXPECT_TRUE(setAsideCopies(name).empty());
}

// The user's data is never silently overwritten: a file that does not decode
// is moved aside before the store falls back and saves over it.
TEST_F(SaveJSONTest, aDamagedFileIsSetAsideBeforeTheNextSaveReplacesIt)
{
    auto name = fileName("savejson-damaged.json");
    std::string damaged = "[{\"id\":\"0B7E2C1A-3F4D-4E5F-8A6B-7C8D9E0F1A2B\",\"url\":\"https:\\/\\/a.example\\/\","
                          "\"date\":\"2026-01-02T03:04:05Z\"}]";
    ASSERT_TRUE(writeAtomically(damaged, path(name)));

    auto loaded = loadJSON(name, decodeHistory, testBound);
    saveJSON(std::vector<HistoryEntry> {}, name);
    SerialQueue::disk().drain();

    EXPECT_FALSE(loaded);
    auto copies = setAsideCopies(name);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(readFile(copies[0]), damaged);
    EXPECT_EQ(readFile(path(name)), "[]");
}

// A file that loads only in part (a text past its limit cut, a record past
// its limit left out) loads what it can; the file as it was is moved aside
// and what loaded takes its place, so the next start meets no damage.
TEST_F(SaveJSONTest, aFileThatLoadsInPartIsKeptAsideAndTheRestLoads)
{
    auto name = fileName("savejson-long-title.json");
    std::vector<HistoryEntry> history { { Uuid::random(), *Url::parse("https://a.example/"), std::string(5'000'000, 't'), dateAt(1767323045) },
        { Uuid::random(), *Url::parse("https://b.example/"), "B", dateAt(1767323045) } };
    ASSERT_TRUE(writeAtomically(*encodeJSON(history), path(name)));

    auto loaded = loadJSON(name, decodeHistory, testBound);

    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), 2u);
    EXPECT_EQ(loaded->at(0).title.size(), StoredLimits::title);
    EXPECT_EQ(loaded->at(1).title, "B");
    SerialQueue::disk().drain();
    auto copies = setAsideCopies(name);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(readFile(copies[0]), encodeJSON(history));
    EXPECT_EQ(readFile(path(name)), encodeJSON(*loaded));
    EXPECT_EQ(loadJSON(name, decodeHistory, testBound), loaded);
    EXPECT_EQ(setAsideCopies(name).size(), 1u);
}

// A file that cannot be read, or a folder in its place, is moved aside: the
// store starts from its fallback and its saves land again.
TEST_F(SaveJSONTest, anUnreadableFileIsMovedAsideAndSavesLandAgain)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    const std::vector<Case> cases {
        { "savejson-unreadable.json", [](const std::string& file) {
             writeAtomically(*encodeJSON(zaps("#mine")), file);
             ::chmod(file.c_str(), 0);
         } },
        { "savejson-folder.json", [](const std::string& file) { ensureDirectory(file); } },
    };
    for (const auto& testCase : cases) {
        auto name = fileName(testCase.name);
        testCase.make(path(name));
        {
            test::FilePermissionsApply permissions;
            EXPECT_FALSE(loadJSON(name, decodeZaps, testBound)) << testCase.name;
        }
        saveJSON(zaps("#new"), name);
        SerialQueue::disk().drain();

        EXPECT_EQ(readFile(path(name)), encodeJSON(zaps("#new"))) << testCase.name;
        auto copies = setAsideCopies(name);
        ASSERT_EQ(copies.size(), 1u) << testCase.name;
        if (fileExists(copies[0]))
            EXPECT_EQ(readFile(copies[0]), encodeJSON(zaps("#mine"))) << testCase.name << ": the user's rules are still there";
        else
            EXPECT_TRUE(directoryExists(copies[0])) << testCase.name;
    }
}

