/*
 * Turns a command name into the code that carries it out. Two tables take part: the built-ins,
 * which each object fills in its constructor and binds to its own browser and settings, and one
 * table of installed handlers shared by the whole process, whose entries are given the browser
 * when they run. A run looks among the built-ins first and turns to the shared table only when the
 * name isn't there. Some built-ins are just a gate: they check that a web page is in front and
 * then pass the same name on to the installed handler. A change to the shared table is announced
 * through a signal.
 */
#include "shell/CommandActions.h"

#include "browser/BrowserStore.h"
#include "platform/Localize.h"
#include "shell/CommandCatalog.h"
#include "shell/ProblemReport.h"
#include "shell/SessionJournal.h"
#include "shell/WindowSlots.h"
#include "storage/SettingsStore.h"

#include <algorithm>

namespace vantrel {

namespace {

// Built on first use, so a handler can be installed from another file's static initialiser without
// depending on initialisation order.
std::map<std::string, CommandActions::Handler>& installedHandlers()
{
    static std::map<std::string, CommandActions::Handler> handlers;
    return handlers;
}

const CommandActions::Handler* installedHandler(const std::string& action)
{
    auto found = installedHandlers().find(action);
    // An entry holding an empty function counts as no handler. The pointer leads into the map and
    // is good only until that entry is erased.
    return found != installedHandlers().end() && found->second ? &found->second : nullptr;
}

}

// Replaces an earlier handler of the same name. The signal follows the change, so a listener that
// asks again sees the new state. Under a built-in's name the handler is stored, but run() reaches
// it only if that built-in goes through runPageCommand().
void CommandActions::setHandler(const std::string& action, Handler handler)
{
    installedHandlers()[action] = std::move(handler);
    handlersChanged().emit();
}

void CommandActions::removeHandler(const std::string& action)
{
    installedHandlers().erase(action);
    // Emitted even when no entry had that name.
    handlersChanged().emit();
}

sigc::signal<void()>& CommandActions::handlersChanged()
{
    static sigc::signal<void()> signal;
    return signal;
}

// The built-ins keep references to both stores and some keep `this`, so the stores must outlive
// this object.
CommandActions::CommandActions(BrowserStore& browser, SettingsStore& settings)
    : m_browser(browser)
    , m_settings(settings)
{
    addBuiltIns();
}

// Wider than hasHandler(): a name the catalog lists for the current settings is available even
// with no handler behind it.
bool CommandActions::isAvailable(const std::string& action) const
{
    if (m_builtIn.contains(action) || installedHandler(action))
        return true;
    auto names = commandActionNames(m_settings);
    return std::find(names.begin(), names.end(), action) != names.end();
}

// Leaves the catalog out. For a page command such as "reader" the built-in gate alone makes this
// true, whether or not a handler is installed.
bool CommandActions::hasHandler(const std::string& action) const
{
    return m_builtIn.contains(action) || installedHandler(action);
}

void CommandActions::run(const std::string& action)
{
    if (auto builtIn = m_builtIn.find(action); builtIn != m_builtIn.end()) {
        builtIn->second();
        return;
    }
    // An unknown name is dropped silently; a listed name without a handler goes on to the warning
    // in runInstalled().
    if (isAvailable(action))
        runInstalled(action);
}

void CommandActions::runInstalled(const std::string& action)
{
    if (const Handler* handler = installedHandler(action)) {
        // A copy: the handler may install or remove handlers itself.
        Handler call = *handler;
        // The table is shared by all objects, so the handler learns here which browser it acts on.
        call(m_browser);
        return;
    }
    // Every part of the program installs its commands at start; a command
    // without its part is a wiring fault, not something to show the user.
    g_warning("No handler is installed for the command \"%s\".", action.c_str());
}

// Needs an active tab with a controller and no internal page; otherwise the user is notified and
// nothing runs. It calls runInstalled() and not run(), which would find the built-in of the same
// name and come back here without end.
void CommandActions::runPageCommand(const std::string& action)
{
    auto tab = m_browser.activeTab();
    if (!tab || tab->internalPage.get() || !tab->controller) {
        m_browser.notifyNoWebPage();
        return;
    }
    runInstalled(action);
}

void CommandActions::addBuiltIns()
{
    auto& browser = m_browser;
    auto& settings = m_settings;
    // The closures below copy this helper because it is a local; a reference to it would dangle
    // once addBuiltIns() returns.
    auto animated = [this](double response, double damping, const std::function<void()>& operation) {
        m_browser.perform(Animation::spring(response, damping), operation);
    };

    // New items.
    m_builtIn["newTab"] = [animated, &browser] { animated(0.32, 0.82, [&browser] { browser.openCommandBar(true); }); };
    m_builtIn["private"] = [&browser] {
        if (browser.privateMode.get())
            browser.exitPrivateMode(BrowserStore::Animated::yes);
        else
            browser.enterPrivateMode();
    };
    m_builtIn["newSpace"] = [&browser] { browser.startNewSpace(); };
    m_builtIn["editSpace"] = [&browser] { browser.editSpace(browser.currentWorkspace()); };
    m_builtIn["nextSpace"] = [&browser] { browser.cycleWorkspace(1); };
    m_builtIn["prevSpace"] = [&browser] { browser.cycleWorkspace(-1); };
    // The tab takes its private flag from the current mode and gets its store before it is
    // inserted. Only the insertion is animated; selecting and scheduling the save come after it,
    // when the tab is already handed over.
    m_builtIn["newEmptyTab"] = [animated, &browser] {
        auto tab = BrowserTab::create({ .isPrivate = browser.privateMode.get(), .createdAt = browser.currentTime() });
        tab->store = browser.weakHandle();
        animated(0.42, 0.82, [&browser, tab] { browser.insertTab(nullptr, tab); });
        browser.select(tab);
        browser.scheduleSessionSave();
    };
    m_builtIn["newFolder"] = [&browser] {
        auto folder = browser.openThread(L("Nouveau dossier"), std::nullopt);
        // Without a new thread there is nothing to mark as a folder, and the selection stays as it
        // was.
        if (!folder)
            return;
        folder->isFolder.set(true);
        browser.select(folder);
    };
    m_builtIn["muteTab"] = [&browser] {
        if (auto tab = browser.activeTab())
            tab->setMuted(!tab->isMuted.get());
    };
    m_builtIn["ghostTab"] = [&browser] { browser.openGhostTab(browser.activeTab()); };
    m_builtIn["closeTab"] = [&browser] {
        // With the command bar open, the shortcut closes the bar, not a tab.
        if (browser.commandBar.get()) {
            browser.commandBar.set(std::nullopt);
            return;
        }
        if (auto tab = browser.activeTab())
            browser.closeTab(tab);
    };
    m_builtIn["reopenTab"] = [&browser] { browser.reopenLastClosedTab(); };

    // Edit.
    m_builtIn["find"] = [animated, &browser] { animated(0.3, 0.825, [&browser] { browser.showFind.set(true); }); };

    // Navigation.
    m_builtIn["home"] = [&browser] { browser.goHome(); };
    m_builtIn["copyLink"] = [&browser] { browser.copyLink(); };
    m_builtIn["bookmark"] = [&browser] { browser.bookmarkActivePage(); };
    m_builtIn["closeDuplicates"] = [&browser] { browser.closeDuplicateTabs(); };
    m_builtIn["address"] = [animated, &browser] { animated(0.32, 0.82, [&browser] { browser.openCommandBar(false); }); };
    m_builtIn["reload"] = [&browser] {
        auto tab = browser.activeTab();
        if (tab && tab->controller)
            tab->controller->reload();
    };
    m_builtIn["back"] = [&browser] { browser.goBack(); };
    m_builtIn["forward"] = [&browser] { browser.goForward(); };
    m_builtIn["split"] = [animated, &browser] { animated(0.45, 0.84, [&browser] { browser.toggleSplit(); }); };
    m_builtIn["routeSplit"] = [&browser] { browser.routeLinksToSecondary.set(!browser.routeLinksToSecondary.get()); };
    m_builtIn["zoomIn"] = [&browser] { browser.zoomActiveTab(0.1); };
    m_builtIn["zoomOut"] = [&browser] { browser.zoomActiveTab(-0.1); };
    m_builtIn["zoomReset"] = [&browser] { browser.resetZoom(); };

    // Library.
    auto library = [animated, &browser](std::optional<LibrarySection> section) {
        // The section is copied into the inner closure; an empty one asks for the library without
        // naming a section.
        animated(0.45, 0.84, [&browser, section] { browser.toggleLibrary(section); });
    };
    m_builtIn["library"] = [library] { library(std::nullopt); };
    m_builtIn["notebook"] = [library] { library(LibrarySection::notebook); };
    m_builtIn["logbook"] = [library] { library(LibrarySection::logbook); };
    m_builtIn["history"] = [library] { library(LibrarySection::history); };
    m_builtIn["bookmarks"] = [library] { library(LibrarySection::bookmarks); };
    m_builtIn["dropzone"] = [animated, &browser] { animated(0.5, 1.0, [&browser] { browser.showDropzone.set(!browser.showDropzone.get()); }); };

    // Tools.
    m_builtIn["boost"] = [&browser] { browser.openBoost(); };
    // Running "shot" goes from run() to this gate, then through runPageCommand("shot") to the
    // handler installed as "shot". Each closure owns its name as a string.
    for (const char* action : { "reader", "mediaPin", "shot", "shotFull" })
        m_builtIn[action] = [this, name = std::string(action)] { runPageCommand(name); };
    m_builtIn["audioFocus"] = [&browser] { browser.toggleAudioFocus(); };
    m_builtIn["thread"] = [&browser, &settings] {
        // The new value is worked out once, so the setting and the toast's wording agree.
        bool on = !settings.threadMode.get();
        settings.threadMode.set(on);
        browser.showToast(Toast {
            .icon = "point.3.connected.trianglepath.dotted",
            .title = on ? L("Mode Fil activé") : L("Mode Fil désactivé"),
            .subtitle = on ? std::optional<std::string>(L("Chaque recherche ouvre un fil : ses pages s'y rangent toutes seules.")) : std::nullopt,
            .tint = "purple",
        });
    };
    m_builtIn["agents"] = [animated, &browser, &settings] {
        // Read on every run, so a change of the setting takes effect without registering the
        // command again.
        if (settings.aiEnabled.get())
            animated(0.45, 0.82, [&browser] { browser.toggleAgents(); });
        else
            browser.notifyAgentsDisabled();
    };
    m_builtIn["layout"] = [animated, &browser, &settings] {
        // Decided before the animation starts. Sidebar goes to top, and any other layout goes to
        // sidebar.
        bool toTop = settings.layout.get() == LayoutMode::sidebar;
        animated(0.45, 0.85, [&settings, toTop] { settings.layout.set(toTop ? LayoutMode::top : LayoutMode::sidebar); });
    };
    m_builtIn["sideSwap"] = [animated, &browser, &settings] { animated(0.5, 0.86, [&settings] { settings.sidebarOnRight.set(!settings.sidebarOnRight.get()); }); };
    m_builtIn["simple"] = [&settings] { settings.simpleMode.set(!settings.simpleMode.get()); };
    m_builtIn["compact"] = [animated, &browser] { animated(0.4, 0.85, [&browser] { browser.toggleSidebar(); }); };

    // Help.
    m_builtIn["reportProblem"] = [] { ProblemReport::reportProblem(); };
    m_builtIn["revealJournal"] = [] { ProblemReport::revealJournal(SessionJournal::shared()); };
    // Only clears the flag; nothing is opened from here.
    m_builtIn["replayIntro"] = [&settings] { settings.hasOnboarded.set(false); };
}

}
