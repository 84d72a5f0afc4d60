// The extensions' roads of the whole program: the questions an extension's
// call puts to the person (removing another extension, opening one of the
// downloads) answered with the pointer and the keyboard, and the switch
// "Autoriser les scripts utilisateur" of the extensions pane turned on with a
// click, after which the extension's registered script runs on a page; the
// action popup, which lets go of the keyboard once it opens a tab, closes on
// a click outside and, under a real window manager, stays open on a click
// inside and closes once another window is made active; the pane's
// French line for the network rules a blocker leaves out; and a blocker
// added from a folder with the pane's card, through the folder chooser,
// whose row counts its rule lists while they compile (the helpers that
// compile them held), then says its rules in effect, after which a page's
// tracker is blocked and its own image goes through.
#include "WholeProgramTest.h"

#include "extensions/ExtensionBar.h"
#include "extensions/ExtensionPopup.h"
#include "extensions/ExtensionResources.h"
#include "extensions/ExtensionRow.h"
#include "extensions/ExtensionRuntime.h"
#include "extensions/ExtensionStore.h"
#include "extensions/ExtensionsSettings.h"
#include "extensions/QuestionWindow.h"
#include "library/DownloadStore.h"
#include "platform/Date.h"
#include "platform/FileSystem.h"
#include "platform/LocaleText.h"
#include "settings/PaneTransition.h"
#include "settings/SettingsInstallation.h"
#include "settings/SettingsView.h"
#include "web/ProfileWebsiteData.h"
#include "web/QuilmWebView.h"
#include "web/WebTabController.h"

#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/switch.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <set>

#include <signal.h>
#include <unistd.h>

// Last: it brings Xlib, whose macros would change the names of the headers
// above.
#include "RealWindowManager.h"

namespace vantrel {
namespace {

using test::runFor;
using test::runUntil;

// The question window on screen whose question is `text`.
QuestionWindow* questionShown(const std::string& text)
{
    for (auto* window : Gtk::Window::list_toplevels()) {
        auto* question = dynamic_cast<QuestionWindow*>(window);
        if (question && question->get_mapped() && std::string(question->titleLabel().get_text()) == text)
            return question;
    }
    return nullptr;
}

// Saves a picture of the whole screen when the run asks for pictures.
void savePicture(const std::string& name)
{
    const char* folder = std::getenv("VANTREL_PICTURES");
    if (!folder)
        return;
    runFor(0.3);
    std::string command = "import -window root " + joinPath(folder, name + ".png");
    if (std::system(command.c_str()) != 0)
        ADD_FAILURE() << "no picture of " << name;
}

class ExtensionRoadsTest : public WholeProgramTest {
protected:
    ExtensionRuntime& runtime() { return ExtensionRuntime::shared(); }
    ExtensionStore& store() { return ExtensionStore::shared(); }

    // Puts the extension in the program's store and waits until its
    // background ran (`ready` holds there).
    [[nodiscard]] bool add(const InstalledExtension& extension, const std::string& ready = "globalThis.ready === true")
    {
        auto items = store().items.get();
        std::erase_if(items, [&](const InstalledExtension& item) { return item.id == extension.id; });
        items.push_back(extension);
        store().items.set(items);
        bool loaded = false;
        runtime().load(extension, [&] { loaded = true; });
        return runUntil([&] { return loaded; }, 30) && backgroundHolds(extension.id, ready);
    }

    // Takes the extension out of the program again, so that the roads after
    // this one see neither its button nor its line.
    void removeAgain(const std::string& id)
    {
        runtime().unload(id);
        auto items = store().items.get();
        std::erase_if(items, [&](const InstalledExtension& item) { return item.id == id; });
        store().items.set(items);
    }

    [[nodiscard]] bool backgroundHolds(const std::string& id, const std::string& condition)
    {
        return runUntil([&] { return evaluateInView(runtime().backgroundView(id), "String(!!(" + condition + "))") == "true"; }, 30);
    }

    std::string backgroundText(const std::string& id, const std::string& expression)
    {
        return evaluateInView(runtime().backgroundView(id), "String(" + expression + ")").value_or("?");
    }

    bool installed(const std::string& id)
    {
        const auto& items = store().items.get();
        return std::any_of(items.begin(), items.end(), [&](const InstalledExtension& item) { return item.id == id; });
    }

    // A click on the question's button, once it rests.
    [[nodiscard]] bool press(QuestionWindow& question, Gtk::Button& button)
    {
        test::RealInput input(question);
        if (!input.focus()) {
            ADD_FAILURE() << "the question never took the keyboard";
            return false;
        }
        if (!input.waitUntilResting(button)) {
            ADD_FAILURE() << "\"" << button.get_label() << "\" never came to rest";
            return false;
        }
        if (!input.clickCentre(button)) {
            ADD_FAILURE() << "the click on \"" << button.get_label() << "\" never reached it";
            return false;
        }
        return true;
    }

    // A click on the extension's button in `bar` opens its popup at the
    // pointer; the popup once its page is ready.
    ExtensionPopup* openPopupOf(ExtensionBar& bar, const std::string& id) { return openPopupOf(bar, id, input()); }
    ExtensionPopup* openPopupOf(ExtensionBar& bar, const std::string& id, test::RealInput& pointer)
    {
        Gtk::Button* button = bar.button(id);
        if (!button || !pointer.waitUntilResting(*button) || !pointer.clickCentre(*button))
            return nullptr;
        ExtensionPopup* popup = nullptr;
        bool ready = runUntil([&] {
            popup = runtime().popup();
            return popup && popup->popover().get_mapped()
                && evaluateInView(popup->webView(), "String(document.documentElement.getAttribute('data-ready'))") == "oui";
        }, 30);
        return ready ? popup : nullptr;
    }

    static std::string fixture(const std::string& name) { return std::string(VANTREL_PROGRAM_FIXTURES) + "/" + name; }

    // Whether the object `kept` points at is freed within `seconds`.
    [[nodiscard]] static bool freedWithin(GWeakRef& kept, double seconds)
    {
        return runUntil([&] {
            GObject* object = static_cast<GObject*>(g_weak_ref_get(&kept));
            if (object)
                g_object_unref(object);
            return object == nullptr;
        }, seconds);
    }
};

TEST_F(ExtensionRoadsTest, anotherExtensionIsRemovedOnlyWhenThePersonPressesSupprimer)
{
    InstalledExtension asker { "local-gardien", "Gardien", true, fixture("asker-extension") };
    InstalledExtension target { "local-cible", "Cible", true, fixture("target-extension") };
    ASSERT_TRUE(add(asker));
    ASSERT_TRUE(add(target));
    const std::string call = "globalThis.remove(" + nlohmann::json(extensionURLHost(target.id)).dump() + "); 0";

    struct Case {
        const char* name;
        bool remove;
        const char* outcome;
    } cases[] = {
        { "Annuler", false, "User cancelled uninstall" },
        { "Supprimer", true, "supprimée" },
    };
    for (const auto& road : cases) {
        SCOPED_TRACE(road.name);
        evaluateInView(runtime().backgroundView(asker.id), call);
        QuestionWindow* question = nullptr;
        ASSERT_TRUE(runUntil([&] { return (question = questionShown("Supprimer « Cible » ?")) != nullptr; }, 20));
        EXPECT_EQ(std::string(question->get_title()), "Supprimer l'extension");
        EXPECT_TRUE(question->cancelButton().has_focus()) << "the careful answer has the focus";
        EXPECT_EQ(std::string(question->acceptButton().get_label()), "Supprimer");
        if (!road.remove)
            savePicture("extension-uninstall-question");
        ASSERT_TRUE(press(*question, road.remove ? question->acceptButton() : question->cancelButton()));
        ASSERT_TRUE(backgroundHolds(asker.id, "globalThis.outcome !== undefined"));
        EXPECT_EQ(backgroundText(asker.id, "globalThis.outcome"), road.outcome);
        EXPECT_TRUE(runUntil([&] { return !questionShown("Supprimer « Cible » ?"); }, 10));
        EXPECT_EQ(installed(target.id), !road.remove);
    }
    EXPECT_TRUE(runUntil([&] { return !runtime().isLoaded(target.id); }, 20));
    EXPECT_TRUE(installed(asker.id));
}

TEST_F(ExtensionRoadsTest, openingADownloadIsRefusedWithEscape)
{
    test::TemporaryFolder folder;
    std::string path = joinPath(folder.path(), "rapport.txt");
    std::ofstream(path) << "Rapport\n";
    DownloadItem item;
    item.id = Uuid::random();
    item.name = "rapport.txt";
    item.path = path;
    item.source = "127.0.0.1";
    item.date = now();
    item.state = DownloadItem::State::Done;
    item.bytes = 8;
    item.progress = 1;
    item.url = "http://127.0.0.1/rapport.txt";
    DownloadStore::shared().insert(item);
    InstalledExtension opener { "local-ouvreur", "Ouvreur", true, fixture("opener-extension") };
    ASSERT_TRUE(add(opener));

    evaluateInView(runtime().backgroundView(opener.id), "globalThis.openFirst(); 0");
    QuestionWindow* question = nullptr;
    ASSERT_TRUE(runUntil([&] { return (question = questionShown("Ouvrir « rapport.txt » ?")) != nullptr; }, 20));
    EXPECT_EQ(std::string(question->acceptButton().get_label()), "Ouvrir");
    EXPECT_TRUE(question->cancelButton().has_focus());
    savePicture("extension-open-download-question");
    test::RealInput input(*question);
    ASSERT_TRUE(input.focus());
    ASSERT_TRUE(input.key("Escape"));
    ASSERT_TRUE(backgroundHolds(opener.id, "globalThis.outcome !== undefined"));
    EXPECT_EQ(backgroundText(opener.id, "globalThis.outcome"), "The person did not allow opening the file.");
    EXPECT_TRUE(runUntil([&] { return !questionShown("Ouvrir « rapport.txt » ?"); }, 10));
}

TEST_F(ExtensionRoadsTest, thePopupLetsGoOfTheKeyboardOnceItOpensATabAndClosesOnAClickOutside)
{
    InstalledExtension quick { "local-onglet-rapide", "Onglet rapide", true, fixture("tab-opener-popup-extension") };
    ASSERT_TRUE(add(quick));
    const std::string notes = extensionResourceURL(quick.id, "notes.html");
    auto notesTabs = [&] {
        auto tabs = browser().currentTabs();
        return std::count_if(tabs.begin(), tabs.end(), [&](const auto& tab) { return tab->url.get() && tab->url.get()->absoluteString() == notes; });
    };
    backToWindow();
    ExtensionBar* bar = nullptr;
    ASSERT_TRUE(runUntil([&] { return (bar = shown<ExtensionBar>()) && bar->button(quick.id) && bar->button(quick.id)->get_mapped(); }, 20));
    // A click on the extension's button opens its popup at the pointer.
    auto openPopup = [&]() { return openPopupOf(*bar, quick.id); };

    ExtensionPopup* popup = openPopup();
    ASSERT_NE(popup, nullptr);
    savePicture("extension-popup");
    // A click on the popup's button opens the notes in a tab, which takes
    // the focus: the popup goes, and the keyboard is the new page's.
    Gtk::Widget* page = Glib::wrap(GTK_WIDGET(popup->webView()));
    ASSERT_TRUE(input().waitUntilResting(*page));
    ASSERT_TRUE(input().click(*page, page->get_width() / 2.0, 40));
    ASSERT_TRUE(runUntil([&] { return notesTabs() == 1; }, 20));
    EXPECT_TRUE(runUntil([&] { return runtime().popup() == nullptr; }, 20)) << "the popup stayed open";
    auto tab = browser().activeTab();
    ASSERT_TRUE(tab && tab->url.get() && tab->url.get()->absoluteString() == notes);
    auto* controller = dynamic_cast<WebTabController*>(tab->controller.get());
    ASSERT_NE(controller, nullptr);
    Gtk::Widget* notesPage = Glib::wrap(GTK_WIDGET(controller->webView().webView()));
    EXPECT_TRUE(runUntil([&] { return window().get_focus() == notesPage; }, 20)) << "the new page did not get the keyboard";
    backToWindow();
    // A Return reaches neither the popup's button nor the window's close
    // button, which the keyboard would fall to once the popup has gone.
    ASSERT_TRUE(input().key("Return"));
    EXPECT_FALSE(runUntil([&] { return !windowOpen() || notesTabs() > 1; }, 2));
    ASSERT_TRUE(windowOpen()) << "the Return closed the window";
    EXPECT_EQ(notesTabs(), 1) << "the Return reached the popup's button";
    EXPECT_EQ(window().get_focus(), notesPage);

    // A click elsewhere in the window closes the popup.
    backToWindow();
    popup = openPopup();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(input().click(window(), window().get_width() - 80, window().get_height() - 80));
    EXPECT_TRUE(runUntil([&] { return runtime().popup() == nullptr; }, 20)) << "a click outside left the popup open";
    EXPECT_EQ(notesTabs(), 1);
    removeAgain(quick.id);
}

TEST_F(ExtensionRoadsTest, aPopupOpenInAWindowThatClosesGoesWithIt)
{
    InstalledExtension quick { "local-onglet-rapide", "Onglet rapide", true, fixture("tab-opener-popup-extension") };
    ASSERT_TRUE(add(quick));
    BrowserWindow* other = &application()->openWindow();
    other->set_default_size(700, 500);
    other->present();
    ASSERT_TRUE(runUntil([&] { return other->get_mapped(); }, 30));
    test::RealInput pointer(*other);
    ExtensionBar* bar = nullptr;
    ASSERT_TRUE(runUntil([&] {
        bar = dynamic_cast<ExtensionBar*>(findWidget(*other, [](Gtk::Widget& widget) { return widget.get_mapped() && dynamic_cast<ExtensionBar*>(&widget); }));
        return bar && bar->button(quick.id) && bar->button(quick.id)->get_mapped();
    }, 20));
    ExtensionPopup* popup = openPopupOf(*bar, quick.id, pointer);
    ASSERT_NE(popup, nullptr);
    // The window closes as its close button closes it, the popup open: the
    // popup goes first, the window is freed, and the program's own window
    // carries on.
    GWeakRef otherKept;
    g_weak_ref_init(&otherKept, other->gobj());
    other->close();
    EXPECT_TRUE(runUntil([&] { return runtime().popup() == nullptr; }, 10)) << "the popup outlived its window";
    EXPECT_TRUE(freedWithin(otherKept, 10)) << "the closed window is still held";
    g_weak_ref_clear(&otherKept);
    runFor(0.5);
    ExtensionBar* ownBar = dynamic_cast<ExtensionBar*>(findWidget(window(), [](Gtk::Widget& widget) { return widget.get_mapped() && dynamic_cast<ExtensionBar*>(&widget); }));
    ASSERT_NE(ownBar, nullptr);
    popup = openPopupOf(*ownBar, quick.id);
    ASSERT_NE(popup, nullptr) << "no popup opened in the program's own window after";
    popup->dismiss();
    EXPECT_TRUE(runUntil([&] { return runtime().popup() == nullptr; }, 10));
    removeAgain(quick.id);
}

// The popup under a real window manager, which gives the keyboard to
// another window when a taskbar or a pager asks it to, while the popup holds
// the keyboard.
class ExtensionRoadsUnderAWindowManagerTest : public ExtensionRoadsTest {
protected:
    void SetUp() override
    {
        m_manager = std::make_unique<test::RealWindowManager>();
        ASSERT_TRUE(test::RealWindowManager::running()) << "openbox did not take the display";
        ExtensionRoadsTest::SetUp();
        ASSERT_TRUE(runUntil([&] { return test::RealWindowManager::manages(window()); }, 10)) << "the window manager did not take the window";
    }

    void TearDown() override
    {
        ExtensionRoadsTest::TearDown();
        // Gone before the next test, which expects a display without one.
        m_manager.reset();
    }

private:
    std::unique_ptr<test::RealWindowManager> m_manager;
};

TEST_F(ExtensionRoadsUnderAWindowManagerTest, thePopupStaysOpenOnAClickInsideAndClosesWhenAnotherWindowIsMadeActive)
{
    InstalledExtension quick { "local-onglet-rapide", "Onglet rapide", true, fixture("tab-opener-popup-extension") };
    ASSERT_TRUE(add(quick));
    // A second browser window, open before the popup: the window manager
    // gives it the keyboard as it shows.
    BrowserWindow* other = &application()->openWindow();
    // Closed however the test ends.
    std::shared_ptr<void> closeOther(nullptr, [other](void*) {
        other->close();
        runFor(0.2);
    });
    other->set_default_size(700, 500);
    other->present();
    ASSERT_TRUE(runUntil([&] { return other->get_mapped() && test::RealWindowManager::manages(*other); }, 30));
    ASSERT_TRUE(test::RealWindowManager::activate(window()));
    ASSERT_TRUE(runUntil([&] { return window().is_active() && !other->is_active(); }, 10)) << "the main window never became active";

    ExtensionBar* bar = nullptr;
    ASSERT_TRUE(runUntil([&] {
        bar = dynamic_cast<ExtensionBar*>(findWidget(window(), [](Gtk::Widget& widget) { return widget.get_mapped() && dynamic_cast<ExtensionBar*>(&widget); }));
        return bar && bar->button(quick.id) && bar->button(quick.id)->get_mapped();
    }, 20));
    ExtensionPopup* popup = openPopupOf(*bar, quick.id);
    ASSERT_NE(popup, nullptr);
    // A click inside the popup, beside its button, leaves it open.
    Gtk::Widget* page = Glib::wrap(GTK_WIDGET(popup->webView()));
    ASSERT_TRUE(input().waitUntilResting(*page));
    ASSERT_TRUE(input().click(*page, page->get_width() - 4, page->get_height() - 4));
    EXPECT_FALSE(runUntil([&] { return runtime().popup() != popup || !popup->popover().get_mapped(); }, 2)) << "a click inside closed the popup";
    ASSERT_EQ(runtime().popup(), popup);
    EXPECT_TRUE(window().is_active());

    // The window manager makes the other window the active one, as a
    // taskbar asks it to: the popup goes, and the keyboard is the other
    // window's.
    ASSERT_TRUE(test::RealWindowManager::activate(*other));
    EXPECT_TRUE(runUntil([&] { return runtime().popup() == nullptr; }, 20)) << "the popup stayed open over a window no longer active";
    EXPECT_TRUE(runUntil([&] { return other->is_active() && !window().is_active(); }, 10)) << "the other window did not get the keyboard";

    // Alt+Tab, which the window manager takes: with no popup open, it goes
    // to the other window.
    auto activateMain = [&] {
        ASSERT_TRUE(test::RealWindowManager::activate(window()));
        ASSERT_TRUE(runUntil([&] { return window().is_active() && !other->is_active(); }, 10));
    };
    activateMain();
    ASSERT_TRUE(input().key("alt+Tab"));
    ASSERT_TRUE(runUntil([&] { return other->is_active() && !window().is_active(); }, 10)) << "Alt+Tab does not switch windows on this display";
    // With the popup open, the popover's grab holds the keyboard: Alt+Tab
    // closes the popup, and the next one reaches the window manager.
    activateMain();
    popup = openPopupOf(*bar, quick.id);
    ASSERT_NE(popup, nullptr);
    page = Glib::wrap(GTK_WIDGET(popup->webView()));
    ASSERT_TRUE(input().waitUntilResting(*page));
    ASSERT_TRUE(input().key("alt+Tab"));
    EXPECT_TRUE(runUntil([&] { return runtime().popup() == nullptr; }, 20)) << "Alt+Tab left the popup open";
    runFor(0.3);
    ASSERT_TRUE(input().key("alt+Tab"));
    EXPECT_TRUE(runUntil([&] { return other->is_active() && !window().is_active(); }, 10)) << "the next Alt+Tab did not reach the other window";
    removeAgain(quick.id);
}

TEST_F(ExtensionRoadsTest, theExtensionsPaneSaysInFrenchWhichRulesABlockerLeavesOut)
{
    InstalledExtension blocker { "local-bloqueur-partiel", "Bloqueur partiel", true, fixture("partial-blocker-extension") };
    ASSERT_TRUE(add(blocker));
    const std::string line = "« Bloqueur partiel » n'applique pas toutes ses règles : 2 règles de blocage non prises en charge et 1 règle mal formée.";
    auto problemOf = [&] {
        auto states = store().rulesStates.get();
        auto found = states.find(blocker.id);
        return found == states.end() ? std::string() : found->second.problem;
    };
    ASSERT_TRUE(runUntil([&] { return problemOf() == line; }, 30)) << problemOf();

    openSettingsWindow();
    auto* settings = SettingsWindow::current();
    ASSERT_NE(settings, nullptr);
    test::RealInput settingsInput(*settings);
    ASSERT_TRUE(settingsInput.focus());
    ASSERT_TRUE(settingsInput.clickCentre(settings->view().rowOf(SettingsPane::extensions)));
    ExtensionsSettings* pane = nullptr;
    ASSERT_TRUE(runUntil([&] { return (pane = dynamic_cast<ExtensionsSettings*>(settings->view().paneBody())) != nullptr; }, 10));
    // The blocker's own row says it, whatever the store-wide line says.
    ExtensionRow* row = nullptr;
    ASSERT_TRUE(runUntil([&] {
        for (auto* candidate : pane->rows()) {
            if (std::string(candidate->nameLabel().get_text()) == blocker.name)
                row = candidate;
        }
        return row && row->rulesProblemLabel().get_mapped() && row->rulesProblemLabel().get_width() > 0;
    }, 10));
    Gtk::Label& said = row->rulesProblemLabel();
    EXPECT_EQ(std::string(said.get_text()), line);
    // Once the pane has come into place, the line reads on its card.
    auto* transition = dynamic_cast<PaneTransition*>(pane->get_parent());
    ASSERT_NE(transition, nullptr);
    ASSERT_TRUE(runUntil([&] { return !transition->leavingBody() && transition->progress() >= 1; }, 10));
    ASSERT_TRUE(test::waitUntilResting(said));
    EXPECT_EQ(test::contrastFaultLines(*pane, "le volet Extensions"), "");
    EXPECT_EQ(test::layoutReport(pane), "");
    savePicture("extension-rules-left-out");
    settings->close();
    removeAgain(blocker.id);
}

// Holds the helper processes that compile rule lists for WebKit, as a
// machine busy elsewhere would: every helper of this process is stopped as
// it appears (checked every few milliseconds, whatever the main loop runs)
// until it is let go, one at a time or all at once.
class RuleListHelperHold {
public:
    RuleListHelperHold()
    {
        m_source = g_timeout_add(5, [](gpointer self) -> gboolean {
            static_cast<RuleListHelperHold*>(self)->stopNewHelpers();
            return G_SOURCE_CONTINUE;
        }, this);
    }
    ~RuleListHelperHold()
    {
        releaseAll();
        g_source_remove(m_source);
    }
    RuleListHelperHold(const RuleListHelperHold&) = delete;
    RuleListHelperHold& operator=(const RuleListHelperHold&) = delete;

    // The helpers stopped and not let go yet.
    size_t held() const { return m_held.size(); }
    // Lets the oldest helper held go on.
    bool releaseOne()
    {
        if (m_held.empty())
            return false;
        pid_t helper = m_held.front();
        m_held.erase(m_held.begin());
        m_released.insert(helper);
        return kill(helper, SIGCONT) == 0;
    }
    // Lets every helper go on and stops no new one.
    void releaseAll()
    {
        m_holding = false;
        while (releaseOne()) {
        }
    }

private:
    // The helpers this process started that are still running.
    static std::vector<pid_t> helpers()
    {
        std::vector<pid_t> found;
        GDir* folder = g_dir_open("/proc", 0, nullptr);
        if (!folder)
            return found;
        while (const char* name = g_dir_read_name(folder)) {
            if (!g_ascii_isdigit(name[0]))
                continue;
            std::string stat;
            std::getline(std::ifstream(std::string("/proc/") + name + "/stat"), stat);
            // "pid (name) state parent …": the name may hold blanks.
            auto open = stat.find('(');
            auto close = stat.rfind(')');
            if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size())
                continue;
            std::string command = stat.substr(open + 1, close - open - 1);
            char state = stat[close + 2];
            pid_t parent = static_cast<pid_t>(std::atoi(stat.c_str() + close + 4));
            if (parent == getpid() && state != 'Z' && command.rfind("vantrel-rule-li", 0) == 0)
                found.push_back(static_cast<pid_t>(std::atoi(name)));
        }
        g_dir_close(folder);
        return found;
    }

    void stopNewHelpers()
    {
        if (!m_holding)
            return;
        for (pid_t helper : helpers()) {
            if (m_released.count(helper) || std::find(m_held.begin(), m_held.end(), helper) != m_held.end())
                continue;
            if (kill(helper, SIGSTOP) == 0)
                m_held.push_back(helper);
        }
    }

    guint m_source { 0 };
    bool m_holding { true };
    std::vector<pid_t> m_held;
    std::set<pid_t> m_released;
};

// A blocker in a folder of the person's own, its rules in two lists, more
// than one WebKit list holds (compiling them takes a visible moment), with
// a tracker rule and two rules WebKit cannot say.
class BlockerFromAFolderTest : public ExtensionRoadsTest {
protected:
    static constexpr int fillerRulesPerSet = 36000;
    static constexpr int unsupportedRules = 2;

    static std::string blockRule(int id, const std::string& filter, const char* type)
    {
        return "{\"id\":" + std::to_string(id) + ",\"priority\":1,\"action\":{\"type\":\"block\"},\"condition\":{\"urlFilter\":\"" + filter
            + "\",\"resourceTypes\":[\"" + type + "\"]}}";
    }

    // Writes the blocker in `folder`; answers the number of rules it applies.
    static int writeBlocker(const std::string& folder)
    {
        ensurePrivateDirectory(folder);
        ensurePrivateDirectory(joinPath(folder, "regles"));
        nlohmann::json manifest = {
            { "manifest_version", 3 }, { "name", "Bloqueur de pistes" }, { "version", "1.0" },
            { "description", "Bloque les pisteurs et les publicités." },
            { "background", { { "service_worker", "background.js" } } },
            { "permissions", nlohmann::json::array({ "declarativeNetRequest" }) },
            { "declarative_net_request", { { "rule_resources", nlohmann::json::array({
                { { "id", "pistes" }, { "enabled", true }, { "path", "regles/pistes.json" } },
                { { "id", "publicites" }, { "enabled", true }, { "path", "regles/publicites.json" } },
            }) } } },
        };
        EXPECT_TRUE(writeAtomically(manifest.dump(), joinPath(folder, "manifest.json")));
        EXPECT_TRUE(writeAtomically("globalThis.ready = true;\n", joinPath(folder, "background.js")));
        int applied = 0;
        int id = 0;
        {
            std::ofstream file(joinPath(folder, "regles/pistes.json"));
            file << "[" << blockRule(++id, "/pisteur/", "image");
            ++applied;
            for (int index = 0; index < fillerRulesPerSet; ++index, ++applied)
                file << ",\n" << blockRule(++id, "||piste" + std::to_string(index) + ".example^", "script");
            // A condition on the answer's headers: no content rule says it.
            for (int index = 0; index < unsupportedRules; ++index)
                file << ",\n{\"id\":" << ++id << ",\"action\":{\"type\":\"block\"},\"condition\":{\"urlFilter\":\"/entete" << index
                     << "/\",\"responseHeaders\":[{\"header\":\"content-type\"}]}}";
            file << "]";
        }
        id = 0;
        {
            std::ofstream file(joinPath(folder, "regles/publicites.json"));
            for (int index = 0; index < fillerRulesPerSet; ++index, ++applied)
                file << (index ? ",\n" : "[") << blockRule(++id, "&emplacement=" + std::to_string(index) + "&", "xmlhttprequest");
            file << "]";
        }
        return applied;
    }

    // From the main window, Ctrl+, then the extensions pane, whose card's
    // button opens the folder chooser; the person types the folder's path in
    // it and confirms with Return, and the question before the extension is
    // added shows.
    void askToAddFromTheCard(const std::string& folder, const std::string& name, SettingsWindow*& settings, ExtensionsSettings*& pane, QuestionWindow*& question)
    {
        // The settings from their shortcut, then the extensions pane.
        backToWindow();
        ASSERT_TRUE(input().key("ctrl+comma"));
        ASSERT_TRUE(runUntil([&] { return (settings = SettingsWindow::current()) && settings->get_mapped(); }, 20));
        test::RealInput settingsInput(*settings);
        ASSERT_TRUE(settingsInput.focus());
        ASSERT_TRUE(settingsInput.waitUntilResting(settings->view().rowOf(SettingsPane::extensions)));
        ASSERT_TRUE(settingsInput.clickCentre(settings->view().rowOf(SettingsPane::extensions)));
        ASSERT_TRUE(runUntil([&] { return (pane = dynamic_cast<ExtensionsSettings*>(settings->view().paneBody())) != nullptr; }, 10));
        auto* transition = dynamic_cast<PaneTransition*>(pane->get_parent());
        ASSERT_NE(transition, nullptr);
        ASSERT_TRUE(runUntil([&] { return !transition->leavingBody() && transition->progress() >= 1; }, 10));

        // The card's button opens the folder chooser; the person types the
        // folder's path in it and confirms with Return.
        ASSERT_TRUE(settingsInput.waitUntilResting(pane->folderButton()));
        ASSERT_TRUE(settingsInput.clickCentre(pane->folderButton()));
        Gtk::Window* chooser = nullptr;
        ASSERT_TRUE(runUntil([&] { return (chooser = folderChooserShown()) != nullptr; }, 20)) << "the button opened no folder chooser";
        EXPECT_EQ(std::string(chooser->get_title()), "Charger un dossier (développeur)…");
        savePicture("extension-folder-chooser");
        {
            test::RealInput chooserInput(*chooser);
            ASSERT_TRUE(chooserInput.focus());
            ASSERT_TRUE(runUntil([&] { return chooser->is_active(); }, 10));
            ASSERT_TRUE(chooserInput.key("ctrl+l"));
            Gtk::Entry* location = nullptr;
            // The keyboard goes to the text inside the path's field.
            ASSERT_TRUE(runUntil([&] {
                for (auto* focus = chooser->get_focus(); focus && !location; focus = focus->get_parent())
                    location = dynamic_cast<Gtk::Entry*>(focus);
                return location != nullptr;
            }, 10)) << "Ctrl+L gave no field for the path";
            ASSERT_TRUE(chooserInput.type(folder));
            ASSERT_TRUE(runUntil([&] { return std::string(location->get_text()).rfind(folder, 0) == 0; }, 10)) << std::string(location->get_text());
            savePicture("extension-folder-chooser-path");
            ASSERT_TRUE(chooserInput.key("Return"));
        }
        // The question before an extension is added.
        ASSERT_TRUE(runUntil([&] { return (question = questionShown("Ajouter « " + name + " » ?")) != nullptr; }, 30))
            << "no question after the folder was chosen; the pane says: " << std::string(pane->errorLabel().get_text());
    }

    // The chooser's dialog the card's button opened, once shown.
    static Gtk::Window* folderChooserShown()
    {
        for (auto* window : Gtk::Window::list_toplevels()) {
            if (window->get_mapped() && GTK_IS_FILE_CHOOSER_DIALOG(window->gobj()))
                return window;
        }
        return nullptr;
    }
};

TEST_F(BlockerFromAFolderTest, aBlockerLoadedFromAFolderWithTheCardSaysItsRulesOnItsRowThenBlocksATracker)
{
    test::TemporaryFolder home;
    const std::string folder = joinPath(home.path(), "bloqueur-pistes");
    const int applied = writeBlocker(folder);
    const std::string id = "local-bloqueur-pistes";

    SettingsWindow* settings = nullptr;
    ExtensionsSettings* pane = nullptr;
    QuestionWindow* question = nullptr;
    askToAddFromTheCard(folder, "Bloqueur de pistes", settings, pane, question);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(std::string(question->acceptButton().get_label()), "Ajouter l'extension");
    // The helpers that compile the rules for WebKit are held from here.
    RuleListHelperHold helpers;
    // Where the rules stood when "Extension ajoutée" came.
    std::optional<std::string> announcedWhile;
    Connections announcing;
    announcing += browser().toasts.changed().connect([&] {
        const auto& toasts = browser().toasts.get();
        bool announced = std::any_of(toasts.begin(), toasts.end(), [](const Toast& toast) { return toast.title == "Extension ajoutée" && toast.subtitle == "Bloqueur de pistes"; });
        if (announced && !announcedWhile) {
            auto states = ExtensionStore::shared().rulesStates.get();
            announcedWhile = states.count(id) ? states[id].progress : std::string();
        }
    });
    ASSERT_TRUE(press(*question, question->acceptButton()));

    // The new row, and every line it shows on the rules until they are in
    // effect: being read, the lists ready one by one, then in effect.
    ExtensionRow* row = nullptr;
    ASSERT_TRUE(runUntil([&] {
        row = nullptr;
        for (auto* candidate : pane->rows()) {
            if (candidate->extension().id == id)
                row = candidate;
        }
        return row != nullptr;
    }, 30)) << "the pane shows no row for the blocker";
    EXPECT_EQ(std::string(row->nameLabel().get_text()), "Bloqueur de pistes");
    EXPECT_EQ(std::string(row->sourceLabel().get_text()), "Dossier local");
    const std::string inEffect = formattedInteger(applied) + " règles de blocage en vigueur";
    // Every line the row showed, in order.
    std::vector<std::string> seen;
    auto lineNow = [&] {
        Gtk::Label& line = row->rulesProgressLabel();
        std::string text = line.get_visible() ? std::string(line.get_text()) : std::string();
        if (seen.empty() || seen.back() != text)
            seen.push_back(text);
        return text;
    };
    auto said = [&] {
        std::string lines;
        for (const auto& line : seen)
            lines += "\n  " + line;
        return lines;
    };
    // The three lists are held as they start compiling, then let go one
    // by one: the row counts them.
    ASSERT_TRUE(runUntil([&] { return lineNow() == "Blocage en préparation : 0 liste prête sur 3" && helpers.held() > 0; }, 120)) << said();
    // The install is over, and said, while the lists compile: the card
    // takes another one.
    ASSERT_TRUE(announcedWhile.has_value()) << "the install was not said before its lists were compiled";
    EXPECT_EQ(announcedWhile->rfind("Blocage en préparation", 0), 0u) << *announcedWhile;
    EXPECT_FALSE(ExtensionStore::shared().busy.get().has_value());
    for (const char* next : { "Blocage en préparation : 1 liste prête sur 3", "Blocage en préparation : 2 listes prêtes sur 3" }) {
        // A helper let go may be another list's (the shield's own): the
        // next is let go until the row counts one more.
        bool counted = false;
        while (!counted && helpers.releaseOne())
            counted = runUntil([&] { return lineNow() == next; }, 20);
        ASSERT_TRUE(counted) << said();
    }
    // Midway, the status line reads on its card, lies clear of the row's
    // other controls and leaves them in place.
    Gtk::Label& line = row->rulesProgressLabel();
    ASSERT_TRUE(test::waitUntilResting(line));
    EXPECT_EQ(test::contrastFaultLines(*row, "la ligne du bloqueur en préparation"), "");
    EXPECT_EQ(test::layoutReport(pane), "");
    if (const char* pictures = std::getenv("VANTREL_PICTURES"))
        test::savePicture(*row, joinPath(pictures, "extension-blocker-row-midway.png"));
    savePicture("extension-blocker-midway");
    EXPECT_EQ(lineNow(), "Blocage en préparation : 2 listes prêtes sur 3") << "the lists held went on";
    // Where the row's controls lie midway: the lines the row adds below
    // its name, once the rules are in effect, move none of them.
    auto placeOf = [&](Gtk::Widget& control) {
        graphene_rect_t bounds {};
        EXPECT_TRUE(gtk_widget_compute_bounds(control.gobj(), GTK_WIDGET(settings->gobj()), &bounds));
        return std::pair<int, int>(static_cast<int>(bounds.origin.x), static_cast<int>(bounds.origin.y));
    };
    Gtk::Widget* controls[] = { &row->enabledSwitch(), row->optionsButton(), &row->removeButton() };
    std::vector<std::pair<int, int>> midwayPlaces;
    for (auto* control : controls) {
        if (control)
            midwayPlaces.push_back(placeOf(*control));
    }
    helpers.releaseAll();
    ASSERT_TRUE(runUntil([&] { return lineNow() == inEffect; }, 120)) << said();
    // The last list's count may show for a moment before the rules are
    // put in effect.
    std::erase(seen, "Blocage en préparation : 3 listes prêtes sur 3");
    EXPECT_EQ(seen, (std::vector<std::string> { "Blocage en préparation : lecture des règles…", "Blocage en préparation : 0 liste prête sur 3",
                        "Blocage en préparation : 1 liste prête sur 3", "Blocage en préparation : 2 listes prêtes sur 3", inEffect }));
    // In orange beside it, the rules left out.
    Gtk::Label& leftOut = row->rulesProblemLabel();
    ASSERT_TRUE(runUntil([&] { return leftOut.get_mapped() && leftOut.get_width() > 0; }, 10));
    EXPECT_EQ(std::string(leftOut.get_text()), "« Bloqueur de pistes » n'applique pas toutes ses règles : 2 règles de blocage non prises en charge.");
    ASSERT_TRUE(test::waitUntilResting(leftOut));
    std::vector<std::pair<int, int>> finalPlaces;
    for (auto* control : controls) {
        if (control)
            finalPlaces.push_back(placeOf(*control));
    }
    EXPECT_EQ(finalPlaces, midwayPlaces) << "the row's controls moved as its lines changed";
    EXPECT_EQ(test::contrastFaultLines(*pane, "le volet Extensions"), "");
    EXPECT_EQ(test::layoutReport(pane), "");
    savePicture("extension-blocker-in-effect");
    // Closed, the window is freed with its panes, though a question was
    // put over it.
    GWeakRef settingsKept;
    g_weak_ref_init(&settingsKept, settings->gobj());
    settings->close();
    EXPECT_TRUE(runUntil([&] { return SettingsWindow::current() == nullptr; }, 10)) << "the closed settings window would be opened again";
    EXPECT_TRUE(runUntil([&] { return !folderChooserShown() && !questionShown("Ajouter « Bloqueur de pistes » ?"); }, 10));
    EXPECT_TRUE(freedWithin(settingsKept, 10)) << "the closed settings window is still held";
    g_weak_ref_clear(&settingsKept);

    // A page on 127.0.0.1: its tracker's image is blocked, its own goes
    // through.
    test::HttpTestServer server;
    server.route("/page.html", test::HttpTestServer::Reply::html(200, R"(<!DOCTYPE html><html><head><title>Page</title></head><body><script>
window.__results = {};
for (const path of ['/pisteur/pixel.svg', '/images/logo.svg']) {
    const image = new Image();
    image.onload = () => { window.__results[path] = 'chargée'; };
    image.onerror = () => { window.__results[path] = 'refusée'; };
    image.src = path;
}
</script></body></html>)"));
    test::HttpTestServer::Reply image;
    image.headers = { { "Content-Type", "image/svg+xml" } };
    image.body = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4" fill="#07c"/></svg>)";
    server.route("/pisteur/pixel.svg", image);
    server.route("/images/logo.svg", image);
    ASSERT_TRUE(openPage(server.url("/page.html")));
    auto tab = browser().activeTab();
    auto* controller = tab ? dynamic_cast<WebTabController*>(tab->controller.get()) : nullptr;
    ASSERT_NE(controller, nullptr);
    nlohmann::json results;
    EXPECT_TRUE(runUntil([&] {
        results = nlohmann::json::parse(evaluateInView(controller->webView().webView(), "JSON.stringify(window.__results)").value_or(""), nullptr, false);
        return results.is_object() && results.size() == 2;
    }, 30)) << results.dump();
    EXPECT_EQ(results, nlohmann::json({ { "/pisteur/pixel.svg", "refusée" }, { "/images/logo.svg", "chargée" } }));
    EXPECT_TRUE(server.requestsTo("/pisteur/pixel.svg").empty()) << "the tracker's request left the program";
    EXPECT_EQ(server.requestsTo("/images/logo.svg").size(), 1u);
    auto items = store().items.get();
    for (const auto& item : items) {
        if (item.id == id)
            store().remove(item);
    }
    EXPECT_TRUE(runUntil([&] { return !runtime().isLoaded(id) && !installed(id); }, 20));
}

// A store blocker as a filter-list project publishes it (AdGuard's Base,
// Tracking Protection, Social Media and Russian rulesets, 251,299 rules,
// which ./test.sh fetches), installed with the card while a news page asks
// four tracker hosts for an image every half second, and its lists held
// from compiling: once the install is said, the rules' compact form decides
// in the web processes, and no tracker host is reached any more.
TEST_F(BlockerFromAFolderTest, aPublishedBlockerInstalledWithTheCardStopsTrackerHostsOnceSaidWhileItsListsCompile)
{
#if defined(__SANITIZE_ADDRESS__)
    // A quarter of a million rules read and translated take minutes under
    // the sanitizers; the sanitized build checks the same readers on the
    // extension tests' rules.
    GTEST_SKIP() << "a published blocker's install, too long for the sanitized build";
#endif
    const std::pair<const char*, const char*> trackers[] = {
        { "www.google-analytics.com", "/collect" },
        { "static.criteo.com", "/criteo.gif" },
        { "script.hotjar.com", "/hotjar.gif" },
        { "b.scorecardresearch.com", "/beacon.gif" },
    };
    test::TemporaryFolder home;
    const std::string folder = joinPath(home.path(), "bloqueur-publie");
    ensurePrivateDirectory(folder);
    nlohmann::json resources = nlohmann::json::array();
    for (int number : { 1, 2, 3, 4 }) {
        std::string name = "ruleset_" + std::to_string(number) + ".json";
        auto rules = readRegularFile(std::string(VANTREL_REAL_RULESETS) + "/ruleset_" + std::to_string(number) + "/" + name, 256u << 20);
        ASSERT_TRUE(rules.has_value()) << "the published rulesets are missing (./test.sh fetches them)";
        ASSERT_TRUE(writeAtomically(*rules, joinPath(folder, name)));
        resources.push_back({ { "id", "ruleset_" + std::to_string(number) }, { "enabled", true }, { "path", name } });
    }
    nlohmann::json manifest = {
        { "manifest_version", 3 }, { "name", "Bloqueur publié" }, { "version", "1.0" },
        { "permissions", { "declarativeNetRequest" } },
        { "declarative_net_request", { { "rule_resources", resources } } },
    };
    ASSERT_TRUE(writeAtomically(manifest.dump(), joinPath(folder, "manifest.json")));

    // The page and its trackers come through the test server acting as the
    // person's proxy, so that the trackers keep their real host names; the
    // program's own shield is off on the page's host.
    test::HttpTestServer server;
    std::string probes;
    for (const auto& [host, path] : trackers)
        probes += std::string(probes.empty() ? "" : ",") + "'http://" + host + path + "'";
    server.route("/nouvelles", test::HttpTestServer::Reply::html(200, R"(<!doctype html><meta charset=utf-8><title>Nouvelles</title><h1>Nouvelles</h1>
<script>
const trackers = [)" + probes + R"(];
let round = 0;
setInterval(() => {
    round += 1;
    for (const address of trackers)
        new Image().src = address + '?round=' + round;
    fetch('/round?' + round).catch(() => {});
}, 500);
</script>)"));
    std::vector<std::chrono::steady_clock::time_point> reached;
    for (const auto& [host, path] : trackers) {
        server.route(path, [&reached](const test::HttpTestServer::Request&) {
            reached.push_back(std::chrono::steady_clock::now());
            return test::HttpTestServer::Reply::text(200, "GIF");
        });
    }
    server.route("/round", test::HttpTestServer::Reply::text(204, ""));
    WebKitNetworkSession* session = profileNetworkSession();
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(server.url().c_str(), nullptr);
    webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
    auto shieldOff = SettingsStore::shared().shieldOffHosts.get();
    SettingsStore::shared().shieldOffHosts.set({ "news.test" });
    // The proxy speaks plain HTTP only.
    bool upgrade = SettingsStore::shared().httpsUpgrade.get();
    SettingsStore::shared().httpsUpgrade.set(false);
    struct Restore {
        WebKitNetworkSession* session;
        std::vector<std::string> shieldOff;
        bool upgrade;
        ~Restore()
        {
            webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
            SettingsStore::shared().shieldOffHosts.set(shieldOff);
            SettingsStore::shared().httpsUpgrade.set(upgrade);
        }
    } restore { session, shieldOff, upgrade };
    auto rounds = [&] { return server.requestsTo("/round").size(); };
    // The news page in a new tab of its own, whatever an earlier road left
    // in front.
    backToWindow();
    auto fresh = BrowserTab::create({ .internalPage = InternalPage::newTab });
    fresh->store = browser().weakHandle();
    browser().perform(std::nullopt, [&] { browser().insertTab(nullptr, fresh); });
    browser().select(fresh);
    ASSERT_TRUE(openPage("http://news.test/nouvelles"));
    ASSERT_TRUE(runUntil([&] { return rounds() >= 2 && !reached.empty(); }, 60)) << "the page's trackers were not reached before the install";

    SettingsWindow* settings = nullptr;
    ExtensionsSettings* pane = nullptr;
    QuestionWindow* question = nullptr;
    askToAddFromTheCard(folder, "Bloqueur publié", settings, pane, question);
    if (HasFatalFailure())
        return;
    // Every compile helper is held from the answer on: WebKit's lists never
    // come in effect during the visit.
    RuleListHelperHold helpers;
    std::optional<std::chrono::steady_clock::time_point> said;
    Connections announcing;
    announcing += browser().toasts.changed().connect([&] {
        const auto& toasts = browser().toasts.get();
        if (!said && std::any_of(toasts.begin(), toasts.end(), [](const Toast& toast) { return toast.title == "Extension ajoutée" && toast.subtitle == "Bloqueur publié"; }))
            said = std::chrono::steady_clock::now();
    });
    ASSERT_TRUE(press(*question, question->acceptButton()));
    ASSERT_TRUE(runUntil([&] { return said.has_value(); }, 120)) << "the install was never said";
    // The page goes on probing while the rules are translated, then while
    // the lists compile (held), ten rounds more: a request already under
    // way as the install was said may still arrive within a round.
    ASSERT_TRUE(runUntil([&] { return helpers.held() > 0; }, 180)) << "no list began to compile";
    size_t roundsHeld = rounds();
    ASSERT_TRUE(runUntil([&] { return rounds() >= roundsHeld + 10; }, 120)) << "the page stopped probing";
    size_t late = std::count_if(reached.begin(), reached.end(), [&](const auto& at) { return at > *said + std::chrono::seconds(1); });
    EXPECT_EQ(late, 0u) << "tracker hosts were reached after the install was said, while its lists compiled";
    auto states = ExtensionStore::shared().rulesStates.get();
    EXPECT_EQ(states["local-bloqueur-publie"].progress.rfind("Blocage en préparation", 0), 0u)
        << "the lists were in effect: the visit proves nothing (" << states["local-bloqueur-publie"].progress << ")";
    settings->close();
    helpers.releaseAll();
    auto items = store().items.get();
    for (const auto& item : items) {
        if (item.id == "local-bloqueur-publie")
            store().remove(item);
    }
    EXPECT_TRUE(runUntil([&] { return !runtime().isLoaded("local-bloqueur-publie") && !installed("local-bloqueur-publie"); }, 60));
}

TEST_F(ExtensionRoadsTest, theUserScriptsSwitchTurnedOnWithAClickLetsTheScriptsRun)
{
    InstalledExtension scripts { "local-scripts", "Scripts perso", true, std::string(VANTREL_RUNTIME_FIXTURES) + "/user-scripts-extension" };
    ASSERT_TRUE(add(scripts, "typeof globalThis.hasApi === 'boolean'"));
    ASSERT_TRUE(backgroundHolds(scripts.id, "globalThis.hasApi === false"));

    openSettingsWindow();
    auto* settings = SettingsWindow::current();
    ASSERT_NE(settings, nullptr);
    test::RealInput settingsInput(*settings);
    ASSERT_TRUE(settingsInput.focus());
    ASSERT_TRUE(settingsInput.clickCentre(settings->view().rowOf(SettingsPane::extensions)));
    ExtensionsSettings* pane = nullptr;
    ASSERT_TRUE(runUntil([&] { return (pane = dynamic_cast<ExtensionsSettings*>(settings->view().paneBody())) != nullptr; }, 10));
    Gtk::Switch* allow = nullptr;
    ASSERT_TRUE(runUntil([&] {
        for (auto* row : pane->rows()) {
            if (row->extension().id == scripts.id)
                allow = row->userScriptsSwitch();
        }
        return allow && allow->get_mapped();
    }, 10));
    EXPECT_FALSE(allow->get_active());
    savePicture("extension-user-scripts-switch");
    ASSERT_TRUE(settingsInput.waitUntilResting(*allow) && settingsInput.clickCentre(*allow));
    ASSERT_TRUE(runUntil([&] { return allow->get_active(); }, 10));
    ASSERT_TRUE(backgroundHolds(scripts.id, "globalThis.registered === true"));
    settings->close();

    test::HttpTestServer server;
    auto reply = test::HttpTestServer::Reply::html(200, "<html><head><title>Page</title></head><body><p>Bonjour</p></body></html>");
    server.route("/page.html", reply);
    ASSERT_TRUE(openPage(server.url("/page.html")));
    auto tab = browser().activeTab();
    auto* controller = tab ? dynamic_cast<WebTabController*>(tab->controller.get()) : nullptr;
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(runUntil([&] {
        return evaluateInView(controller->webView().webView(), "String(document.documentElement.dataset.userScript)") == "sans-api";
    }, 30));
}

}
}
