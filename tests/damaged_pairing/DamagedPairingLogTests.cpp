// The whole program started over a damaged log of the phone remote's wrong
// codes: pairing of new phones stays closed, the TV pane of the settings
// says so in French beside "Rouvrir l'appairage", and the person at the
// computer reopens it with the pointer, the line going from the screen.
// The same start meets links in the profile's folders: folders of the data
// folder linked to a person's own, and the engine's HSTS database linked
// to a file outside.
#include "WholeProgramTest.h"

#include "library/DropzoneStore.h"
#include "platform/FileSystem.h"
#include "settings/RemoteSettingsCard.h"
#include "settings/Row.h"
#include "settings/SettingsView.h"
#include "settings/TVSettings.h"
#include "storage/DataFolders.h"
#include "tv/RemotePairingLog.h"
#include "tv/ZelthRemoteServer.h"

#include <gtkmm/label.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/scrolledwindow.h>

#include <filesystem>
#include <map>

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {
namespace {

// A person's own folder in their home, as one links into the program's
// folders (mode 0755, a file, and a folder named like a run's Dropzone
// folder with a file in it), and everything it holds with each mode.
struct LinkedPersonsFolder {
    std::string path;

    explicit LinkedPersonsFolder(const std::string& name)
        : path(joinPath(g_get_home_dir(), name))
    {
    }

    void make() const
    {
        std::string inner = joinPath(path, "5f0c6a2e-7d41-4c1b-9a3e-2b8d4e6f1a09");
        g_mkdir_with_parents(inner.c_str(), 0755);
        ::chmod(path.c_str(), 0755);
        ::chmod(inner.c_str(), 0755);
        writeAtomically("à moi", joinPath(path, "note.txt"), FileAccess::shared);
        writeAtomically("mon fichier", joinPath(inner, "contrat.pdf"), FileAccess::shared);
    }

    std::map<std::string, std::string> state() const
    {
        std::map<std::string, std::string> found;
        auto describe = [](const std::string& at) {
            struct stat info {};
            if (::lstat(at.c_str(), &info) != 0)
                return std::string("absent");
            return std::to_string(info.st_mode & 07777) + (S_ISDIR(info.st_mode) ? " dossier" : " " + readFile(at).value_or("?"));
        };
        found["."] = describe(path);
        for (const auto& item : std::filesystem::recursive_directory_iterator(path))
            found[item.path().string().substr(path.size())] = describe(item.path().string());
        return found;
    }
};

const LinkedPersonsFolder personsImages { "Images" };
const LinkedPersonsFolder personsDocuments { "Documents" };

// Where the engine keeps its HSTS database, and the file outside a link
// put in its place leads to.
std::string hstsDatabasePath()
{
    return joinPath(joinPath(websiteCacheFolder(), "HSTS"), "hsts-storage.sqlite");
}

std::string outsideHstsFile()
{
    return joinPath(g_get_home_dir(), "hsts-ailleurs.sqlite");
}

// What each person's folder held when it was linked.
std::map<std::string, std::map<std::string, std::string>>& personsFoldersAtStart()
{
    static std::map<std::string, std::map<std::string, std::string>> states;
    return states;
}

class DamagedPairingLog : public WholeProgramTest {
protected:
    static void SetUpTestSuite()
    {
        // There before the remote's server first reads it.
        ASSERT_TRUE(writeAtomically("{\"lockedUntil\": \x01\xFE pas une date", joinPath(dataRoot(), RemotePairingLog::fileName)));
        // The Favicons and Dropzone folders replaced by links to a person's
        // own folders, and the engine's HSTS database by a link to an empty
        // file outside.
        std::string root = dataRoot();
        for (const auto* person : { &personsImages, &personsDocuments }) {
            person->make();
            personsFoldersAtStart()[person->path] = person->state();
        }
        ASSERT_EQ(::symlink(personsImages.path.c_str(), joinPath(root, "Favicons").c_str()), 0);
        ASSERT_EQ(::symlink(personsDocuments.path.c_str(), joinPath(root, "Dropzone").c_str()), 0);
        g_mkdir_with_parents(joinPath(websiteCacheFolder(), "HSTS").c_str(), 0700);
        ASSERT_TRUE(writeAtomically("", outsideHstsFile(), FileAccess::shared));
        ASSERT_EQ(::symlink(outsideHstsFile().c_str(), hstsDatabasePath().c_str()), 0);
        WholeProgramTest::SetUpTestSuite();
    }

    static bool labelShown(Gtk::Widget& root, const std::string& text)
    {
        return findWidget(root, [&](Gtk::Widget& widget) {
            auto* label = dynamic_cast<Gtk::Label*>(&widget);
            return label && label->is_drawable() && std::string(label->get_text()) == text;
        }) != nullptr;
    }

    // Whether `widget` lies whole inside the visible part of `scroller`.
    static bool wholeInView(Gtk::Widget& widget, Gtk::ScrolledWindow& scroller)
    {
        graphene_rect_t box;
        if (!widget.is_drawable() || !gtk_widget_compute_bounds(widget.gobj(), GTK_WIDGET(scroller.gobj()), &box))
            return false;
        return box.origin.y >= 0 && box.origin.y + box.size.height <= scroller.get_height() && box.size.height > 0;
    }
};

TEST_F(DamagedPairingLog, theClosedPairingIsSaidInTheTVPaneAndReopenedWithThePointer)
{
    backToWindow();
    ASSERT_TRUE(input().key("ctrl+comma"));
    SettingsWindow* settings = nullptr;
    ASSERT_TRUE(test::runUntil([&] { return (settings = shown<SettingsWindow>()) != nullptr; }, 20)) << "the settings window never opened";
    SettingsView& view = settings->view();
    test::RealInput pointer(*settings);
    ASSERT_TRUE(pointer.waitUntilResting(view.rowOf(SettingsPane::tv)));
    ASSERT_TRUE(pointer.clickCentre(view.rowOf(SettingsPane::tv)));
    TVSettings* tv = nullptr;
    ASSERT_TRUE(test::runUntil([&] { return view.currentPane() == SettingsPane::tv && (tv = dynamic_cast<TVSettings*>(view.paneBody())) && tv->is_drawable(); }, 10));
    auto* card = dynamic_cast<RemoteSettingsCard*>(&tv->remoteCard());
    ASSERT_NE(card, nullptr);

    // The server read the damaged log as closed until reopened.
    ZelthRemoteServer& server = ZelthRemoteServer::shared();
    ASSERT_TRUE(server.isClosedUntilReopened());
    EXPECT_NE(server.pairingRefusal("10.0.0.7"), std::nullopt);
    // The window told the person once that pairing is closed and how to
    // reopen it, not that a store starts empty.
    auto pairingNotices = [&] {
        std::vector<Toast> found;
        for (const auto& notice : browser().notices.get()) {
            if (notice.toast.subtitle && notice.toast.subtitle->find("« " + std::string(RemotePairingLog::fileName) + " »") != std::string::npos)
                found.push_back(notice.toast);
        }
        return found;
    };
    ASSERT_TRUE(test::runUntil([&] { return !pairingNotices().empty(); }, 10)) << "the closed pairing was never told";
    auto told = pairingNotices();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].title, "Appairage des téléphones fermé");
    EXPECT_NE(told[0].subtitle->find("aucun nouveau téléphone ne peut s'appairer"), std::string::npos) << *told[0].subtitle;
    EXPECT_NE(told[0].subtitle->find("« Rouvrir l'appairage »"), std::string::npos) << *told[0].subtitle;
    ASSERT_NE(card->closedRow(), nullptr);
    Gtk::Button* reopen = card->reopenButton();
    ASSERT_NE(reopen, nullptr);
    EXPECT_EQ(std::string(reopen->get_label()), "Rouvrir l'appairage");

    // The wheel brings the line into view, as a person scrolls to it.
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(card->get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
    ASSERT_NE(scroller, nullptr);
    for (int turn = 0; turn < 40 && !wholeInView(*card->closedRow(), *scroller); ++turn)
        ASSERT_TRUE(pointer.click(*scroller, scroller->get_width() / 2.0, scroller->get_height() / 2.0, 5));
    ASSERT_TRUE(test::runUntil([&] { return wholeInView(*card->closedRow(), *scroller); }, 5)) << "the closed pairing never came into view";
    ASSERT_TRUE(pointer.waitUntilResting(*reopen));

    // Said in French, readable on the card, nothing over anything, nothing
    // moving under the pointer.
    EXPECT_TRUE(labelShown(*card, "Appairage fermé"));
    ASSERT_NE(card->closedRow()->detailLabel(), nullptr);
    EXPECT_TRUE(card->closedRow()->detailLabel()->is_drawable());
    EXPECT_NE(std::string(card->closedRow()->detailLabel()->get_text()).find("aucun nouveau téléphone ne peut s'appairer"), std::string::npos);
    EXPECT_TRUE(test::savePicture(*settings, test::picturePath("remote-pairing-closed.png")));
    EXPECT_EQ(test::contrastFaultLines(*card, "appairage fermé"), "");
    EXPECT_EQ(test::joinedFaults(test::layoutFaults(*settings)), "");
    EXPECT_EQ(test::joinedFaults(test::overlapFaults(test::drawnTexts(*card), *card)), "");
    EXPECT_EQ(test::joinedFaults(test::hoverFaults(*card)), "");

    ASSERT_TRUE(pointer.clickCentre(*reopen));
    ASSERT_TRUE(test::runUntil([&] { return card->closedRow() == nullptr && !labelShown(*card, "Appairage fermé"); }, 5))
        << "the pairing still shows closed";
    EXPECT_FALSE(server.isClosedUntilReopened());
    EXPECT_EQ(server.pairingRefusal("10.0.0.7"), std::nullopt);
    ASSERT_TRUE(test::waitForFrames(*card));
    EXPECT_TRUE(test::savePicture(*settings, test::picturePath("remote-pairing-reopened.png")));
    EXPECT_EQ(test::contrastFaultLines(*card, "appairage rouvert"), "");
    EXPECT_EQ(test::joinedFaults(test::layoutFaults(*settings)), "");
    settings->close();
}

// Folders of the data folder replaced by links to a person's own folders:
// each link is moved aside once, said once as a link, and the person's
// folders keep their mode, their files and their folders, however the
// program uses its Favicons and Dropzone folders.
TEST_F(DamagedPairingLog, foldersFoundAsLinksAreMovedAsideAndThePersonsFoldersKeptAsTheyWere)
{
    // The program's uses of the two folders: where icons go, and the shelf
    // that cleans the folders of ended runs.
    std::string favicons = faviconsFolder();
    DropzoneStore::shared();
    for (const auto& [name, person] : { std::pair { "Favicons", &personsImages }, std::pair { "Dropzone", &personsDocuments } }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(person->state(), personsFoldersAtStart()[person->path]) << "the person's folder was changed";
        std::string path = joinPath(dataRoot(), name);
        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        auto aside = setAside(name);
        ASSERT_EQ(aside.size(), 1u);
        char target[4096] {};
        ASSERT_GT(::readlink(aside[0].c_str(), target, sizeof(target) - 1), 0);
        EXPECT_EQ(std::string(target), person->path);
        std::string said = "« " + std::string(name) + " » était un lien symbolique : Vantrel ne l'a pas suivi, l'a déplacé dans « " + aside[0]
            + " » et repart sans son contenu, sans rien changer à ce qu'il désignait.";
        ASSERT_TRUE(test::runUntil([&] {
            for (const auto& notice : browser().notices.get()) {
                if (notice.toast.subtitle == said)
                    return true;
            }
            return false;
        }, 10)) << "never said: " << said;
    }
    EXPECT_EQ(favicons, joinPath(dataRoot(), "Favicons"));
    test::runFor(0.5);
    EXPECT_EQ(noticesAbout("Favicons"), 1u);
    EXPECT_EQ(noticesAbout("Dropzone"), 1u);
}

// The engine's HSTS database replaced by a link to a file outside: the
// link is moved aside before the engine opens it, and the engine's
// database is made in the program's folder while the file outside stays
// empty.
TEST_F(DamagedPairingLog, theEnginesHstsDatabaseIsNeverWrittenThroughALink)
{
    test::HttpTestServer server;
    server.route("/page.html", test::HttpTestServer::Reply::html(200, "<!DOCTYPE html><title>Page</title><p>Bonjour"));
    ASSERT_TRUE(openPage(server.url("/page.html")));
    std::string path = hstsDatabasePath();
    ASSERT_TRUE(test::runUntil([&] {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
    }, 30)) << "the engine never made its HSTS database in its own folder";
    struct stat outside {};
    ASSERT_EQ(::stat(outsideHstsFile().c_str(), &outside), 0);
    EXPECT_EQ(outside.st_size, 0) << "written through the link";
    EXPECT_EQ(setAside("hsts-storage.sqlite", joinPath(websiteCacheFolder(), "HSTS")).size(), 1u);
}

}
}
