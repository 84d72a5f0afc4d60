/*
 * Starts a store from hand-written data files and checks what comes up: spaces, tabs, selection, a
 * pending save and copies of damaged files. Each test writes its files and settings first and then
 * calls makeStore, because the start is the step that reads them. The outcome is mostly compared
 * through state(), which prints spaces as Name[tabs], with * after the selected tab and nested
 * brackets for sub-tabs. Files that are damaged, or that lose something to a bound, are looked for
 * under a name with a ".corrupt-" suffix.
 */
#include "BrowserTestSupport.h"

#include "platform/SerialQueue.h"
#include "storage/StoredLimits.h"

#include <cstdio>
#include <fstream>

namespace vantrel {
namespace {

using test::BrowserStoreTest;

// The older format is a bare list of tabs with no space around it, which is why its tabs land in
// the first default space: Perso[A*[C] B].
constexpr const char* legacyTwoTabs = R"([{"url":"https://a.test/","title":"A","expanded":true,"children":[)"
                                      R"({"url":"https://c.test/","title":"C","expanded":true,"children":[]}]},)"
                                      R"({"url":"https://b.test/","title":"B","expanded":true,"children":[]}])";

// Covers several decoding paths at once: a collapsed tab with a sub-tab, a tab without an address
// (B), a space without a tint, an icon written as a surrogate pair, and a space with no tabs.
constexpr const char* threeSpaces = R"([{"id":"0A1B2C3D-0000-4000-8000-000000000001","name":"Un","icon":"briefcase.fill","tint":"murel","tabs":[)"
                                    R"({"url":"https://a.test/","title":"A","expanded":false,"children":[)"
                                    R"({"url":"https://c.test/","title":"C","expanded":true,"children":[]}]},)"
                                    R"({"title":"B","expanded":true,"children":[]}]},)"
                                    R"({"id":"0A1B2C3D-0000-4000-8000-000000000002","name":"Deux","icon":"\ud83c\udfe0","tabs":[)"
                                    R"({"url":"https://d.test/","title":"D","expanded":true,"children":[]}]},)"
                                    R"({"id":"0A1B2C3D-0000-4000-8000-000000000003","name":"Trois","icon":"ill-x","tabs":[]}])";

// Here the selected space has nothing to select, though the second space does hold a tab.
constexpr const char* firstSpaceEmpty = R"([{"id":"0A1B2C3D-0000-4000-8000-000000000001","name":"Un","icon":"x","tabs":[]},)"
                                        R"({"id":"0A1B2C3D-0000-4000-8000-000000000002","name":"Deux","icon":"y","tabs":[)"
                                        R"({"url":"https://d.test/","title":"D","expanded":true,"children":[]}]}])";

// One start: the files on disk and the setting go in, and the last three fields say what must come
// out.
struct StartupCase {
    const char* name;
    const char* workspaces; // None: no file.
    // Null means no file here as well.
    const char* legacySession;
    bool restoreSession;
    // Expected state() text. In "Un[A*[C] B] Deux[D]" A is selected, C is its sub-tab, and B and D
    // are top-level tabs.
    const char* state;
    // True in the rows where the start had to open a new tab page, so that the store already
    // differs from what the files hold. Tabs taken over from either file leave nothing to save.
    bool savePending;
    // True for text that does not decode. An empty list decodes, so it is not damage.
    bool damagedSetAside;
};

// The rows fix the order of the sources. A spaces file with records wins over the older session;
// an empty list, a missing file or a damaged one falls back to it; and with neither, the two
// default spaces come up. One bad record, such as a space without its icon, condemns the whole
// file rather than that space. Switching restore off empties the spaces of their tabs but keeps
// the spaces, and it does not hold back the older session.
const StartupCase startupCases[] = {
    { "empty folder", nullptr, nullptr, true, "Perso[Nouvel onglet*] Travail[]", true, false },
    { "empty list", "[]", nullptr, true, "Perso[Nouvel onglet*] Travail[]", true, false },
    { "empty list and older session", "[]", legacyTwoTabs, true, "Perso[A*[C] B] Travail[]", false, false },
    { "older session with restore off", nullptr, legacyTwoTabs, false, "Perso[A*[C] B] Travail[]", false, false },
    { "not JSON", "[{\"id\":", nullptr, true, "Perso[Nouvel onglet*] Travail[]", true, true },
    { "record without a key", R"([{"id":"0A1B2C3D-0000-4000-8000-000000000001","name":"Un","tabs":[]}])", legacyTwoTabs, true,
        "Perso[A*[C] B] Travail[]", false, true },
    { "three spaces", threeSpaces, legacyTwoTabs, true, "Un[A*[C] B] Deux[D] Trois[]", false, false },
    { "three spaces with restore off", threeSpaces, nullptr, false, "Un[Nouvel onglet*] Deux[] Trois[]", true, false },
    { "first space empty", firstSpaceEmpty, nullptr, true, "Un[Nouvel onglet*] Deux[D]", true, false },
};

class BrowserStoreStartup : public BrowserStoreTest, public ::testing::WithParamInterface<StartupCase> { };

// Files come first, then the setting, then the store: a value set after makeStore would come too
// late to shape the start.
TEST_P(BrowserStoreStartup, restoresFromEachFileState)
{
    const auto& test = GetParam();
    if (test.workspaces)
        writeDataFile("workspaces.json", test.workspaces);
    if (test.legacySession)
        writeDataFile("session.json", test.legacySession);
    settings.restoreSession.set(test.restoreSession);
    auto& browser = makeStore();

    EXPECT_EQ(state(), test.state);
    // The first space is the current one in each row, even when it is empty and a later one has
    // tabs.
    EXPECT_EQ(browser.currentWorkspaceID.get(), browser.workspaces.get().front()->id);
    EXPECT_EQ(browser.sessionSaver.hasPending(), test.savePending);
    // Counted, not just looked for, so a second copy of the same file fails as well.
    EXPECT_EQ(dataFilesStartingWith("workspaces.json.corrupt-").size(), test.damagedSetAside ? 1u : 0u);
    EXPECT_FALSE(browser.secondaryID.get());
    EXPECT_EQ(browser.focusedPane.get(), Pane::primary);
    EXPECT_TRUE(browser.favorites.get().empty());
    // Creation makes no web view.
    EXPECT_EQ(controllers.controllersMade(), 0);
    // The older file is only ever read.
    EXPECT_EQ(readDataFile("session.json"), test.legacySession ? std::optional<std::string>(test.legacySession) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(FileStates, BrowserStoreStartup, ::testing::ValuesIn(startupCases),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, and they must
        // stay unique after the replacement: "empty list" becomes "empty_list".
        std::string name = info.param.name;
        for (auto& c : name) {
            // The cast matters because isalnum is undefined for a negative char, which a byte
            // beyond ASCII can be.
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        }
        return name;
    });

// A session file past its bound is refused before it is read, even one
// that would decode: the default spaces come up and the file is kept aside
// whole.
TEST_F(BrowserStoreTest, aWorkspacesFilePastItsBoundIsMovedAsideUnread)
{
    // Written plainly: an atomic write of this size waits on the disk.
    std::string text = threeSpaces;
    {
        // The inner block closes the stream, so the whole file is on hand before the store looks
        // at it.
        std::ofstream file(folder.file("workspaces.json"), std::ios::binary);
        // Padding brings the file to exactly one byte over the bound. Trailing spaces are valid
        // JSON, so only the size can be the reason for the refusal.
        file << text << std::string(maximumWorkspacesFileBytes + 1 - text.size(), ' ');
        ASSERT_TRUE(file.good());
    }
    makeStore();
    EXPECT_EQ(state(), "Perso[Nouvel onglet*] Travail[]");
    auto copies = dataFilesStartingWith("workspaces.json.corrupt-");
    ASSERT_EQ(copies.size(), 1u);
    // Opened at the end, so that tellg gives the size; the seek back to 0 is needed before
    // reading.
    std::ifstream aside(folder.file(copies[0]), std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<uint64_t>(aside.tellg()), maximumWorkspacesFileBytes + 1);
    aside.seekg(0);
    // Only the JSON part is compared; what follows it is padding, already covered by the size.
    std::string start(text.size(), '\0');
    aside.read(start.data(), static_cast<std::streamsize>(start.size()));
    EXPECT_EQ(start, text);
    EXPECT_FALSE(readDataFile("workspaces.json")) << "moved, not read and copied";
}

// With no file at all, the defaults must be complete: icons, a tint on the second space only, and
// a new tab page selected and awake.
TEST_F(BrowserStoreTest, defaultSpacesHaveTheirIconsAndTint)
{
    auto& browser = makeStore();
    const auto& spaces = browser.workspaces.get();
    ASSERT_EQ(spaces.size(), 2u);
    EXPECT_EQ(spaces[0]->icon.get(), "ill-maison");
    EXPECT_FALSE(spaces[0]->tint.get());
    EXPECT_EQ(spaces[1]->icon.get(), "ill-travail");
    EXPECT_EQ(spaces[1]->tint.get(), "murel");
    auto tab = browser.tabWithID(browser.selectedID.get());
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->internalPage.get(), InternalPage::newTab);
    EXPECT_FALSE(tab->isSuspended.get());
}

// Checks values that state() does not print: ids, icons, tints, the suspended and expanded flags,
// and the links from a tab to its parent and store.
TEST_F(BrowserStoreTest, restoredSpacesKeepTheirValuesAndTabsStartAsleep)
{
    writeDataFile("workspaces.json", threeSpaces);
    auto& browser = makeStore();
    const auto& spaces = browser.workspaces.get();
    EXPECT_EQ(spaces[0]->id, *Uuid::parse("0A1B2C3D-0000-4000-8000-000000000001"));
    EXPECT_EQ(spaces[0]->icon.get(), "briefcase.fill");
    EXPECT_EQ(spaces[0]->tint.get(), "murel");
    // The file holds this icon as the escape pair d83c dfe0, which must be joined into one
    // character.
    EXPECT_EQ(spaces[1]->icon.get(), "\U0001F3E0");
    EXPECT_FALSE(spaces[1]->tint.get());

    // A is the selected tab and is suspended all the same, as the start makes no web view. The
    // flag is expected on the top-level web tabs A and D, and not on the sub-tab C.
    EXPECT_TRUE(tab("A")->isSuspended.get());
    EXPECT_FALSE(tab("A")->isExpanded.get());
    EXPECT_FALSE(tab("C")->isSuspended.get());
    EXPECT_EQ(tab("C")->parent.lock(), tab("A"));
    // A record with neither address nor page becomes a new tab page, which has no web page to
    // suspend.
    EXPECT_EQ(tab("B")->internalPage.get(), InternalPage::newTab);
    EXPECT_FALSE(tab("B")->isSuspended.get());
    EXPECT_TRUE(tab("D")->isSuspended.get());
    EXPECT_EQ(tab("D")->store.lock().get(), &browser);
}

// Two starts in one test: makeStore replaces the store, and the store member then refers to the
// newest one.
TEST_F(BrowserStoreTest, readsFavoritesAndSetsADamagedFileAside)
{
    writeDataFile("favorites-v2.json", R"([{"id":"0a1b2c3d-0000-4000-8000-000000000001","title":"Wiki","url":"https://wiki.test/"}])");
    EXPECT_EQ(makeStore().favorites.get().size(), 1u);
    EXPECT_EQ(store->favorites.get()[0].title, "Wiki");

    // The record has no id, and that alone makes the file count as damaged: no favorite is kept
    // from it.
    writeDataFile("favorites-v2.json", R"([{"title":"Wiki","url":"https://wiki.test/"}])");
    EXPECT_TRUE(makeStore().favorites.get().empty());
    EXPECT_EQ(dataFilesStartingWith("favorites-v2.json.corrupt-").size(), 1u);
}

// A space name of 50 MB (a damaged or crafted file) once kept the window
// from ever showing: the name is cut far above real use, everything else
// in the file is restored, and the file as it was is kept aside.
TEST_F(BrowserStoreTest, aFiftyMegabyteSpaceNameIsCutAndTheRestIsRestored)
{
    // The size is in the name alone; the rest of the file is ordinary, so whatever goes missing
    // was lost because of the name.
    std::string hugeName(50 * 1024 * 1024, 'n');
    std::string text = std::string(R"([{"id":"0A1B2C3D-0000-4000-8000-000000000001","name":")") + hugeName
        + R"(","icon":"ill-x","tabs":[{"url":"https://a.test/","title":"A","expanded":true,"children":[]}]},)"
          R"({"id":"0A1B2C3D-0000-4000-8000-000000000002","name":"Deux","icon":"y","tabs":[)"
          R"({"url":"https://d.test/","title":"D","expanded":true,"children":[]}]}])";
    writeDataFile("workspaces.json", text);
    writeDataFile("favorites-v2.json", R"([{"id":"0a1b2c3d-0000-4000-8000-000000000001","title":"Wiki","url":"https://wiki.test/"}])");

    auto& browser = makeStore();

    const auto& spaces = browser.workspaces.get();
    ASSERT_EQ(spaces.size(), 2u);
    // The name is shortened to the limit, not replaced or emptied.
    EXPECT_EQ(spaces[0]->name.get(), std::string(StoredLimits::name, 'n'));
    EXPECT_EQ(state(), std::string(StoredLimits::name, 'n') + "[A*] Deux[D]");
    EXPECT_EQ(browser.favorites.get().size(), 1u);
    // Cutting a value loses data, so the file is treated like a damaged one here: one copy, of the
    // original length.
    auto copies = dataFilesStartingWith("workspaces.json.corrupt-");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(readDataFile(copies[0])->size(), text.size());
}

// A tab whose address is longer than any page's goes alone (with its
// sub-tabs); its neighbours and its space stay.
TEST_F(BrowserStoreTest, aTabWithAnEndlessAddressIsLeftOut)
{
    // The 15 characters in front of a run as long as the limit put the address over it, whatever
    // the limit is.
    std::string endless = "https://e.test/" + std::string(StoredLimits::address, 'e');
    writeDataFile("workspaces.json", std::string(R"([{"id":"0A1B2C3D-0000-4000-8000-000000000001","name":"Un","icon":"x","tabs":[)")
            + R"({"url":"https://a.test/","title":"A","expanded":true,"children":[{"url":")" + endless
            + R"(","title":"E","expanded":true,"children":[{"title":"F","expanded":true,"children":[]}]}]},)"
              R"({"url":"https://b.test/","title":"B","expanded":true,"children":[]}]}])");

    makeStore();

    // F has no fault of its own but sits under E, so it goes too. A keeps its place and its
    // selection, with no sub-tab left.
    EXPECT_EQ(state(), "Un[A* B]");
    EXPECT_EQ(dataFilesStartingWith("workspaces.json.corrupt-").size(), 1u);
}

// A file with spaces and tabs by the hundred thousand once kept the window
// from coming up at all: the store builds the first spaces and tabs up to
// its bounds, and the file as it was is kept aside byte for byte.
TEST_F(BrowserStoreTest, aFileWithTooManySpacesAndTabsLoadsWithinTheBoundsAndIsKeptAside)
{
    // Twelve hex digits, padded with zeros, complete a valid id: index 0 gives ...000000000001.
    // The text is 36 characters long, so 40 leaves room for the closing null.
    auto spaceID = [](size_t index) {
        char id[40];
        std::snprintf(id, sizeof(id), "0A1B2C3D-0000-4000-8000-%012zX", index + 1);
        return std::string(id);
    };
    // One entry here is two tabs for the bound, T and its sub-tab S.
    std::string tab = R"({"url":"https://a.test/","title":"T","expanded":true,"children":[{"title":"S","expanded":true,"children":[]}]})";
    // The first space holds more tabs (and sub-tabs) than the bound alone;
    // then come four times as many spaces as are built.
    std::string text = "[";
    size_t spaces = maximumStoredWorkspaces * 4;
    for (size_t index = 0; index < spaces; ++index) {
        if (index > 0)
            text += ',';
        text += R"({"id":")" + spaceID(index) + R"(","name":"E)" + std::to_string(index) + R"(","icon":"x","tabs":[)";
        // With an even bound, half of it plus 10 entries makes 20 tabs too many in the first space
        // alone.
        size_t tabs = index == 0 ? maximumStoredTabs / 2 + 10 : 1;
        for (size_t count = 0; count < tabs; ++count) {
            if (count > 0)
                text += ',';
            text += tab;
        }
        text += "]}";
    }
    text += "]";
    writeDataFile("workspaces.json", text);

    auto& browser = makeStore();

    const auto& built = browser.workspaces.get();
    ASSERT_EQ(built.size(), maximumStoredWorkspaces);
    EXPECT_EQ(built.front()->name.get(), "E0");
    // The spaces kept are the first ones, in file order; the rest are left out.
    EXPECT_EQ(built.back()->name.get(), "E" + std::to_string(maximumStoredWorkspaces - 1));
    size_t tabs = 0;
    for (const auto& space : built)
        tabs += BrowserStore::flattenTabs(space->tabs.get()).size();
    // The bound is shared by all spaces. The first uses it up, as the next check shows, so the
    // others are built without tabs.
    EXPECT_EQ(tabs, maximumStoredTabs);
    EXPECT_EQ(BrowserStore::flattenTabs(built.front()->tabs.get()).size(), maximumStoredTabs) << "a tab and its sub-tab count two";

    auto copies = dataFilesStartingWith("workspaces.json.corrupt-");
    ASSERT_EQ(copies.size(), 1u);
    // Compared inside EXPECT_TRUE, so a failure does not print the whole text.
    EXPECT_TRUE(readDataFile(copies[0]) == text) << "the original is kept byte for byte";
}

// Fields of the wrong kind never throw out of the start: the file is damaged,
// kept aside byte for byte, and the store starts from its two spaces.
TEST_F(BrowserStoreTest, aSessionWithFieldsOfTheWrongKindIsKeptAsideAndTheDefaultSpacesStart)
{
    const std::string id = R"("id":"0A1B2C3D-0000-4000-8000-000000000001")";
    const std::string tab = R"("url":"https://a.test/","title":"A","expanded":true,"children":[])";
    // Each text breaks one thing: the outer list, then a space's id, name, icon, tint and tabs,
    // then a tab itself and its address, title, expanded flag, children and page. An optional
    // field such as the tint may be absent, but not of another kind.
    const std::vector<std::string> files {
        R"({"spaces":[]})",
        R"([{"id":5,"name":"Un","icon":"x","tabs":[]}])",
        "[{" + id + R"(,"name":["Un"],"icon":"x","tabs":[]}])",
        "[{" + id + R"(,"name":"Un","icon":null,"tabs":[]}])",
        "[{" + id + R"(,"name":"Un","icon":"x","tint":5,"tabs":[]}])",
        "[{" + id + R"(,"name":"Un","icon":"x","tabs":{}}])",
        "[{" + id + R"(,"name":"Un","icon":"x","tabs":[5]}])",
        "[{" + id + R"(,"name":"Un","icon":"x","tabs":[{"url":5,"title":"A","expanded":true,"children":[]}]}])",
        "[{" + id + R"(,"name":"Un","icon":"x","tabs":[{"url":"https://a.test/","title":{},"expanded":true,"children":[]}]}])",
        "[{" + id + R"(,"name":"Un","icon":"x","tabs":[{"url":"https://a.test/","title":"A","expanded":"oui","children":[]}]}])",
        "[{" + id + R"(,"name":"Un","icon":"x","tabs":[{"url":"https://a.test/","title":"A","expanded":true,"children":"B"}]}])",
        "[{" + id + R"(,"name":"Un","icon":"x","tabs":[{)" + tab + R"(,"internalPage":3}]}])",
    };
    for (const auto& text : files) {
        SCOPED_TRACE(text);
        // The previous store's last writes land before the next file is laid down.
        store.reset();
        SerialQueue::disk().drain();
        // Copies from the previous pass would spoil the count of one below.
        for (const auto& copy : dataFilesStartingWith("workspaces.json.corrupt-"))
            ::remove((folder.path() + "/" + copy).c_str());
        writeDataFile("workspaces.json", text);

        auto& browser = makeStore();

        const auto& spaces = browser.workspaces.get();
        // A failure here ends the whole test, not just this pass; the indexing below relies on the
        // size.
        ASSERT_EQ(spaces.size(), 2u);
        EXPECT_EQ(spaces[0]->name.get(), "Perso");
        EXPECT_EQ(spaces[1]->name.get(), "Travail");
        auto copies = dataFilesStartingWith("workspaces.json.corrupt-");
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_TRUE(readDataFile(copies[0]) == text);
    }
}

// Without restore, the start keeps the spaces and drops their tabs; the next save then writes that
// over the file.
TEST_F(BrowserStoreTest, restoreOffLosesTheEarlierTabsAtTheNextSave)
{
    writeDataFile("workspaces.json", threeSpaces);
    settings.restoreSession.set(false);
    auto& browser = makeStore();
    // The flush pushes out the save the start left pending, and the drain waits for the disk
    // queue, so the read below sees the new file.
    browser.sessionSaver.flush();
    SerialQueue::disk().drain();
    auto saved = decodeSessionWorkspaces(*readDataFile("workspaces.json"));
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->size(), 3u);
    // Three tabs were stored in this space; the single one left is the new tab page of this start.
    EXPECT_EQ((*saved)[0].tabs.size(), 1u);
    EXPECT_EQ((*saved)[0].tabs[0].internalPage, InternalPage::newTab);
    EXPECT_TRUE((*saved)[1].tabs.empty());
    EXPECT_EQ((*saved)[2].name, "Trois");
}

}
}
