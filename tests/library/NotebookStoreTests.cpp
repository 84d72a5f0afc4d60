/*
 * Covers the Notebook's keeps and notes, then the grouping of keeps by site. The store loads two
 * JSON files, changes its lists in memory at once and marks a save as pending; one delayed save,
 * or the quit flush if that comes first, writes both files. Tests therefore look at the lists
 * straight after a change, but must wait or flush before reading the files. The KeepGroup tests
 * need no store and work on plain lists.
 */
#include "LibraryTestSupport.h"

#include "library/KeepGroup.h"
#include "library/NotebookStore.h"
#include "platform/AppLifecycle.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using test::dateAt;
using test::makeURL;

class NotebookStoreTest : public testing::Test {
protected:
    // Destroys the store first and then drains the queue, so that disk work still waiting is done
    // before the folder is removed.
    ~NotebookStoreTest() override
    {
        m_store.reset();
        SerialQueue::disk().drain();
    }

    // The store is built, and its files are read, at the first call. A test that prepares files
    // must write them before calling this, or they will not be loaded.
    NotebookStore& store()
    {
        if (!m_store)
            m_store = std::make_unique<NotebookStore>(NotebookStore::Dependencies { folder.path(), [this] { return clock; } });
        return *m_store;
    }

    std::string keepsPath() const { return folder.file("notebook-keeps.json"); }
    std::string notesPath() const { return folder.file("notebook-notes.json"); }

    static KeepItem keep(const std::string& text, std::optional<std::string> url, Date date)
    {
        return { Uuid::random(), text, url ? Url::parse(*url) : std::nullopt, "Page", date, "", "ice" };
    }

    test::TemporaryFolder folder;
    Date clock { dateAt(1767323045) };
    std::unique_ptr<NotebookStore> m_store;
};

TEST_F(NotebookStoreTest, keepingTheSamePassageTwiceGivesTwoKeepsNewestFirst)
{
    store().addKeep("Un passage", makeURL("https://site.test/a"), "Titre");
    // The store asks for the time through the fixture's clock, so the second keep is dated 5
    // seconds later. The date check below thus proves that index 0 holds the newer one.
    clock += std::chrono::seconds(5);
    store().addKeep("Un passage", makeURL("https://site.test/a"), "Titre");

    const auto& keeps = store().keeps.get();
    ASSERT_EQ(keeps.size(), 2u);
    EXPECT_NE(keeps[0].id, keeps[1].id);
    EXPECT_EQ(keeps[0].date, clock);
    EXPECT_EQ(keeps[0].note, "");
    EXPECT_EQ(keeps[0].color, "ice");
    EXPECT_EQ(keeps[0].pageTitle, "Titre");
    EXPECT_TRUE(store().saver.hasPending());
}

TEST_F(NotebookStoreTest, aNewNoteIsUntitledEmptyFirstAndReturned)
{
    store().addNote();
    auto note = store().addNote();
    ASSERT_EQ(store().notes.get().size(), 2u);
    // The returned copy equals the stored note, id included, so a caller can edit it and pass it
    // to updateNote.
    EXPECT_EQ(store().notes.get()[0], note);
    EXPECT_EQ(note.title, "Nouvelle note");
    EXPECT_EQ(note.body, "");
    EXPECT_EQ(note.date, clock);
}

TEST_F(NotebookStoreTest, changesWithinTheDelayReachBothFilesInOneSave)
{
    auto first = keep("premier", "https://a.test/", dateAt(1767000000));
    auto second = keep("second", "https://b.test/", dateAt(1767000100));
    ASSERT_TRUE(writeAtomically(*encodeJSON(std::vector<KeepItem> { second, first }), keepsPath()));
    // Written with spaces, so that a rewrite by the store shows.
    std::string handWrittenNotes = "[ ]";
    ASSERT_TRUE(writeAtomically(handWrittenNotes, notesPath()));

    // This first call to store() loads both files; the deletion and the update that follow fall
    // within the same delay.
    store().deleteKeep(first.id);
    auto edited = second;
    edited.note = "à relire";
    // An old date, to show that the update stores the record as given and does not stamp it with
    // the current time.
    edited.date = dateAt(1);
    store().updateKeep(edited);

    // Nothing is written before the delay has passed.
    SerialQueue::disk().drain();
    // The queue is empty at this point, so the unchanged text means that no write had been queued,
    // not that one was still running.
    EXPECT_EQ(readFile(notesPath()), handWrittenNotes);

    // No note was touched, yet "[ ]" has to become "[]": a save rewrites both files, whichever
    // list changed.
    ASSERT_TRUE(test::runUntil([&] { return readFile(notesPath()) != handWrittenNotes; }));
    EXPECT_EQ(decodeKeeps(*test::readAfterWrites(keepsPath())), std::vector<KeepItem> { edited });
    EXPECT_EQ(readFile(notesPath()), "[]");
    EXPECT_FALSE(store().saver.hasPending());
}

TEST_F(NotebookStoreTest, updatingARecordThatIsGoneChangesAndWritesNothing)
{
    auto stored = keep("gardé", std::nullopt, dateAt(1767000000));
    ASSERT_TRUE(writeAtomically(*encodeJSON(std::vector<KeepItem> { stored }), keepsPath()));
    // A well-formed keep whose random id is not in the store; an update must not add it.
    auto gone = keep("supprimé", std::nullopt, dateAt(1767000000));
    PersonalNote goneNote { Uuid::random(), "Note", "", dateAt(1767000000) };

    store().updateKeep(gone);
    store().updateNote(goneNote);

    EXPECT_EQ(store().keeps.get(), std::vector<KeepItem> { stored });
    EXPECT_TRUE(store().notes.get().empty());
    EXPECT_FALSE(store().saver.hasPending());
}

TEST_F(NotebookStoreTest, aNoteIsReplacedWholeAndDeletedByID)
{
    auto note = store().addNote();
    note.title = "Courses";
    note.body = "pain";
    store().updateNote(note);
    EXPECT_EQ(store().notes.get(), std::vector<PersonalNote> { note });
    store().deleteNote(note.id);
    EXPECT_TRUE(store().notes.get().empty());
}

TEST_F(NotebookStoreTest, aPendingSaveIsWrittenWhenTheProgramQuits)
{
    store().addKeep("Avant de partir", std::nullopt, "Page");
    auto note = store().addNote();

    // Does not wait for the delay. The files are read directly afterwards, so the writes must be
    // finished when this returns.
    AppLifecycle::flushForQuit();

    auto keeps = decodeKeeps(*readFile(keepsPath()));
    ASSERT_TRUE(keeps);
    ASSERT_EQ(keeps->size(), 1u);
    EXPECT_EQ((*keeps)[0].text, "Avant de partir");
    EXPECT_EQ(decodeNotes(*readFile(notesPath())), std::vector<PersonalNote> { note });
    EXPECT_FALSE(store().saver.hasPending());

    // A store that is gone no longer takes part in the quit.
    m_store.reset();
    // Would call into a destroyed store if its destructor had not withdrawn it from the quit.
    AppLifecycle::flushForQuit();
}

TEST_F(NotebookStoreTest, aDamagedNotesFileIsSetAsideAndLeavesTheKeepsLoaded)
{
    auto stored = keep("gardé", "https://a.test/", dateAt(1767000000));
    ASSERT_TRUE(writeAtomically(*encodeJSON(std::vector<KeepItem> { stored }), keepsPath()));
    // A note without "body".
    std::string damaged = R"([{"id":"0B7E2C1A-3F4D-4E5F-8A6B-7C8D9E0F1A2B","title":"T","date":"2026-01-02T03:04:05Z"}])";
    ASSERT_TRUE(writeAtomically(damaged, notesPath()));

    // The two files are decoded separately, so a fault in one costs only its own list, and only
    // that file gets a "corrupt" copy.
    EXPECT_EQ(store().keeps.get(), std::vector<KeepItem> { stored });
    EXPECT_TRUE(store().notes.get().empty());
    auto copies = test::namesStartingWith(folder.path(), "notebook-notes.json.corrupt-");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(readFile(folder.file(copies[0])), damaged);
    EXPECT_TRUE(test::namesStartingWith(folder.path(), "notebook-keeps.json.corrupt-").empty());
}

TEST(KeepGroup, keepsAreGroupedBySiteWithTheMostRecentGroupFirst)
{
    auto keepAt = [](std::optional<std::string> url, int hour) {
        // A larger hour means a later date, so the list below runs from 12 down to 7.
        return KeepItem { Uuid::random(), "texte", url ? Url::parse(*url) : std::nullopt, "", dateAt(1767000000 + hour * 3600), "", "ice" };
    };
    // Newest first, as the Notebook holds them.
    std::vector<KeepItem> keeps {
        keepAt("https://www.a.test/3", 12),
        keepAt("https://b.test/", 11),
        keepAt(std::nullopt, 10),
        keepAt("https://A.test/1", 9),
        keepAt("about:blank", 8),
        keepAt("https://bwww.a.test/", 7),
    };

    auto groups = KeepGroup::groups(keeps);

    std::string order;
    for (const auto& group : groups)
        order += group.id + "(" + std::to_string(group.items.size()) + ") ";
    EXPECT_EQ(order, "a.test(2) b.test(1) Divers(2) bwww.a.test(1) ");
    EXPECT_EQ(groups[0].items[0], keeps[0]);
    // Inside a group the order of the input is kept: hour 12 before hour 9.
    EXPECT_EQ(groups[0].items[1], keeps[3]);
}

TEST(KeepGroup, anEmptyGroupCountsAsTheOldest)
{
    KeepGroup empty { "vide", {} };
    KeepGroup dated { "site", { KeepItem { Uuid::random(), "t", std::nullopt, "", dateAt(0), "", "ice" } } };
    EXPECT_TRUE(KeepGroup::isNewer(dated, empty));
    EXPECT_FALSE(KeepGroup::isNewer(empty, dated));
    // Two empty groups tie and neither is newer, as a sort requires of its comparison.
    EXPECT_FALSE(KeepGroup::isNewer(empty, empty));
}

}
}
