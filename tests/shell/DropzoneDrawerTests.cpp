/*
 * Drives the Dropzone drawer in a real window together with the store behind it, checking what a
 * drop, an export, a drag and a long copy change. Drops are simulated by emitting the drop
 * target's own signal with a hand-built value, so they pass through the drawer's handlers before
 * reaching the store. Text lands within the drop, while files are copied in the background, so
 * tests must run the main loop until no copy is pending. The drawer shares its open state and
 * toasts with the browser model, and new items go to the front of the store's list.
 */
#include "OverlayTestSupport.h"
#include "TestWaits.h"
#include "WindowTestSupport.h"

#include "platform/FileSystem.h"
#include "shell/DropItemCard.h"
#include "shell/DropzoneDrawer.h"
#include "shell/OverlayStylesheet.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <glibmm/miscutils.h>

#include <unistd.h>

namespace vantrel::test {
namespace {

class DropzoneTest : public WindowTest {
protected:
    DropzoneTest() { installOverlayStylesheet(); }

    // Delivers `value` to a drop target as the toolkit does at the end of a
    // drag and drop.
    static bool deliver(const Glib::RefPtr<Gtk::DropTarget>& target, GValue* value)
    {
        // The handler's boolean answer is written through the last pointer; it stays FALSE if
        // nothing sets it.
        gboolean accepted = FALSE;
        g_signal_emit_by_name(target->gobj(), "drop", value, 10.0, 10.0, &accepted);
        // Releases the contents here, so callers must not use or unset their value afterwards.
        g_value_unset(value);
        return accepted;
    }

    // Returns true only if the drop was accepted and every copy ended in time; a refused drop
    // returns at once without waiting. The wait watches the fixture's own store, so a drawer built
    // on another store can't use this helper.
    bool dropFiles(const Glib::RefPtr<Gtk::DropTarget>& target, const std::vector<std::string>& paths)
    {
        GSList* files = nullptr;
        // Prepending reverses the order, so the paths are walked backwards: for {a, b}, b goes in
        // first, then a in front of it, which gives a, b again.
        for (auto path = paths.rbegin(); path != paths.rend(); ++path)
            files = g_slist_prepend(files, g_file_new_for_path(path->c_str()));
        GValue value = G_VALUE_INIT;
        g_value_init(&value, GDK_TYPE_FILE_LIST);
        // Setting a boxed value copies the list and takes its own references, so the local list
        // and its files must still be freed below.
        g_value_set_boxed(&value, files);
        g_slist_free_full(files, g_object_unref);
        bool accepted = deliver(target, &value);
        // The drop answers at once; the files land when their copies end.
        return accepted && runUntil([this] { return dropzone.pendingCopyCount() == 0; });
    }

    bool dropText(const Glib::RefPtr<Gtk::DropTarget>& target, const std::string& text)
    {
        GValue value = G_VALUE_INIT;
        g_value_init(&value, G_TYPE_STRING);
        g_value_set_string(&value, text.c_str());
        return deliver(target, &value);
    }

    // Separate folders allow two sources with the same name. A failed write is recorded but the
    // path is still returned, since a fatal assertion can't be used in a function that returns a
    // value.
    std::string writeSource(const std::string& folder, const std::string& name, const std::string& contents)
    {
        ensureDirectory(source.file(folder));
        std::string path = joinPath(source.file(folder), name);
        EXPECT_TRUE(writeAtomically(contents, path));
        return path;
    }

    TemporaryFolder shelfFolder;
    TemporaryFolder source;
    // Takes its path from shelfFolder, which must therefore be declared first. The clock is fixed
    // at 20,000 days after the default Date and the zone is UTC, so results don't depend on the
    // day or the machine.
    DropzoneStore dropzone { { shelfFolder.path(), [] { return Date {} + std::chrono::hours(24 * 20000); }, "UTC" } };
    // A managed widget belongs to the container it is put in, so the fixture keeps a plain pointer
    // and doesn't delete it.
    DropzoneDrawer* drawer { Gtk::make_managed<DropzoneDrawer>(world.browser, dropzone) };
};

TEST_F(DropzoneTest, aFileDroppedOnTheHandleOpensTheDrawerAndLandsOnTheShelf)
{
    show(*drawer);
    EXPECT_TRUE(drawer->handle().get_visible());
    EXPECT_FALSE(drawer->exportButton().get_sensitive());
    EXPECT_FALSE(drawer->clearButton().get_sensitive());

    EXPECT_TRUE(dropFiles(drawer->handleDropTarget(), { writeSource("a", "notes.txt", "bonjour"), writeSource("a", "photo.png", "png") }));
    EXPECT_TRUE(world.browser.showDropzone.get());
    EXPECT_TRUE(drawer->card().get_visible());
    EXPECT_FALSE(drawer->handle().get_visible());

    const auto& items = dropzone.items.get();
    ASSERT_EQ(items.size(), 2u);
    // Newest first: the picture, then the file.
    EXPECT_TRUE(std::holds_alternative<DropItem::Image>(items[0].kind));
    EXPECT_TRUE(std::holds_alternative<DropItem::File>(items[1].kind));
    EXPECT_EQ(readFile(*items[1].filePath()), "bonjour");
    EXPECT_EQ(drawer->countBadge().get_text(), "2");
    EXPECT_TRUE(drawer->exportButton().get_sensitive());
    EXPECT_TRUE(drawer->clearButton().get_sensitive());
}

TEST_F(DropzoneTest, sameNamedFilesKeepTheirOwnCopies)
{
    show(*drawer);
    // Each drop waits for its copy to end, so "premier" is on the shelf before "second" arrives
    // and the order below is certain.
    ASSERT_TRUE(dropFiles(drawer->cardDropTarget(), { writeSource("a", "notes.txt", "premier") }));
    ASSERT_TRUE(dropFiles(drawer->cardDropTarget(), { writeSource("b", "notes.txt", "second") }));
    const auto& items = dropzone.items.get();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_NE(*items[0].filePath(), *items[1].filePath());
    EXPECT_EQ(readFile(*items[0].filePath()), "second");
    EXPECT_EQ(readFile(*items[1].filePath()), "premier");
}

TEST_F(DropzoneTest, droppedTextIsALinkOnlyWhenItIsOneWebAddress)
{
    struct Case {
        std::string text;
        bool link;
    };
    // Spaces around an address are tolerated but other words are not, and only the http and https
    // addresses become links. The other schemes are kept as plain text.
    const Case cases[] = {
        { "https://example.org/page", true },
        { "  http://example.org  ", true },
        { "voir https://example.org", false },
        { "Une idée à garder", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
    };
    show(*drawer);
    for (const auto& item : cases) {
        EXPECT_TRUE(dropText(drawer->cardDropTarget(), item.text));
        // The newest item is first, so front() is the one just dropped.
        const auto& kind = dropzone.items.get().front().kind;
        EXPECT_EQ(std::holds_alternative<DropItem::Link>(kind), item.link) << item.text;
        if (!item.link) {
            // Exactly the text that was dropped.
            EXPECT_EQ(std::get<DropItem::Text>(kind).text, item.text);
        }
    }
    // No case is refused: six drops leave six items.
    EXPECT_EQ(dropzone.items.get().size(), std::size(cases));
}

TEST_F(DropzoneTest, exportWritesTheMarkdownAndSaysHowManyItemsWentOut)
{
    show(*drawer);
    dropText(drawer->cardDropTarget(), "Une idée");
    ASSERT_TRUE(dropFiles(drawer->cardDropTarget(), { writeSource("a", "notes.txt", "bonjour") }));
    TemporaryFolder destination;

    auto result = drawer->exportTo(destination.path());
    EXPECT_TRUE(result.isComplete());
    EXPECT_TRUE(readFile(joinPath(result.folder, "Dropzone.md")).has_value());
    EXPECT_EQ(readFile(joinPath(result.folder, "notes.txt")), "bonjour");
    ASSERT_FALSE(world.browser.toasts.get().empty());
    const Toast& toast = world.browser.toasts.get().back();
    // The text and the file both count, hence 2.
    EXPECT_EQ(toast.title, "2 éléments exportés");
    // The subtitle names the folder that was chosen, not the export folder made for it.
    EXPECT_EQ(toast.subtitle, Glib::path_get_basename(destination.path()));
    EXPECT_EQ(toast.icon, "square.and.arrow.up.fill");
    EXPECT_EQ(toast.tint, "cyan");
}

TEST_F(DropzoneTest, aFailedExportIsReportedAsAFailure)
{
    show(*drawer);
    dropText(drawer->cardDropTarget(), "Une idée");
    // A file where the folder should be: nothing can be written there.
    std::string notAFolder = writeSource("x", "fichier", "");
    auto result = drawer->exportTo(notAFolder);
    EXPECT_FALSE(result.markdownWritten);
    const Toast& toast = world.browser.toasts.get().back();
    EXPECT_EQ(toast.title, "L'export de la Dropzone a échoué");
    EXPECT_EQ(toast.tint, "orange");

    // Built by hand to reach the partial case without a real copy failure. The title shows the 2,
    // and the one name in the list gives the subtitle and the orange tint.
    DropzoneExport partial { "/tmp/Dropzone", 3, 2, true, { "photo.png" } };
    Toast partialToast = DropzoneDrawer::exportToast(partial, "/home/moi/Bureau");
    EXPECT_EQ(partialToast.title, "2 éléments exportés");
    EXPECT_EQ(partialToast.subtitle, "Non copiés : photo.png");
    EXPECT_EQ(partialToast.tint, "orange");
}

TEST_F(DropzoneTest, aContentDragOpensTheDrawerAndFoldsItOnlyIfItOpenedIt)
{
    show(*drawer);
    drawer->draggingContentChanged(true);
    EXPECT_TRUE(world.browser.showDropzone.get());
    drawer->draggingContentChanged(false);
    // The fold is delayed: the drawer is still open right after the drag ends and closes only once
    // the main loop has run.
    EXPECT_TRUE(world.browser.showDropzone.get());
    EXPECT_TRUE(runUntil([&] { return !world.browser.showDropzone.get(); }, 5));

    drawer->open();
    drawer->draggingContentChanged(true);
    drawer->draggingContentChanged(false);
    // Opened by hand, it does not fold on its own.
    ASSERT_TRUE(runPast(DropzoneDrawer::autoFoldMilliseconds / 1000.0 + 0.2));
    EXPECT_TRUE(world.browser.showDropzone.get());
}

TEST_F(DropzoneTest, cardsOfferTheirRemoveButtonAndNameThemselves)
{
    show(*drawer);
    dropText(drawer->cardDropTarget(), "https://example.org/page");
    drawer->open();
    auto* card = dynamic_cast<DropItemCard*>(drawer->itemList().get_first_child());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(DropItemCard::linkCaption(*Url::parse("https://example.org/page")), "example.org");
    click(card->removeButton());
    EXPECT_TRUE(runUntil([&] { return dropzone.items.get().empty(); }));
    EXPECT_EQ(drawer->countBadge().get_text(), "0");
}

TEST_F(DropzoneTest, aLongCopyShowsItsProgressAndARefusedFileIsSaid)
{
    // A shelf that shows every copy's progress at once.
    TemporaryFolder otherShelf;
    DropzoneStore shelf { { otherShelf.path(), [] { return Date {} + std::chrono::hours(24 * 20000); }, "UTC", {}, 0 } };
    // The drawer goes before the shelf it watches, whatever way the test ends.
    struct Unshown {
        Gtk::Window* window;
        // Locals are destroyed in reverse order, so this guard, declared after the shelf, detaches
        // the drawer first, even when a failed assertion returns early.
        ~Unshown() { window->unset_child(); }
    } unshown { window };
    auto* slowDrawer = Gtk::make_managed<DropzoneDrawer>(world.browser, shelf);
    show(*slowDrawer);
    slowDrawer->open();
    // Extends an empty file to the given size without writing its data, so very large sources are
    // quick to make.
    auto sparse = [&](const std::string& name, uint64_t size) {
        std::string path = writeSource("grands", name, "");
        EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
        return path;
    };

    ASSERT_TRUE(shelf.addFile(*Url::fromFilePath(sparse("film.mkv", uint64_t(256) << 20))));
    Gtk::ProgressBar* bar = nullptr;
    // Also stops when the copy ends without a bar having been seen, so the test fails at once
    // instead of waiting for the timeout.
    ASSERT_TRUE(runUntil([&] {
        if (auto* row = slowDrawer->copyList().get_first_child())
            bar = dynamic_cast<Gtk::ProgressBar*>(row->get_last_child());
        return bar || shelf.pendingCopyCount() == 0;
    }));
    ASSERT_NE(bar, nullptr) << "no progress while 256 MiB were copied";
    EXPECT_TRUE(slowDrawer->copyList().get_visible());
    // Returns null when the label matches, otherwise a new string that the caller must free. The
    // message is streamed only on failure, so null is never printed, and g_free accepts null.
    char* mismatch = gtk_test_accessible_check_property(GTK_ACCESSIBLE(bar->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Copie de « film.mkv » dans la Dropzone");
    EXPECT_EQ(mismatch, nullptr) << mismatch;
    g_free(mismatch);
    // The sign follows a narrow no-break space, as in French typography.
    EXPECT_TRUE(bar->get_text().raw().ends_with("\u202f%"));
    // In a copy row the name is the first child and the progress bar the last.
    auto* name = dynamic_cast<Gtk::Label*>(slowDrawer->copyList().get_first_child()->get_first_child());
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->get_text(), "film.mkv");

    ASSERT_TRUE(runUntil([&] { return shelf.pendingCopyCount() == 0; }, 120));
    EXPECT_FALSE(slowDrawer->copyList().get_visible());
    EXPECT_EQ(shelf.items.get().size(), 1u);

    // One byte over the limit is enough: addFile returns false and the shelf keeps its single
    // item.
    EXPECT_FALSE(shelf.addFile(*Url::fromFilePath(sparse("disque.img", DropzoneStore::maximumFileBytes + 1))));
    ASSERT_FALSE(world.browser.toasts.get().empty());
    const Toast& toast = world.browser.toasts.get().back();
    EXPECT_EQ(toast.title, "Fichier trop volumineux pour la Dropzone (plus de 4 Go).");
    EXPECT_EQ(toast.tint, "orange");
    EXPECT_EQ(shelf.items.get().size(), 1u);
    shelf.removeSessionFolder();
}

}
}
