// The Dropzone of the whole program fed as a person feeds it: files dragged
// with the real pointer from another window onto its card. A large file
// copies off the main thread under a progress row that reads and moves
// nothing; "Vider" stops the copy, and nothing half-copied is left.
#include "WholeProgramTest.h"

#include "TestWaits.h"
#include "library/DropzoneStore.h"
#include "platform/FileSystem.h"
#include "shell/DropzoneDrawer.h"

#include <gdk/gdk.h>
#include <gdkmm/contentprovider.h>
#include <gtkmm/dragsource.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace vantrel {
namespace {

std::string picturePath(const std::string& name)
{
    const char* folder = std::getenv("VANTREL_PICTURES");
    return joinPath(folder && *folder ? folder : g_get_tmp_dir(), name);
}

// The files of the session folder, hidden partial copies included.
std::vector<std::string> shelfFiles()
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(DropzoneStore::shared().sessionDir(), error))
        names.push_back(item.path().filename().string());
    return names;
}

// A small window of its own that offers `paths` as a file list when a drag
// starts on it, as a file manager's window does.
class FileSource {
public:
    explicit FileSource(const std::vector<std::string>& paths)
    {
        m_label = Gtk::make_managed<Gtk::Label>("Fichiers à glisser");
        m_label->set_size_request(220, 90);
        auto source = Gtk::DragSource::create();
        source->set_actions(Gdk::DragAction::COPY);
        source->signal_prepare().connect(
            [paths](double, double) {
                GSList* files = nullptr;
                for (auto path = paths.rbegin(); path != paths.rend(); ++path)
                    files = g_slist_prepend(files, g_file_new_for_path(path->c_str()));
                GdkContentProvider* provider = gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, files);
                g_slist_free_full(files, g_object_unref);
                return Glib::wrap(provider);
            },
            false);
        source->signal_drag_end().connect([this](const Glib::RefPtr<Gdk::Drag>&, bool) { m_ended = true; });
        m_label->add_controller(source);
        m_window.set_child(*m_label);
        m_window.set_default_size(220, 90);
        m_window.set_decorated(false);
        m_window.present();
    }
    ~FileSource() { m_window.close(); }

    Gtk::Window& window() { return m_window; }
    Gtk::Label& label() { return *m_label; }
    bool ended() const { return m_ended; }

private:
    Gtk::Window m_window;
    Gtk::Label* m_label { nullptr };
    bool m_ended { false };
};

class WholeProgramDropzone : public WholeProgramTest {
protected:
    ~WholeProgramDropzone() override { DropzoneStore::shared().clear(); }

    std::string file(const std::string& name, uint64_t size, const std::string& contents = {})
    {
        std::string path = m_folder.file(name);
        EXPECT_TRUE(writeAtomically(contents, path));
        if (size > contents.size())
            EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
        return path;
    }

    // Drags the files from a window of their own onto the drawer's card
    // with the real pointer.
    [[nodiscard]] bool dragOnto(const std::vector<std::string>& paths, Gtk::Widget& target)
    {
        FileSource source(paths);
        if (!test::runUntil([&] { return source.label().get_mapped() && source.label().get_width() > 0; }, 10))
            return false;
        test::RealInput from(source.window());
        if (!from.waitUntilResting(source.label()))
            return false;
        // Pressed on the source and moved past the drag threshold there.
        if (!from.drag(source.label(), 30, 45, source.label(), 90, 45, false))
            return false;
        // Then over the card in a few steps, each handled before the next.
        for (int step = 1; step <= 8; ++step) {
            if (!input().moveTo(target, target.get_width() * step / 16.0, target.get_height() / 2.0))
                return false;
            test::RealInput::settle(0.05);
        }
        return input().release() && test::runUntil([&] { return source.ended(); }, 10);
    }

    test::TemporaryFolder m_folder;
};

TEST_F(WholeProgramDropzone, aLargeFileCopiesUnderAReadableProgressAndViderLeavesNothingHalfCopied)
{
    DropzoneStore& shelf = DropzoneStore::shared();
    shelf.clear();
    backToWindow();
    ASSERT_TRUE(input().key("ctrl+shift+u"));
    DropzoneDrawer* drawer = nullptr;
    ASSERT_TRUE(test::runUntil([&] { return (drawer = shown<DropzoneDrawer>()) && drawer->card().is_drawable(); }, 10)) << "the Dropzone never opened";
    ASSERT_TRUE(input().waitUntilResting(drawer->card()));

    // A note, which lands at once, then a film of 3.5 Gio (sparse on the
    // disk it comes from, written whole on the shelf's), copied after it.
    std::string note = file("note.txt", 0, "à garder");
    std::string film = file("film.mkv", uint64_t(7) << 29);
    ASSERT_TRUE(dragOnto({ note, film }, drawer->card())) << "the drag never ended";

    // The copy's row shows, drawn on the card, while the window answers.
    Gtk::ProgressBar* bar = nullptr;
    ASSERT_TRUE(test::runUntil([&] {
        if (auto* row = drawer->copyList().get_first_child())
            bar = dynamic_cast<Gtk::ProgressBar*>(row->get_last_child());
        return (bar && bar->is_drawable()) || shelf.pendingCopyCount() == 0;
    }, 30));
    ASSERT_NE(bar, nullptr) << "no progress while 3.5 Gio were copied";
    ASSERT_EQ(shelf.items.get().size(), 1u) << "the note did not land first";
    ASSERT_TRUE(drawer->clearButton().get_sensitive());
    auto* name = dynamic_cast<Gtk::Label*>(bar->get_parent()->get_first_child());
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name->get_text()), "film.mkv");
    EXPECT_TRUE(bar->get_text().raw().ends_with("\u202f%")) << bar->get_text().raw();
    ASSERT_TRUE(input().waitUntilResting(*bar));
    // Kept for people to look at; the checks below measure the drawing.
    test::savePicture(window(), picturePath("dropzone-copy-progress.png"));
    EXPECT_EQ(test::contrastFaultLines(drawer->card(), "Dropzone pendant une copie"), "");
    EXPECT_EQ(test::joinedFaults(test::overlapFaults(test::drawnTexts(drawer->card()), drawer->card())), "");
    EXPECT_EQ(test::joinedFaults(test::layoutFaults(window())), "");
    EXPECT_EQ(test::joinedFaults(test::hoverFaults(drawer->card())), "");
    // The checks above took their time: the copy was still under way.
    ASSERT_EQ(shelf.pendingCopyCount(), 1u) << "the copy ended before it could be stopped";
    EXPECT_TRUE(bar->get_fraction() < 1.0);

    // "Vider" stops it: no item, no row, nothing half-copied in the folder.
    ASSERT_TRUE(input().clickCentre(drawer->clearButton()));
    ASSERT_TRUE(test::runUntil([&] { return shelf.pendingCopyCount() == 0 && shelf.items.get().empty() && !drawer->copyList().get_visible(); }, 10));
    EXPECT_TRUE(test::runUntil([&] { return shelfFiles().empty(); }, 20)) << "left on the shelf: " << (shelfFiles().empty() ? "" : shelfFiles().front());
    EXPECT_TRUE(test::runPast(0.5));
    EXPECT_TRUE(shelfFiles().empty());
    EXPECT_EQ(drawer->countBadge().get_text(), "0");
    EXPECT_TRUE(test::waitForFrames(drawer->card()));
    EXPECT_TRUE(test::savePicture(window(), picturePath("dropzone-copy-stopped.png")));
    ASSERT_TRUE(input().key("ctrl+shift+u"));
    EXPECT_TRUE(test::runUntil([] { return !BrowserStore::shared().showDropzone.get(); }, 10));
}

}
}
