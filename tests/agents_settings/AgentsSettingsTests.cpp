// The "Narvés" pane in a real window, driven with real pointer and key
// events, against a server on 127.0.0.1 speaking the Ollama protocol.
#include "OllamaTestServer.h"
#include "RealInput.h"
#include "SettingsTestSupport.h"

#include "ContrastCheck.h"
#include "CriticalWatch.h"
#include "TestWaits.h"

#include "agents/views/AgentMascotView.h"
#include "agents/views/OllamaSetupCard.h"
#include "design/ColorScheme.h"
#include "settings/AgentsSettings.h"
#include "settings/Row.h"
#include "settings/SettingsCard.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/popover.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stringobject.h>

#include <stdexcept>

namespace vantrel {
namespace {

using Names = std::vector<std::string>;

// Each test shows the real pane in a window, acts on it with the pointer or the keyboard, and
// reads the result from the widgets, the shared settings, the installer's phase or the requests
// the server recorded. The server, or its absence, is usually arranged before `show`, which
// returns once the first probe is over. Input and answers arrive through the event loop, so most
// checks wait for a condition with a limit. The window owns the pane: once `shown` is reset,
// `pane` and the rows taken from it no longer exist.
class AgentsSettingsTest : public ::testing::Test {
protected:
    // The toolkit must be up before a widget is made; the fixture makes none before `show` is
    // called.
    AgentsSettingsTest() { test::ensureToolkit(); }

    // The window goes first, and the loop turns once more while the settings and the installer
    // still exist, so that work left over from closing does not run after they are gone.
    ~AgentsSettingsTest() override
    {
        shown.reset();
        test::runFor(0.05);
    }

    // Shows the pane and waits for its first probe.
    AgentsSettings& show(int height = 860)
    {
        // The pane is handed the fixture's installer, so a test can set or read the very phase the
        // setup card shows. A managed widget belongs to its parent, so `pane` is a plain pointer
        // that owns nothing.
        pane = Gtk::make_managed<AgentsSettings>(world.context, AgentsSettings::Options { .installer = &installer.installer });
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_child(*pane);
        scroller->set_vexpand(true);
        shown = std::make_unique<test::ShownWidget>(*scroller, 680, height);
        // `EXPECT` and not `ASSERT`, because GoogleTest's fatal checks return without a value and
        // this function must return a reference.
        EXPECT_TRUE(test::waitUntilDrawn(*pane));
        // Once no probe is running, tests can read `running`, the menu and the buttons without a
        // wait of their own.
        EXPECT_TRUE(test::runUntil([&] { return !pane->state().isProbing(); }, 15));
        return *pane;
    }

    // Picks `label` in the pane's engine menu with the pointer.
    static void chooseEngine(AgentsSettings& agents, const char* label)
    {
        // A fatal check here leaves just this helper. Callers wrap it in `ASSERT_NO_FATAL_FAILURE`
        // so that the test stops as well.
        ASSERT_TRUE(test::input::click(reveal(agents.engineMenu())));
        Gtk::Widget* option = nullptr;
        ASSERT_TRUE(test::runUntil([&] {
            for (auto* popover : test::descendants<Gtk::Popover>(agents.engineMenu())) {
                // The popover and its labels can exist before they are on screen. Both must be
                // mapped, or the click would have no place to land; the assignment keeps the label
                // found for that click.
                if (popover->get_mapped() && (option = test::findLabel(*popover, label)) && option->get_mapped())
                    return true;
            }
            return false;
        }, 5));
        ASSERT_TRUE(test::input::click(*option));
    }

    // Scrolls the pane so that `widget` is in view.
    static Gtk::Widget& reveal(Gtk::Widget& widget)
    {
        auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(widget.get_ancestor(Gtk::ScrolledWindow::get_type()));
        // Outside a scroller there is nothing to move, and the widget is returned as it is.
        if (!scroller)
            return widget;
        graphene_rect_t bounds;
        if (gtk_widget_compute_bounds(widget.gobj(), scroller->get_child()->gobj(), &bounds)) {
            auto adjustment = scroller->get_vadjustment();
            // Forty pixels are left above the widget: a top at 300 scrolls to 260, and one at 25
            // would give -15, which is raised to 0.
            adjustment->set_value(std::max(0.0, static_cast<double>(bounds.origin.y) - 40));
        }
        // The new position counts once a frame is drawn; a click sent before that could land where
        // the widget used to be.
        EXPECT_TRUE(test::waitForFrames(widget)) << "the scrolled pane never drew";
        return widget;
    }

    // Needs a shown pane. An unknown id throws, so a misspelt one ends the test with its name
    // instead of passing on a null row. The reference is good while the pane lives.
    AgentsSettings::ModelRow& row(const std::string& id)
    {
        for (auto& model : pane->modelRows()) {
            if (model.id == id)
                return model;
        }
        throw std::out_of_range(id);
    }

    // The titles follow the order of the suggested models, so a test can compare all the rows at
    // once.
    Names buttonTitles()
    {
        Names titles;
        for (auto& model : pane->modelRows())
            titles.push_back(model.button->get_label());
        return titles;
    }

    // Whether every "Télécharger" of the pane is disabled.
    bool everyDownloadDisabled()
    {
        for (auto& model : pane->modelRows()) {
            // Rows that offer "Utiliser" are passed over, since they start no download. The free
            // name's button counts too, so one that can be pressed makes the answer false even
            // when the rows are all disabled.
            if (model.button->get_label() == "Télécharger" && model.button->is_sensitive())
                return false;
        }
        return !pane->customDownload().is_sensitive();
    }

    // An empty text stands for a menu with nothing selected or an item that is not a string.
    static std::string chosen(Gtk::DropDown& menu)
    {
        auto item = std::dynamic_pointer_cast<Gtk::StringObject>(menu.get_selected_item());
        return item ? std::string(item->get_string()) : std::string();
    }

    test::SettingsWorld world;
    test::TestInstaller installer { world.settings, world.folder.path() };
    AgentsSettings* pane = nullptr;
    // Last of the members, so it is destroyed before the installer and the settings its pane
    // refers to.
    std::unique_ptr<test::ShownWidget> shown;
};

// The switch is clicked off and on again, and the second half checks that each hidden part comes
// back: the cards, the speaking row, and the third mascot's full opacity.
TEST_F(AgentsSettingsTest, aRealClickOnTheTeamsSwitchLeavesOnlyTheBannerAndActivation)
{
    test::OllamaTestServer::pointAtNothing();
    AgentsSettings& agents = show();
    EXPECT_EQ(std::string(agents.activationCard().titleLabel().get_text()), SettingsCard::headingText("Activation"));
    EXPECT_EQ(std::string(agents.engineCard().titleLabel().get_text()), SettingsCard::headingText("Moteur"));
    EXPECT_EQ(std::string(agents.behaviourCard().titleLabel().get_text()), SettingsCard::headingText("Comportement"));
    EXPECT_TRUE(agents.speakRow().get_visible());
    EXPECT_FALSE(agents.hideRow().get_visible());
    ASSERT_EQ(agents.mascots().size(), 3u);
    // While the team is on, the first mascot shows the finished activity; switched off, all three
    // must fall back to idle.
    EXPECT_EQ(agents.mascots()[0]->activity(), AgentActivity::done);
    for (const char* name : { "Ivra", "Murel", "Kavel", "Capitaine · comprend, répond, coordonne" })
        EXPECT_NE(test::findLabel(agents.banner(), name), nullptr) << name;
    EXPECT_TRUE(test::hasAccessibleName(agents.enabledSwitch(), "Activer les Narvés"));

    ASSERT_TRUE(test::input::click(agents.enabledSwitch()));
    // The click reaches the setting through the loop. The visibility checks come after this wait
    // and have none of their own, so the pane must follow the setting at once.
    ASSERT_TRUE(test::runUntil([&] { return !world.settings.aiEnabled.get(); }, 5));
    EXPECT_FALSE(agents.engineCard().get_visible());
    EXPECT_FALSE(agents.behaviourCard().get_visible());
    EXPECT_FALSE(agents.speakRow().get_visible());
    EXPECT_TRUE(agents.hideRow().get_visible());
    EXPECT_TRUE(agents.banner().get_visible());
    for (auto* mascot : agents.mascots()) {
        EXPECT_EQ(mascot->activity(), AgentActivity::idle);
        // A tolerance, because opacity need not come back from the toolkit as exactly the number
        // that was set.
        EXPECT_NEAR(mascot->get_opacity(), 0.35, 0.01);
    }
    // The choice must also reach the preferences file, which is searched for the compact form with
    // no space after the colon.
    EXPECT_NE(world.preferencesFile().find("\"aiEnabled\":false"), std::string::npos);

    ASSERT_TRUE(test::input::click(agents.enabledSwitch()));
    ASSERT_TRUE(test::runUntil([&] { return world.settings.aiEnabled.get(); }, 5));
    EXPECT_TRUE(agents.engineCard().get_visible());
    EXPECT_TRUE(agents.behaviourCard().get_visible());
    EXPECT_TRUE(agents.speakRow().get_visible());
    EXPECT_FALSE(agents.hideRow().get_visible());
    EXPECT_NEAR(agents.mascots()[2]->get_opacity(), 1.0, 0.01);
}

TEST_F(AgentsSettingsTest, theOnDeviceEngineSaysWhyItCannotAnswerAndOllamaShowsItsLines)
{
    test::OllamaTestServer::pointAtNothing();
    // Set before the pane is shown, so the pane opens on this engine and the first checks see its
    // starting look, not the result of a change.
    world.settings.aiBackend.set(AIBackendKind::apple);
    AgentsSettings& agents = show();
    EXPECT_EQ(chosen(agents.engineMenu()), "Modèle intégré (sur l'appareil)");
    EXPECT_EQ(agents.engineMenu().get_model()->get_n_items(), 2u);
    EXPECT_TRUE(agents.onDeviceLines().get_visible());
    EXPECT_EQ(std::string(agents.onDeviceStatusLabel().get_text()), "Indisponible : cet ordinateur n'a pas de modèle de langage intégré.");
    // Asserted because the label is used through this pointer in the next line and again after the
    // switch.
    ASSERT_NE(agents.engineRow().detailLabel(), nullptr);
    EXPECT_TRUE(agents.engineRow().detailLabel()->get_visible());
    EXPECT_FALSE(agents.ollamaLines().get_visible());
    EXPECT_FALSE(agents.ollamaWarning().get_visible());
    EXPECT_TRUE(test::hasAccessibleName(agents.engineMenu(), "Moteur"));

    // Choosing Ollama with the pointer.
    ASSERT_NO_FATAL_FAILURE(chooseEngine(agents, "Ollama (modèles puissants locaux)"));
    // The remaining checks depend on this setting, so a click that missed the option stops the
    // test here.
    ASSERT_TRUE(test::runUntil([&] { return world.settings.aiBackend.get() == AIBackendKind::ollama; }, 5));
    EXPECT_FALSE(agents.onDeviceLines().get_visible());
    EXPECT_FALSE(agents.engineRow().detailLabel()->get_visible());
    EXPECT_TRUE(agents.ollamaLines().get_visible());
    EXPECT_TRUE(agents.ollamaWarning().get_visible());
    // The setup card leaves the warning to the pane: it shows once.
    EXPECT_EQ(agents.setupCard().warning(), nullptr);
    // Counted over the whole pane, so a second warning inside any card would be found.
    EXPECT_EQ(test::descendants<OllamaWarning>(agents).size(), 1u);
    EXPECT_TRUE(test::hasAccessibleName(agents.customField(), "Autre modèle (ex. deepseek-r1:14b)"));
    EXPECT_TRUE(test::hasAccessibleName(agents.modelMenu(), "Modèle utilisé"));
}

TEST_F(AgentsSettingsTest, anOllamaStartedAfterThePaneIsFoundOnTheEngineSwitchAndOnReessayer)
{
    test::OllamaTestServer::pointAtNothing();
    world.settings.aiBackend.set(AIBackendKind::apple);
    // The server started below has "qwen3:8b" alone, so this model stays missing until the second
    // server comes up.
    world.settings.ollamaModel.set("qwen3:4b");
    // The phase is set by hand, so the card opens on a failure that finding the server must clear.
    installer.installer.phase.set(OllamaPhase::failed("Ollama ne répond pas encore. Réessayez dans un instant."));
    AgentsSettings& agents = show();
    // With `value_or(true)`, a probe that stored nothing fails here as well: the answer has to be
    // a real false.
    EXPECT_FALSE(agents.state().running.get().value_or(true));

    // The server comes up while the pane is open; the engine is switched
    // with the pointer.
    std::optional<test::OllamaTestServer> ollama;
    ollama.emplace(std::vector<std::string> { "qwen3:8b" });
    ASSERT_NO_FATAL_FAILURE(chooseEngine(agents, "Ollama (modèles puissants locaux)"));
    ASSERT_TRUE(test::runUntil([&] { return world.settings.aiBackend.get() == AIBackendKind::ollama; }, 5));
    EXPECT_TRUE(test::runUntil([&] { return std::string(agents.setupCard().titleLabel().get_text()) == "Moteur local prêt"; }, 15))
        << std::string(agents.setupCard().titleLabel().get_text());
    // The menu gets its own wait: the card's title, the list and the buttons need not change in
    // the same turn of the loop.
    EXPECT_TRUE(test::runUntil([&] { return agents.modelMenuLabels() == Names { "qwen3:4b (non installé)", "qwen3:8b" }; }, 15));
    EXPECT_TRUE(test::runUntil([&] { return !everyDownloadDisabled(); }, 15));
    // Never "Prêt — qwen3:4b" beside "qwen3:4b (non installé)".
    EXPECT_EQ(agents.setupCard().statusText().find("Prêt — qwen3:4b"), std::string::npos) << agents.setupCard().statusText();

    // The server stops, the card fails; it comes back and "Réessayer",
    // clicked, finds it.
    ollama.reset();
    // Points at nothing again, so the card's failure and the lack of a server agree until the next
    // one starts.
    test::OllamaTestServer::pointAtNothing();
    installer.installer.phase.set(OllamaPhase::failed("Ollama ne répond pas encore. Réessayez dans un instant."));
    // Asserted before `front()` is used below, which needs at least one button.
    ASSERT_EQ(agents.setupCard().buttons().size(), 1u);
    // This time the chosen model is in the list, so the card may name it as ready and the menu
    // drops its mark.
    ollama.emplace(std::vector<std::string> { "qwen3:4b", "qwen3:8b" });
    ASSERT_TRUE(test::input::click(reveal(*agents.setupCard().buttons().front())));
    EXPECT_TRUE(test::runUntil([&] { return agents.setupCard().statusText() == "Prêt — qwen3:4b"; }, 15)) << agents.setupCard().statusText();
    EXPECT_TRUE(test::runUntil([&] { return agents.modelMenuLabels() == Names { "qwen3:4b", "qwen3:8b" }; }, 15));
}

TEST_F(AgentsSettingsTest, anOllamaStartedWhileThePaneWaitsForItIsFoundWithoutAClick)
{
    // A new user: the local engine chosen, no server, no Ollama program.
    test::OllamaTestServer::pointAtNothing();
    world.settings.ollamaModel.set("qwen3:4b");
    // Nothing sets the engine in this test, so this confirms that new settings already choose the
    // local server.
    ASSERT_EQ(world.settings.aiBackend.get(), AIBackendKind::ollama);
    AgentsSettings& agents = show();
    // This phase comes from the installer's own check. It must be reached before the server
    // starts, or the test would not show a change from missing to found.
    ASSERT_TRUE(test::runUntil([&] { return installer.installer.phase.get().kind == OllamaPhase::Kind::notInstalled; }, 15));
    EXPECT_EQ(std::string(agents.setupCard().titleLabel().get_text()), "Les Narvés attendent leur moteur");
    EXPECT_TRUE(everyDownloadDisabled());

    // The server comes up while the pane stays open; nobody touches it.
    test::OllamaTestServer ollama({ "qwen3:4b" });
    EXPECT_TRUE(test::runUntil([&] { return std::string(agents.setupCard().titleLabel().get_text()) == "Moteur local prêt"; }, 10))
        << std::string(agents.setupCard().titleLabel().get_text());
    // The new title must come from a question put to this server.
    EXPECT_FALSE(ollama.server.requestsTo("/api/tags").empty());
    EXPECT_TRUE(test::runUntil([&] { return agents.setupCard().statusText() == "Prêt — qwen3:4b"; }, 10)) << agents.setupCard().statusText();
    EXPECT_TRUE(test::runUntil([&] { return agents.modelMenuLabels() == Names { "qwen3:4b" }; }, 10));
    EXPECT_TRUE(test::runUntil([&] { return !everyDownloadDisabled(); }, 10));
}

TEST_F(AgentsSettingsTest, theShownPaneFollowsTheServerBothWaysWithinFiveSeconds)
{
    world.settings.aiBackend.set(AIBackendKind::ollama);
    world.settings.ollamaModel.set("qwen3:8b");
    // This server is ended, started, frozen and thawed below while the same pane stays open, and
    // its first start has to succeed before the pane is shown.
    test::OllamaProcess ollama({ "qwen3:8b" });
    ASSERT_TRUE(ollama.start());
    AgentsSettings& agents = show();
    auto title = [&] { return std::string(agents.setupCard().titleLabel().get_text()); };
    // Four signs must hold in the same moment: the card's title, its status, the installed row
    // offering "Utiliser" and a missing model that can be downloaded. A pane updated in part does
    // not count.
    auto serving = [&] {
        return title() == "Moteur local prêt" && agents.setupCard().statusText() == "Prêt — qwen3:8b" && row("qwen3:8b").button->get_label() == "Utiliser"
            && row("gpt-oss:20b").button->is_sensitive();
    };
    // The opposite state, again read all at once: the row falls back to "Télécharger" because the
    // list of installed models must empty when the server leaves.
    auto gone = [&] {
        return title() == "Les Narvés attendent leur moteur" && agents.setupCard().buttons().size() == 1 && row("qwen3:8b").button->get_label() == "Télécharger"
            && everyDownloadDisabled();
    };
    ASSERT_TRUE(test::runUntil(serving, 10)) << title() << " / " << agents.setupCard().statusText();

    // The green "Prêt" reads on the card in both schemes.
    for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
        // The scheme changes on the window, and a few frames are drawn before the check so that it
        // measures the new colours. The card is scrolled into view for it; an empty text means no
        // fault was found.
        setColorScheme(shown->window(), scheme);
        ASSERT_TRUE(test::waitForFrames(agents.setupCard(), 3));
        EXPECT_EQ(test::contrastFaultLines(reveal(agents.setupCard()), isDark(scheme) ? "dark" : "light"), "");
    }
    // The light scheme is put back before the server's comings and goings begin.
    setColorScheme(shown->window(), ColorScheme::light);

    // The process ends, and comes back; then it stops answering without
    // closing its port, and answers again.
    struct Way {
        const char* name;
        // Each way holds its own pair of actions, so one loop can apply the same limits to a port
        // that closes and to one that stays open in silence.
        std::function<void()> leave;
        std::function<bool()> comeBack;
    } ways[] = {
        { "the process ends", [&] { ollama.end(); }, [&] { return ollama.start(); } },
        { "the port stops answering", [&] { ollama.freeze(); }, [&] { ollama.thaw(); return true; } },
    };
    // Each pass begins with the server answering and ends by waiting for that state again, which
    // is what the next pass starts from.
    for (auto& way : ways) {
        SCOPED_TRACE(way.name);
        way.leave();
        // Five seconds for the loss and five more for the return, each counted from its own event.
        EXPECT_TRUE(test::runUntil(gone, 5)) << title() << " / " << agents.setupCard().statusText();
        ASSERT_TRUE(way.comeBack());
        EXPECT_TRUE(test::runUntil(serving, 5)) << title() << " / " << agents.setupCard().statusText();
    }
}

TEST_F(AgentsSettingsTest, aHiddenPaneStopsAskingTheServer)
{
    test::OllamaTestServer ollama({ "qwen3:4b" });
    world.settings.aiBackend.set(AIBackendKind::ollama);
    show();
    // Shown, it keeps asking.
    size_t asked = ollama.server.requestsTo("/api/tags").size();
    // More than one above the count, so at least two new questions: a single one might have been
    // on its way when the count was taken.
    ASSERT_TRUE(test::runUntil([&] { return ollama.server.requestsTo("/api/tags").size() > asked + 1; }, 10));

    shown->window().set_visible(false);
    // Hiding the window unmaps the pane, and the quiet time is measured from there.
    ASSERT_TRUE(test::runUntil([&] { return !pane->get_mapped(); }, 5));
    // A question already out may still arrive; none follows it.
    test::runFor(OllamaInstaller::watchInterval);
    asked = ollama.server.requestsTo("/api/tags").size();
    // Two intervals and a half second more: a watch still running would have asked again within
    // this time, so an equal count means it stopped.
    test::runFor(2 * OllamaInstaller::watchInterval + 0.5);
    EXPECT_EQ(ollama.server.requestsTo("/api/tags").size(), asked);
}

TEST_F(AgentsSettingsTest, thePickerListsTheServersModelsAndUtiliserChoosesTheInstalledName)
{
    test::OllamaTestServer ollama({ "qwen3:8b", "mistral-small3.2:latest" });
    world.settings.aiBackend.set(AIBackendKind::ollama);
    // The chosen model is one the server lacks, so the menu must add it to the server's two names
    // and mark it.
    world.settings.ollamaModel.set("gpt-oss:20b");
    AgentsSettings& agents = show();
    EXPECT_EQ(agents.modelMenuLabels(), (Names { "gpt-oss:20b (non installé)", "mistral-small3.2:latest", "qwen3:8b" }));
    EXPECT_EQ(chosen(agents.modelMenu()), "gpt-oss:20b (non installé)");
    // In the order of the suggested models, the third and fourth are installed. "mistral-small3.2"
    // counts as installed because "mistral-small3.2:latest" begins with it.
    EXPECT_EQ(buttonTitles(), (Names { "Télécharger", "Télécharger", "Utiliser", "Utiliser", "Télécharger", "Télécharger" }));
    for (auto& model : agents.modelRows())
        EXPECT_TRUE(model.button->is_sensitive()) << model.id;
    // The server answers and no pull runs, so the empty field is what keeps this button disabled.
    EXPECT_FALSE(agents.customDownload().is_sensitive());

    ASSERT_TRUE(test::input::click(reveal(*row("mistral-small3.2").button)));
    // The setting takes the name the server gave, with ":latest", and not the row's shorter id,
    // which the menu would mark as missing.
    ASSERT_TRUE(test::runUntil([&] { return world.settings.ollamaModel.get() == "mistral-small3.2:latest"; }, 5));
    EXPECT_EQ(chosen(agents.modelMenu()), "mistral-small3.2:latest");
    // "gpt-oss:20b" was listed just because it was chosen; with another model chosen it leaves the
    // menu.
    EXPECT_EQ(agents.modelMenuLabels(), (Names { "mistral-small3.2:latest", "qwen3:8b" }));
    // "Utiliser" changes the setting and downloads nothing.
    EXPECT_TRUE(ollama.pulls().empty());

    // A free name typed in: spaces only are still a name.
    ASSERT_TRUE(test::input::click(reveal(agents.customField())));
    ASSERT_TRUE(test::input::type(agents.customField(), "  "));
    ASSERT_TRUE(test::runUntil([&] { return agents.state().custom.get() == "  "; }, 5));
    EXPECT_TRUE(agents.customDownload().is_sensitive());
}

TEST_F(AgentsSettingsTest, aShortTagMatchesItsInstalledVariant)
{
    test::OllamaTestServer ollama({ "gemma3:12b-it-qat" });
    world.settings.aiBackend.set(AIBackendKind::ollama);
    show();
    // The button compares by prefix: "gemma3:12b-it-qat" begins with "gemma3:12b", so the row
    // offers the model in place of a download.
    EXPECT_EQ(row("gemma3:12b").button->get_label(), "Utiliser");
    ASSERT_TRUE(test::input::click(reveal(*row("gemma3:12b").button)));
    // The full installed name is stored; the short one would name a model that is not in the
    // server's list.
    ASSERT_TRUE(test::runUntil([&] { return world.settings.ollamaModel.get() == "gemma3:12b-it-qat"; }, 5));
}

TEST_F(AgentsSettingsTest, telechargerShowsTheProgressAndEndsWithTheModelChosen)
{
    test::OllamaTestServer ollama({ "qwen3:8b" });
    // Slowed down so that the progress bar can be seen between its first step and its last.
    ollama.pullPause = 0.25;
    ollama.pullSteps = 6;
    world.settings.ollamaModel.set("qwen3:8b");
    world.settings.aiBackend.set(AIBackendKind::ollama);
    AgentsSettings& agents = show();
    ASSERT_EQ(row("gpt-oss:20b").button->get_label(), "Télécharger");

    ASSERT_TRUE(test::input::click(reveal(*row("gpt-oss:20b").button)));
    // Checked straight after the click, so the pull has begun by the time the click returns and
    // the buttons must already be disabled.
    ASSERT_TRUE(agents.state().pulling.get());
    EXPECT_TRUE(everyDownloadDisabled());
    // The setup card shows the download's progress.
    ASSERT_TRUE(test::runUntil([&] {
        auto bars = test::descendants<Gtk::ProgressBar>(agents.setupCard());
        return !bars.empty() && bars.front()->get_fraction() > 0 && agents.setupCard().statusText().starts_with("Téléchargement du modèle…");
    }, 15));
    EXPECT_TRUE(everyDownloadDisabled());

    // Waits for the pull and for the probe that follows it, since the row turns to "Utiliser" once
    // the new list is in.
    ASSERT_TRUE(test::runUntil([&] { return !agents.state().pulling.get() && !agents.state().isProbing(); }, 20));
    EXPECT_EQ(world.settings.aiBackend.get(), AIBackendKind::ollama);
    EXPECT_EQ(world.settings.ollamaModel.get(), "gpt-oss:20b");
    EXPECT_EQ(chosen(agents.modelMenu()), "gpt-oss:20b");
    EXPECT_EQ(row("gpt-oss:20b").button->get_label(), "Utiliser");
    // A model that is still missing can be downloaded again, so the block ends with the pull.
    EXPECT_TRUE(row("qwen3:14b").button->is_sensitive());
    // Asserted before the first entry is read, and it shows that one click sent one request.
    ASSERT_EQ(ollama.pulls().size(), 1u);
    EXPECT_EQ(ollama.pulls()[0].json()["model"], "gpt-oss:20b");
}

TEST_F(AgentsSettingsTest, withTheServerStoppedEveryDownloadButtonIsDisabled)
{
    auto ollama = std::make_unique<test::OllamaTestServer>(Names { "qwen3:8b" });
    world.settings.aiBackend.set(AIBackendKind::ollama);
    world.settings.ollamaModel.set("qwen3:8b");
    // The server goes before the pane is shown, so the pane has no earlier list to fall back on
    // and must treat "qwen3:8b" as missing.
    ollama.reset();
    test::OllamaTestServer::pointAtNothing();
    AgentsSettings& agents = show();
    // With a name in the field, its button is disabled by the missing server and not by an empty
    // text.
    agents.state().custom.set("deepseek-r1:14b");
    EXPECT_EQ(agents.state().running.get(), std::optional<bool>(false));
    EXPECT_EQ(agents.modelMenuLabels(), (Names { "qwen3:8b (non installé)" }));
    // Six copies, one for each suggested model; the chosen one gets no exception.
    EXPECT_EQ(buttonTitles(), Names(6, "Télécharger"));
    EXPECT_TRUE(everyDownloadDisabled());
    // A click on a disabled button does nothing.
    ASSERT_TRUE(test::input::click(reveal(*row("llama3.2:3b").button)));
    EXPECT_FALSE(agents.state().pulling.get());
}

TEST_F(AgentsSettingsTest, aModelThatArrivesLeavesItsButtonAndThePickerTheirWidth)
{
    test::OllamaTestServer ollama({ "qwen3:8b" });
    ollama.pullPause = 0.25;
    ollama.pullSteps = 6;
    world.settings.ollamaModel.set("qwen3:8b");
    world.settings.aiBackend.set(AIBackendKind::ollama);
    AgentsSettings& agents = show();
    // The same button object is measured before and after, so the row must change its label and
    // keep its widget.
    Gtk::Button& button = *row("gpt-oss:20b").button;
    ASSERT_EQ(button.get_label(), "Télécharger");
    ASSERT_TRUE(test::input::click(reveal(button)));
    ASSERT_TRUE(agents.state().pulling.get());
    // Measured while the longer label "Télécharger" shows. The shorter "Utiliser" would shrink the
    // button if its width followed the text.
    int buttonWidth = button.get_width();

    // Downloaded, the model is "Utiliser".
    ASSERT_TRUE(test::runUntil([&] { return !agents.state().pulling.get() && !agents.state().isProbing(); }, 20));
    ASSERT_EQ(button.get_label(), "Utiliser");
    // A new label changes the width when the next layout is done, so the size is read after a
    // frame.
    ASSERT_TRUE(test::waitForFrames(button));
    EXPECT_EQ(button.get_width(), buttonWidth) << "the button did not change size under the pointer";

    // A model the server lacks is listed with "(non installé)"; choosing an
    // installed one drops that line, and the menu keeps its width.
    world.settings.ollamaModel.set("mistral-small3.2:24b");
    // The menu follows the setting without a turn of the loop; the frame waited for next is for
    // its size alone.
    ASSERT_EQ(chosen(agents.modelMenu()), "mistral-small3.2:24b (non installé)");
    ASSERT_TRUE(test::waitForFrames(agents.modelMenu()));
    // The width with the longest line, "mistral-small3.2:24b (non installé)", in the menu.
    // Choosing "qwen3:8b" removes that line and must leave this width as it is.
    int menuWidth = agents.modelMenu().get_width();
    world.settings.ollamaModel.set("qwen3:8b");
    ASSERT_EQ(agents.modelMenuLabels(), (Names { "gpt-oss:20b", "qwen3:8b" }));
    ASSERT_TRUE(test::waitForFrames(agents.modelMenu()));
    EXPECT_EQ(agents.modelMenu().get_width(), menuWidth);
}

TEST_F(AgentsSettingsTest, leavingThePaneMidPullLetsTheDownloadFinish)
{
    test::OllamaTestServer ollama({ "qwen3:8b" });
    ollama.pullPause = 0.2;
    ollama.pullSteps = 6;
    world.settings.aiBackend.set(AIBackendKind::ollama);
    show();
    ASSERT_TRUE(test::input::click(reveal(*row("llama3.2:3b").button)));
    // The window must close in mid-download, so the test waits for some progress before closing
    // it.
    ASSERT_TRUE(test::runUntil([&] { return installer.installer.phase.get().kind == OllamaPhase::Kind::pulling && installer.installer.phase.get().progress > 0; }, 15));
    // The window closes with the pane in it while the lines still come.
    shown.reset();
    // The pane was destroyed with its window; clearing the pointer keeps the helpers from reaching
    // it until `show` sets it again.
    pane = nullptr;
    // The installer belongs to the fixture, so it carries the pull to its end with no pane to
    // report to.
    ASSERT_TRUE(test::runUntil([&] { return installer.installer.phase.get().kind == OllamaPhase::Kind::ready; }, 20));
    // The setting is written without the pane's help, possibly a little after the phase turns to
    // ready, hence a wait of its own.
    EXPECT_TRUE(test::runUntil([&] { return world.settings.ollamaModel.get() == "llama3.2:3b"; }, 5));

    // A new pane starts with no download of its own and sees the model.
    AgentsSettings& again = show();
    // The pull flag belongs to each pane's state and starts down, while the installed model is
    // learned again from the server by the first probe.
    EXPECT_FALSE(again.state().pulling.get());
    EXPECT_EQ(row("llama3.2:3b").button->get_label(), "Utiliser");
}

// Choosing an installed model in place of the one missing, in the menu
// itself with the pointer, drops the missing one from the list without the
// toolkit complaining of a freed object, and the pane then closes cleanly.
TEST_F(AgentsSettingsTest, choosingAnotherModelInTheMenuReplacesTheListCleanly)
{
    // Made before the pane, so it listens from the building of the widgets until after they are
    // destroyed.
    test::CriticalWatch criticals;
    test::OllamaTestServer ollama({ "qwen3:8b" });
    world.settings.aiBackend.set(AIBackendKind::ollama);
    world.settings.ollamaModel.set("qwen3:4b");
    AgentsSettings& agents = show();
    ASSERT_EQ(agents.modelMenuLabels(), (Names { "qwen3:4b (non installé)", "qwen3:8b" }));

    ASSERT_TRUE(test::input::click(reveal(agents.modelMenu())));
    Gtk::Widget* option = nullptr;
    ASSERT_TRUE(test::runUntil([&] {
        for (auto* popover : test::descendants<Gtk::Popover>(agents.modelMenu())) {
            // As with the engine menu, both the popover and the label must be on screen, and the
            // label found is kept for the click.
            if (popover->get_mapped() && (option = test::findLabel(*popover, "qwen3:8b")) && option->get_mapped())
                return true;
        }
        return false;
    }, 5));
    // The choice makes the menu replace its own list while it is still handling this click, which
    // is the moment under test.
    ASSERT_TRUE(test::input::click(*option));
    ASSERT_TRUE(test::runUntil([&] { return world.settings.ollamaModel.get() == "qwen3:8b"; }, 5));
    EXPECT_TRUE(test::runUntil([&] { return agents.modelMenuLabels() == Names { "qwen3:8b" } && chosen(agents.modelMenu()) == "qwen3:8b"; }, 5))
        << chosen(agents.modelMenu());
    // Gives the toolkit time for work it put off when the menu closed, where a use of a replaced
    // item could still show up.
    ASSERT_TRUE(test::runPast(0.3));

    // The window goes, as the settings window does when closed.
    shown.reset();
    ASSERT_TRUE(test::runPast(0.3));
    // Read after the window is gone and the loop has turned again, so complaints from the choice
    // and from the closing both count.
    EXPECT_EQ(criticals.lines(), "");
}

}
}
