// The whole program started over damaged preferences: the file is moved
// aside, the welcome plays again as for a new person, and once the browser
// window shows, its notice says which file was set aside and where it now
// is, as for the other stores, once.
#include "WholeProgramTest.h"

#include "TestWaits.h"
#include "platform/DamagedFileReports.h"
#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "storage/DataFolders.h"
#include "storage/SettingsStore.h"

#include <gtkmm/label.h>

#include <filesystem>

namespace vantrel {
namespace {

class DamagedPreferences : public WholeProgramTest {
protected:
    static void SetUpTestSuite()
    {
        // There before anything of the program reads them, and not set
        // onboarded afterwards: the welcome is what a person meets.
        std::string path = Defaults::standardFilePath();
        char* folder = g_path_get_dirname(path.c_str());
        ensureDirectory(folder);
        g_free(folder);
        ASSERT_TRUE(writeAtomically("{\"hasOnboardedV3\": true, \"termsAcceptedV1\": tr", path));
        installProgramParts();
        application() = QuilmApp::create();
        ASSERT_TRUE(application()->register_application());
    }

    size_t noticesAboutPreferences()
    {
        size_t count = 0;
        for (const auto& notice : browser().notices.get())
            count += notice.toast.subtitle && notice.toast.subtitle->find("« preferences.json »") != std::string::npos;
        return count;
    }

    static std::vector<std::string> setAside()
    {
        std::string path = Defaults::standardFilePath();
        std::vector<std::string> paths;
        for (const auto& item : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
            if (item.path().filename().string().starts_with("preferences.json.corrupt-"))
                paths.push_back(item.path().string());
        }
        return paths;
    }
};

TEST_F(DamagedPreferences, theNoticeOfTheSetAsideFileWaitsForTheBrowserWindowAfterTheWelcome)
{
    auto aside = setAside();
    ASSERT_EQ(aside.size(), 1u);
    auto& settings = SettingsStore::shared();
    ASSERT_FALSE(settings.hasOnboarded.get()) << "the welcome does not play";

    // Nothing is spent while the welcome plays: a toast would be gone
    // before the window shows.
    ASSERT_TRUE(test::runPast(2));
    EXPECT_EQ(noticesAboutPreferences(), 0u);
    // Until it is shown the notice is kept on disk too, so a person who
    // quits during the welcome hears of it at the next start.
    std::string kept = joinPath(applicationFolder(), DamagedFileReports::keptFileName);
    auto keptNotices = readFile(kept);
    ASSERT_TRUE(keptNotices) << "the notice lives in memory only";
    EXPECT_NE(keptNotices->find(aside[0]), std::string::npos) << *keptNotices;
    EXPECT_EQ(test::fileMode(kept), 0600);

    // The welcome and the terms end, as their last steps end them.
    settings.hasOnboarded.set(true);
    settings.termsAccepted.set(true);
    std::string text = "« preferences.json » était illisible : Vantrel l'a déplacé dans « " + aside[0] + " » et repart sans son contenu.";
    Gtk::Widget* shown = nullptr;
    ASSERT_TRUE(test::runUntil([&] {
        shown = findShown([&](Gtk::Widget& widget) {
            auto* label = dynamic_cast<Gtk::Label*>(&widget);
            return label && std::string(label->get_text()) == text;
        });
        return shown != nullptr;
    }, 20)) << "the browser window never told of the damaged preferences";
    if (auto* notice = shown->get_parent())
        expectReadable(*notice, "preferences.json");
    ASSERT_TRUE(test::runPast(1));
    EXPECT_EQ(noticesAboutPreferences(), 1u);
    // Told, it is no longer kept for a later start.
    EXPECT_FALSE(std::filesystem::exists(kept));
}

}
}
