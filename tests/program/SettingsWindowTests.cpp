// The settings window of the whole program: every part installed as the
// program's entry installs it, the window opened as its command opens it,
// and each of the eleven panes chosen with the pointer.
#include "ContrastCheck.h"
#include "SettingsTestSupport.h"

#include "design/Gallery.h"
#include "extensions/ExtensionsSettings.h"
#include "platform/FileSystem.h"
#include "program/ProgramParts.h"
#include "settings/AgentsSettings.h"
#include "settings/AppearanceSettings.h"
#include "settings/GeneralSettings.h"
#include "settings/ImportSettings.h"
#include "settings/LegalSettings.h"
#include "settings/PasswordSettings.h"
#include "settings/PaneHero.h"
#include "settings/PaneTransition.h"
#include "settings/RemoteSettingsCard.h"
#include "settings/SettingsInstallation.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindow.h"
#include "settings/ShieldSettings.h"
#include "settings/ShortcutsSettings.h"
#include "settings/TVSettings.h"
#include "settings/UpdatesSettings.h"

#include <gtkmm/label.h>
#include <gtkmm/listboxrow.h>

#include <functional>
#include <map>

namespace vantrel {
namespace {

// Clicks through the settings panes and checks that each shows its own view class and title with
// no contrast fault, and that the preferences file reads the same afterwards. The fixture readies
// the toolkit and the program's parts before the test body and closes the window after it. This
// helper flushes the shared defaults to their file before reading it, so a change still held in
// memory counts too; a file that can't be read gives an empty string.
std::string preferencesOnDisk()
{
    Defaults::standard().synchronize();
    return readFile(Defaults::standard().filePath()).value_or("");
}

class WholeProgramSettings : public ::testing::Test {
protected:
    WholeProgramSettings()
    {
        test::ensureToolkit();
        installProgramParts();
    }
    ~WholeProgramSettings() override
    {
        // Runs even when an ASSERT has left the test body early, so the window may not exist yet.
        if (auto* window = SettingsWindow::current())
            window->close();
        test::runFor(0.1);
    }
};

TEST_F(WholeProgramSettings, everyPaneIsItsRealViewAndBrowsingThemWritesNothing)
{
    // Taken before the window opens, so that a write made by the opening itself also shows in the
    // last comparison.
    std::string before = preferencesOnDisk();
    openSettingsWindow();
    auto* window = SettingsWindow::current();
    ASSERT_NE(window, nullptr);
    SettingsView& view = window->view();
    ASSERT_TRUE(test::waitUntilDrawn(view));

    using Check = std::function<bool(Gtk::Widget*)>;
    // The argument is a null pointer that is never followed: it only carries the type, from which
    // Pane is deduced. The check it returns is false for a null body.
    auto is = []<typename Pane>(Pane*) -> Check { return [](Gtk::Widget* body) { return dynamic_cast<Pane*>(body) != nullptr; }; };
    const std::map<SettingsPane, Check> expected {
        { SettingsPane::general, is(static_cast<GeneralSettings*>(nullptr)) },
        { SettingsPane::appearance, is(static_cast<AppearanceSettings*>(nullptr)) },
        { SettingsPane::importer, is(static_cast<ImportSettings*>(nullptr)) },
        { SettingsPane::extensions, is(static_cast<ExtensionsSettings*>(nullptr)) },
        { SettingsPane::shield, is(static_cast<ShieldSettings*>(nullptr)) },
        { SettingsPane::passwords, is(static_cast<PasswordSettings*>(nullptr)) },
        { SettingsPane::ai, is(static_cast<AgentsSettings*>(nullptr)) },
        { SettingsPane::tv, is(static_cast<TVSettings*>(nullptr)) },
        { SettingsPane::updates, is(static_cast<UpdatesSettings*>(nullptr)) },
        { SettingsPane::shortcuts, is(static_cast<ShortcutsSettings*>(nullptr)) },
        { SettingsPane::legal, is(static_cast<LegalSettings*>(nullptr)) },
    };
    // A pane added without an entry here stops the test at this line, before at() below could
    // throw for it.
    ASSERT_EQ(expected.size(), allSettingsPanes.size());

    // From the last pane up, so that the general pane is chosen again last.
    for (auto pane = allSettingsPanes.rbegin(); pane != allSettingsPanes.rend(); ++pane) {
        SCOPED_TRACE(std::string(rawValue(*pane)));
        ASSERT_TRUE(test::input::click(view.rowOf(*pane)));
        ASSERT_TRUE(test::runUntil([&] { return view.currentPane() == *pane; }, 5));
        // The pane has come in: the one before has faded out, the new one
        // stands in place.
        auto transitions = test::descendants<PaneTransition>(view);
        // Also guards front(), which must not be called on an empty list.
        ASSERT_EQ(transitions.size(), 1u);
        PaneTransition* transition = transitions.front();
        // Both conditions are needed: at a progress of 0.996 the wait still goes on while the old
        // body is there, and the checks below would meet two panes at once.
        ASSERT_TRUE(test::runUntil([&] { return transition->progress() >= 0.995 && !transition->leavingBody(); }, 5));
        EXPECT_EQ(std::string(view.hero().titleLabel().get_text()), paneTitle(*pane));
        EXPECT_TRUE(expected.at(*pane)(view.paneBody()));
        EXPECT_EQ(test::contrastFaultLines(*window, paneTitle(*pane)), "");
        if (*pane == SettingsPane::tv) {
            auto* tv = dynamic_cast<TVSettings*>(view.paneBody());
            ASSERT_NE(tv, nullptr);
            // The cast looks at the object behind the reference, so it tells which class of card
            // was really put in the pane.
            EXPECT_NE(dynamic_cast<RemoteSettingsCard*>(&tv->remoteCard()), nullptr);
        }
        if (const char* folder = std::getenv("VANTREL_PICTURES"); folder && *pane == SettingsPane::tv)
            writeWidgetPng(*window, joinPath(folder, "program-settings-tv.png"));
    }
    // Holds because the reversed walk ends on the first entry of the list.
    EXPECT_EQ(view.currentPane(), SettingsPane::general);
    EXPECT_EQ(preferencesOnDisk(), before);
}

}
}
