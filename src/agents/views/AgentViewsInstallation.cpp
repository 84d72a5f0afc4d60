/*
 * Connects one agent engine to the rest of the program by filling program-wide slots and handlers
 * with small functions that hold the engine's address. The window slots build a fresh panel or top
 * bar button per call, while the command, footer and quick-action handlers pass the store they
 * receive on to the engine. State flows back through the engine's change signals, which update the
 * mascot and are relayed to the organise button. A later installation assigns the same slots
 * again, so the last engine given is the one they serve.
 */
#include "agents/views/AgentViewsInstallation.h"

#include "agents/AgentEngine.h"
#include "agents/AgentHooks.h"
#include "ai/OllamaInstaller.h"
#include "platform/SpeechInput.h"
#include "agents/views/AgentMascotView.h"
#include "agents/views/AgentPanelView.h"
#include "browser/BrowserStore.h"
#include "browser/QuickActions.h"
#include "design/Accessibility.h"
#include "design/PressableStyle.h"
#include "design/Stylesheets.h"
#include "platform/Localize.h"
#include "shell/CommandActions.h"
#include "shell/WindowSlots.h"
#include "sidebar/FooterItem.h"
#include "sidebar/OrganizeButton.h"
#include "storage/SettingsStore.h"
#include "web/HiddenBrowser.h"

namespace vantrel {

namespace {

// The top bar's face of the agents: the engine's active agent, doing what
// it does.
class TopBarMascot : public AgentMascotView {
public:
    // The base gets the engine's current values because the signals connected below report only
    // later changes.
    explicit TopBarMascot(AgentEngine& engine)
        : AgentMascotView(engine.activeAgent.get(), engine.activity.get(), 20)
        , m_engine(engine)
    {
        setAccessibleName(*this, L("Narvés"));
        m_connections += engine.activeAgent.changed().connect([this] { setKind(m_engine.activeAgent.get()); });
        m_connections += engine.activity.changed().connect([this] { setActivity(m_engine.activity.get()); });
    }

private:
    AgentEngine& m_engine;
    // The connected functions capture this mascot, so these connections must not outlive it.
    Connections m_connections;
};

}

Toast modelReadyToast(const std::string& model)
{
    // The translated part follows the model name directly and brings its own leading space: "abc"
    // gives "abc tourne sur votre ordinateur".
    return Toast { .icon = "sparkles", .title = L("Narvés prêts"), .subtitle = model + L(" tourne sur votre ordinateur"), .tint = "purple", .style = Toast::Style::zelth };
}

bool installAgentsStylesheet()
{
    return installAreaStylesheet("agents.css");
}

void installAgentViews()
{
    installAgentViews(AgentEngine::shared());
}

void installAgentViews(AgentEngine& engine)
{
    // The functions below keep this pointer, so the engine must outlive every slot, handler and
    // widget made here.
    AgentEngine* shared = &engine;
    AgentHooks::speak = [](const std::string& text) { speak(text); };
    OllamaInstaller::modelReady = [](const std::string& model) {
        BrowserStore::shared().showToast(modelReadyToast(model));
    };
    WindowSlots::agentPanel = [shared](BrowserStore& store, SettingsStore& settings) -> Gtk::Widget* {
        // The result is ignored: the panel is made whether or not the stylesheet was installed.
        installAgentsStylesheet();
        return Gtk::make_managed<AgentPanelView>(*shared, store, settings);
    };
    // The top bar's agents button: the active agent at 20 points; it opens
    // the panel, or says the agents are off when they were turned off since.
    WindowSlots::topBarAgentsButton = [shared](BrowserStore& store, SettingsStore& settings) -> Gtk::Widget* {
        auto* mascot = Gtk::make_managed<TopBarMascot>(*shared);
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->add_css_class("vn-sidebar-plain");
        button->set_child(*mascot);
        setAccessibleName(*button, L("Narvés"));
        PressableStyle::apply(*button);
        // The setting is read at each click, so a change applies to a button already on screen.
        // Store and settings are held by reference and must outlive the button.
        button->signal_clicked().connect([&store, &settings] {
            if (settings.aiEnabled.get())
                store.perform(Animation::spring(0.45, 0.82), [&store] { store.toggleAgents(); });
            else
                store.notifyAgentsDisabled();
        });
        return button;
    };
    auto summarize = [shared](BrowserStore& store) { shared->runQuickAction(QuickAction::summary, store); };
    CommandActions::setHandler("summarize", summarize);
    FooterHooks::summarize = summarize;
    CommandActions::setHandler("organize", [shared](BrowserStore& store) { shared->organizeTabs(store); });
    OrganizeButton::organizeTabs = [shared](BrowserStore& store) { shared->organizeTabs(store); };
    OrganizeButton::isOrganizing = [shared] { return shared->isOrganizing.get(); };
    // Kept across calls so that a second installation drops the previous engine's connection;
    // otherwise one change could be announced twice, or come from an engine no longer served.
    static sigc::connection organizing;
    organizing.disconnect();
    organizing = engine.isOrganizing.changed().connect([] { OrganizeButton::organizingChanged().emit(); });
    QuickActions::run = [shared](QuickAction action, BrowserStore& store) { shared->runQuickAction(action, store); };
    // Web research and the reading of sleeping sub-tabs run in a web view
    // of their own, made when first needed.
    if (!engine.hiddenBrowser())
        engine.setHiddenBrowser(std::make_shared<ResearchBrowserOver<HiddenBrowser>>(std::make_shared<HiddenBrowser>()));
    AgentHooks::threadSynthesis = [shared](const std::shared_ptr<BrowserTab>& thread, BrowserStore& store) { shared->startThreadSynthesis(thread, store); };
}

}
