// The whole program started over a profile whose store files are damaged,
// as a crash or a full disk leaves them: each file is moved aside, the
// program starts from the fallbacks, and the person reads in the window
// which file was set aside and where it now is, once.
#include "WholeProgramTest.h"

#include "platform/FileSystem.h"
#include "storage/DataFolders.h"

#include <gtkmm/label.h>

#include <filesystem>

#include <sys/stat.h>

namespace vantrel {
namespace {

const char* const damagedFiles[] = { "bookmarks.json", "favorites-v2.json" };

class DamagedStart : public WholeProgramTest {
protected:
    static void SetUpTestSuite()
    {
        // There before anything of the program reads them: garbage for the
        // bookmarks, a pipe in the favourites' place.
        std::string root = dataRoot();
        ASSERT_TRUE(writeAtomically("\x01\xFE pas du JSON {", joinPath(root, "bookmarks.json")));
        ASSERT_EQ(mkfifo(joinPath(root, "favorites-v2.json").c_str(), 0600), 0);
        WholeProgramTest::SetUpTestSuite();
    }

};

TEST_F(DamagedStart, eachDamagedFileIsMovedAsideAndToldOnceInTheWindow)
{
    for (const std::string name : damagedFiles) {
        SCOPED_TRACE(name);
        auto aside = setAside(name);
        ASSERT_EQ(aside.size(), 1u);
        // The notice names the file and where it went, and shows in the
        // window (a toast, or a notice in the sidebar while it is shown).
        std::string text = "« " + name + " » était illisible : Vantrel l'a déplacé dans « " + aside[0] + " » et repart sans son contenu.";
        Gtk::Widget* shownNotice = nullptr;
        ASSERT_TRUE(test::runUntil([&] {
            shownNotice = findShown([&](Gtk::Widget& widget) {
                auto* label = dynamic_cast<Gtk::Label*>(&widget);
                return label && std::string(label->get_text()) == text;
            });
            return shownNotice != nullptr;
        }, 10));
        EXPECT_EQ(noticesAbout(name), 1u);
        EXPECT_TRUE(findShown([](Gtk::Widget& widget) {
            auto* label = dynamic_cast<Gtk::Label*>(&widget);
            return label && std::string(label->get_text()) == "Fichier endommagé mis de côté";
        }));
        // Readable where it shows.
        if (auto* notice = shownNotice->get_parent())
            expectReadable(*notice, name);
    }
    // Said once: no second notice comes later.
    test::runFor(1.0);
    for (const std::string name : damagedFiles) {
        EXPECT_EQ(noticesAbout(name), 1u) << name;
        EXPECT_EQ(setAside(name).size(), 1u) << name;
        // Nothing damaged remains in the store's place.
        struct stat info;
        std::string path = joinPath(dataRoot(), name);
        EXPECT_TRUE(lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) << name;
    }
}

}
}
