// The local engine's setup card and the microphone on a real display: the
// card's texts by phase, the road from Ctrl+E to a pulled model with real
// clicks, and dictation into the agents' panel (greyed in French, English
// heard from a WAV that espeak-ng said, through the GStreamer path).
#include "AgentTestSupport.h"
#include "LiveWindow.h"

#include "agents/views/AgentPanelView.h"
#include "browser/BrowserStore.h"
#include "agents/views/AgentViewsInstallation.h"
#include "agents/views/OllamaSetupCard.h"
#include "ai/OllamaInstaller.h"
#include "design/Gallery.h"
#include "design/MicButton.h"
#include "display/WidgetSearch.h"
#include "platform/FileSystem.h"
#include "platform/SpeechInput.h"
#include "platform/SpeechRecognizer.h"
#include "platform/SpeechSynthesizer.h"
#include "shell/WindowSlots.h"
#include "sidebar/SidebarFooter.h"

#include <gtkmm/progressbar.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

using namespace vantrel;
using namespace vantrel::test;

namespace {

bool showsText(Gtk::Widget& root, const std::string& text)
{
    // The match is exact, and a label that exists but is not mapped does not count, so a hidden
    // card cannot satisfy a test.
    return findWidget<Gtk::Label>(root, [&](Gtk::Label& label) { return label.get_mapped() && std::string(label.get_text()) == text; }) != nullptr;
}

Gtk::Button* mappedButton(Gtk::Widget& root, const std::string& text)
{
    // The text is searched in the labels inside the button, so a button with a composed child is
    // found too. Null when no mapped button carries it.
    return findWidget<Gtk::Button>(root, [&](Gtk::Button& button) { return button.get_mapped() && showsText(button, text); });
}

void savePicture(Gtk::Widget& widget, const std::string& name)
{
    // Pictures are taken only when the variable names a folder; an ordinary run returns here and
    // draws nothing extra.
    const char* folder = std::getenv("VANTREL_PICTURES");
    if (!folder)
        return;
    Glib::RefPtr<Gdk::Texture> texture;
    // renderWidget can give an empty texture while nothing is drawn yet, so it is asked again on
    // each pass and the first real one is kept.
    EXPECT_TRUE(runUntil([&] { return static_cast<bool>(texture = renderWidget(widget)); }, 5)) << "the picture was never drawn";
    if (texture)
        texture->save_to_png(joinPath(folder, name));
}

class LocalEngineViewsTest : public LiveWindowTest {
protected:
    LocalEngineViewsTest()
    {
        // The endpoints are replaced before the installer and the engine are made, so both start
        // out facing the scripted server.
        AIEndpoints endpoints;
        endpoints.ollama = ollama.server.url();
        AIEndpoints::replaceForTesting(endpoints);
        world.settings.aiBackend.set(AIBackendKind::ollama);
        config.installFolder = folder.file("Ollama");
        // Together with the empty temporary folder above, this keeps an Ollama present on the
        // machine from deciding the phase the tests see.
        config.searchSystemPath = false;
        // Never the real download site.
        config.releaseURL = "https://127.0.0.1:9/";
        config.checksumURL = "https://127.0.0.1:9/sha256sum.txt";
        installer = std::make_unique<OllamaInstaller>(config, world.settings);
        // The shared installer is lent as a raw pointer and still owned by the fixture, so the
        // destructor has to withdraw it.
        OllamaInstaller::replaceSharedForTesting(installer.get());
        // onDeviceReady answers false, so no on-device model can answer in place of the scripted
        // server.
        engine = std::make_unique<AgentEngine>(AgentEngine::Dependencies { .settings = world.settings, .history = &world.history, .onDeviceReady = [] { return false; } });
        installAgentViews(*engine);
        installAgentsStylesheet();
        OllamaInstaller::modelReady = [this](const std::string& model) { world.browser.showToast(modelReadyToast(model)); };
    }
    ~LocalEngineViewsTest() override
    {
        // The slot and the callbacks are global and outlive the fixture; modelReady even holds its
        // this. They are cleared before the members they lead to are destroyed.
        WindowSlots::agentPanel = nullptr;
        OllamaInstaller::modelReady = nullptr;
        OllamaInstaller::replaceSharedForTesting(nullptr);
        SpeechRecognizer::soundFileForTesting.reset();
        SpeechInput::languageForTesting.reset();
        // The shared SpeechInput lives on after the test, so what it chose for this test's
        // language must not be kept for the next.
        SpeechInput::shared().forgetRecognizerForTesting();
        // The engine goes explicitly, while the world and the scripted endpoints it was built with
        // are still in place.
        engine.reset();
        AIEndpoints::replaceForTesting(AIEndpoints {});
    }

    AgentPanelView& openPanelWithKeys()
    {
        openMainWindow();
        EXPECT_TRUE(input().available());
        EXPECT_TRUE(input().key("ctrl+e"));
        AgentPanelView* panel = nullptr;
        // The panel is searched again on each pass, because it may not exist until the shortcut
        // has been handled, and it must also be mapped before tests click in it.
        EXPECT_TRUE(runUntil([&] { return (panel = findWidget<AgentPanelView>(mainWindow())) && panel->get_mapped(); }, 10));
        return *panel;
    }

    TemporaryFolder folder;
    OllamaInstallerConfig config;
    std::unique_ptr<OllamaInstaller> installer;
    ScriptedOllama ollama;
    std::unique_ptr<AgentEngine> engine;
};

}

TEST(LocalEngineTexts, cardTextsByPhase)
{
    OllamaRecommended small { "qwen3:4b", "Qwen 3 4B — léger", "≈ 2,5 Go" };
    using Kind = OllamaPhase::Kind;
    struct Case {
        OllamaPhase phase;
        const char* title;
        std::optional<std::string> progress;
        std::vector<std::string> buttons;
    };
    // Phases at work show a progress text and no button, while phases waiting for the user show a
    // button and no progress. Percentages are cut, not rounded: 0.999 gives 99 %, so 100 % is not
    // announced early.
    std::vector<Case> cases {
        { OllamaPhase::of(Kind::unknown), "Les Narvés attendent leur moteur", std::nullopt, { "Installer Ollama + qwen3:4b" } },
        { OllamaPhase::of(Kind::notInstalled), "Les Narvés attendent leur moteur", std::nullopt, { "Installer Ollama + qwen3:4b" } },
        { OllamaPhase::of(Kind::checking), "Les Narvés attendent leur moteur", "Démarrage…", {} },
        { OllamaPhase::of(Kind::starting), "Les Narvés attendent leur moteur", "Démarrage…", {} },
        { OllamaPhase::of(Kind::installing), "Les Narvés attendent leur moteur", "Installation…", {} },
        { OllamaPhase::downloading(0.423), "Les Narvés attendent leur moteur", "Téléchargement d'Ollama… 42 %", {} },
        { OllamaPhase::downloading(0.999), "Les Narvés attendent leur moteur", "Téléchargement d'Ollama… 99 %", {} },
        { OllamaPhase::pulling(0.25, "Téléchargement du modèle…"), "Les Narvés attendent leur moteur", "Téléchargement du modèle… 25 %", {} },
        { OllamaPhase::of(Kind::noModel), "Il manque un modèle", std::nullopt, { "Télécharger qwen3:4b (≈ 2,5 Go)" } },
        { OllamaPhase::of(Kind::ready), "Moteur local prêt", std::nullopt, {} },
        { OllamaPhase::failed("Archive Ollama inattendue."), "Les Narvés attendent leur moteur", std::nullopt, { "Réessayer" } },
    };
    for (const auto& item : cases) {
        EXPECT_EQ(OllamaSetupCard::title(item.phase), item.title);
        EXPECT_EQ(OllamaSetupCard::progressText(item.phase), item.progress) << item.title;
        EXPECT_EQ(OllamaSetupCard::buttonTitles(item.phase, small), item.buttons) << item.title;
    }
    // The middle field of the recommendation is the name shown in sentences; the identifier and
    // the size appear on the buttons above.
    EXPECT_EQ(OllamaSetupCard::subtitle(OllamaPhase::of(Kind::noModel), small), "Qwen 3 4B — léger. Tout reste sur votre ordinateur.");
    EXPECT_EQ(OllamaSetupCard::subtitle(OllamaPhase::of(Kind::ready), small), "Les Narvés réfléchissent entièrement sur cet ordinateur.");
    EXPECT_TRUE(OllamaSetupCard::subtitle(OllamaPhase::of(Kind::notInstalled), small).starts_with("Installez Ollama en un clic : il fait tourner Qwen 3 4B — léger"));

    constexpr uint64_t gib = uint64_t(1) << 30;
    struct Memory {
        uint64_t bytes;
        int64_t shown;
    };
    // Memory is rounded to the nearest GiB: 15.5 GiB shows as 16, and one byte less shows as 15.
    for (auto [bytes, shown] : std::initializer_list<Memory> { { 8 * gib, 8 }, { 15 * gib + gib / 2, 16 }, { 15 * gib + gib / 2 - 1, 15 }, { 16 * gib, 16 }, { 36 * gib, 36 } }) {
        EXPECT_EQ(OllamaWarning::memoryGB(bytes), shown);
        auto texts = OllamaWarning::texts(bytes);
        // The extra line appears up to 15 as shown, after rounding, so a machine with 15.5 GiB
        // gets three lines and not four.
        EXPECT_EQ(texts.size(), shown <= 15 ? 4u : 3u) << shown;
        if (shown <= 15) {
            EXPECT_EQ(texts.back(), "Cet ordinateur a " + std::to_string(shown) + " Go de mémoire.");
        }
    }
}

TEST_F(LocalEngineViewsTest, ctrlEWithoutAServerOffersTheInstall)
{
    // Stopped before the panel opens, so that its first look at the server already finds nothing.
    ollama.setRunning(false);
    auto& panel = openPanelWithKeys();
    ASSERT_TRUE(panel.setupCard());
    auto& card = *panel.setupCard();
    // The phase is awaited before the texts because `unknown` shows the very same offer: the label
    // alone would not prove that the check had run.
    ASSERT_TRUE(runUntil([&] { return installer->phase.get().kind == OllamaPhase::Kind::notInstalled; }, 20));
    std::string install = "Installer Ollama + " + OllamaBackendRecommendation::recommended().id;
    EXPECT_TRUE(runUntil([&] { return showsText(panel, "Les Narvés attendent leur moteur") && mappedButton(panel, install); }, 5)) << "the setup card never showed its offer";
    EXPECT_TRUE(showsText(panel, "Les Narvés attendent leur moteur"));
    EXPECT_TRUE(mappedButton(panel, install));
    EXPECT_TRUE(card.warning()->get_mapped());
    savePicture(mainWindow(), "agent-panel-install-card.png");

    // A question no engine can answer brings the card after the conversation.
    ASSERT_TRUE(input().type("bonjour"));
    ASSERT_TRUE(input().key("Return"));
    // The question has to fail first, so the row comes some time after the key; it is awaited both
    // to exist and to be mapped.
    ASSERT_TRUE(runUntil([&] { return panel.setupRow() && panel.setupRow()->get_mapped(); }, 20));
    EXPECT_TRUE(engine->needsSetup.get());
    EXPECT_TRUE(waitForFrames(mainWindow(), 3)) << "the window never drew the setup row";
    savePicture(mainWindow(), "agent-panel-needs-setup.png");

    // The install reaches for the (refused) download site and says so.
    ASSERT_TRUE(mappedButton(panel, install));
    // The button is found afresh for the click, not kept from the checks above, since the panel
    // has changed in between.
    ASSERT_TRUE(input().clickCentre(*mappedButton(panel, install)));
    ASSERT_TRUE(runUntil([&] { return installer->phase.get().kind == OllamaPhase::Kind::failed; }, 20));
    EXPECT_TRUE(runUntil([&] { return mappedButton(panel, "Réessayer") != nullptr; }, 5));
    EXPECT_FALSE(card.statusText().empty());
}

TEST_F(LocalEngineViewsTest, aServerThatStoppedIsNamedAndItsCardComesBack)
{
    // Shared with the route handler, which the fixture's server keeps after this test's locals are
    // gone.
    auto running = std::make_shared<bool>(true);
    // A 503 plays the stopped server while the test server goes on listening. The port therefore
    // stays the one named in the expected message, and the server can come back by flipping the
    // flag.
    ollama.server.route("/api/tags", [running](const HttpTestServer::Request&) {
        return *running ? HttpTestServer::Reply::json(200, R"({"models":[{"name":"qwen3:8b"}]})") : HttpTestServer::Reply::json(503, "{}");
    });
    // The chosen model is the one the route lists; a server that lacked it would not be a plain
    // case of a ready engine.
    world.settings.ollamaModel.set("qwen3:8b");
    auto& panel = openPanelWithKeys();
    ASSERT_TRUE(runUntil([&] { return installer->phase.get().kind == OllamaPhase::Kind::ready; }, 20));

    // The server stops; the installer still remembers it ready. A question
    // finds it silent: the answer names it, and the card says how things
    // stand now.
    *running = false;
    ASSERT_TRUE(input().type("bonjour"));
    ASSERT_TRUE(input().key("Return"));
    const std::string silent = "Le serveur Ollama (127.0.0.1:" + std::to_string(ollama.server.port())
        + ") ne répond pas. Démarrez-le ou installez-le ci-dessous, ou choisissez un autre moteur dans Réglages › Narvés.";
    ASSERT_TRUE(runUntil([&] { return showsText(panel, silent); }, 20));
    ASSERT_TRUE(runUntil([&] { return panel.setupRow() && panel.setupRow()->get_mapped(); }, 20));
    // The remembered `ready` must give way after the failed question, with no action by the user
    // on the installer.
    ASSERT_TRUE(runUntil([&] { return installer->phase.get().kind == OllamaPhase::Kind::notInstalled; }, 20));
    const std::string install = "Installer Ollama + " + OllamaBackendRecommendation::recommended().id;
    // Searched in the row and not in the whole panel, so that a setup card elsewhere in the panel
    // cannot pass for it. The row is read again on each pass since it can come and go with the
    // phase.
    EXPECT_TRUE(runUntil([&] { return panel.setupRow() && showsText(*panel.setupRow(), "Les Narvés attendent leur moteur") && mappedButton(*panel.setupRow(), install); }, 5)) << "the setup row never showed its offer";
    // The wait above only records a failure and goes on, so the pointer is checked again before it
    // is dereferenced.
    ASSERT_TRUE(panel.setupRow());
    EXPECT_TRUE(showsText(*panel.setupRow(), "Les Narvés attendent leur moteur"));
    EXPECT_TRUE(mappedButton(*panel.setupRow(), install));
    savePicture(mainWindow(), "agent-panel-server-stopped.png");

    // It comes back while the card waits: found without a click, the card
    // goes.
    *running = true;
    EXPECT_TRUE(runUntil([&] { return installer->phase.get().kind == OllamaPhase::Kind::ready; }, 20));
    // The phase changes first and the panel follows, hence a second wait instead of an immediate
    // check.
    EXPECT_TRUE(runUntil([&] { return panel.setupRow() == nullptr; }, 10));
}

TEST_F(LocalEngineViewsTest, aServerWithoutModelsGetsTheRecommendedOneWithProgress)
{
    std::string model = OllamaBackendRecommendation::recommended().id;
    // A good answer with an empty list leads to `noModel`; a server that does not answer leads to
    // `notInstalled`.
    ollama.server.route("/api/tags", HttpTestServer::Reply::json(200, R"({"models":[]})"));
    // The stream carries one JSON object per line. The second gives 500 of 2000 bytes, the 25 %
    // looked for below.
    auto pull = HttpTestServer::Reply::stream({ "{\"status\":\"pulling manifest\"}\n", "{\"status\":\"pulling 1\",\"total\":2000,\"completed\":500}\n",
        "{\"status\":\"verifying sha256 digest\"}\n", "{\"status\":\"success\"}\n" });
    pull.chunkDelay = 0.6;
    // Asking for the pull also swaps the model list, so the look at the server that follows the
    // download finds the new model.
    ollama.server.route("/api/pull", [&](const HttpTestServer::Request&) {
        ollama.server.route("/api/tags", HttpTestServer::Reply::json(200, "{\"models\":[{\"name\":\"" + model + "\"}]}"));
        return pull;
    });
    auto& panel = openPanelWithKeys();
    ASSERT_TRUE(runUntil([&] { return installer->phase.get().kind == OllamaPhase::Kind::noModel; }, 20));
    EXPECT_TRUE(runUntil([&] { return showsText(panel, "Il manque un modèle"); }, 5));
    auto recommended = OllamaBackendRecommendation::recommended();
    std::string download = "Télécharger " + recommended.id + " (" + recommended.ram + ")";
    Gtk::Button* button = mappedButton(panel, download);
    ASSERT_TRUE(button);
    savePicture(mainWindow(), "agent-panel-no-model-card.png");
    // Each step shows for 0.6 s, which a busy machine can spend on one
    // pass of its loop: what the panel shows is read at each change of
    // phase, after the panel's own update.
    bool sawQuarter = false;
    // Handlers run in the order they were connected, so this one, connected after the panel
    // opened, reads a label already brought up to date. The flag latches: once seen, a later step
    // cannot undo it.
    auto watch = installer->phase.changed().connect([&] { sawQuarter = sawQuarter || showsText(panel, "Téléchargement du modèle… 25 %"); });
    ASSERT_TRUE(input().clickCentre(*button));
    bool quarter = runUntil([&] { return sawQuarter; }, 20);
    // Disconnected before the assertion, which leaves the function on failure: the handler refers
    // to locals and must not outlive them.
    watch.disconnect();
    ASSERT_TRUE(quarter);
    savePicture(mainWindow(), "agent-panel-pulling.png");
    ASSERT_TRUE(runUntil([&] { return showsText(panel, "Prêt — " + model); }, 20));
    // The pulled model also becomes the chosen one, so the next question needs no visit to the
    // settings.
    EXPECT_EQ(world.settings.ollamaModel.get(), model);
    // Said in the window's activity area (the sidebar's, not built here).
    EXPECT_TRUE(runUntil([&] {
        auto toasts = world.browser.toasts.get();
        return std::any_of(toasts.begin(), toasts.end(), [](const Toast& toast) { return toast.title == "Narvés prêts"; });
    }, 10));
    EXPECT_FALSE(panel.setupCard()->warning()->get_visible());
    // The engine just made ready is loaded before the first question.
    EXPECT_TRUE(runUntil([&] { return !ollama.server.requestsTo("/api/generate").empty(); }, 10));
    savePicture(mainWindow(), "agent-panel-ready.png");
}

TEST_F(LocalEngineViewsTest, theMicrophoneIsGreyedInFrenchAndSaysWhy)
{
    SpeechInput::languageForTesting = "fr-FR";
    // The shared input may already have made its choice for another language, so it has to forget
    // it after the override and before the panel builds its button.
    SpeechInput::shared().forgetRecognizerForTesting();
    auto& panel = openPanelWithKeys();
    MicButton* mic = panel.micButton();
    ASSERT_TRUE(mic);
    EXPECT_FALSE(mic->get_sensitive());
    EXPECT_EQ(std::string(mic->get_tooltip_text()), "La reconnaissance vocale n'est pas disponible.");
    // The click is really sent, and success here means sent, not obeyed: the next line checks that
    // the greyed button started nothing.
    ASSERT_TRUE(input().clickCentre(*mic));
    EXPECT_FALSE(SpeechInput::shared().isListening.get());
    savePicture(*mic, "mic-unavailable.png");
}

TEST_F(LocalEngineViewsTest, dictationFillsTheFieldAndAsksTheQuestion)
{
    // English heard from a file: what espeak-ng says, through the same
    // GStreamer path as the microphone.
    std::mutex mutex;
    std::vector<int16_t> samples;
    int rate = 0;
    SpeechSynthesizer::outputForTesting = [&](const std::vector<int16_t>& sound, int sampleRate) {
        std::lock_guard lock(mutex);
        samples = sound;
        rate = sampleRate;
    };
    SpeechSynthesizer::say("Hello world. This is a test of speech recognition.", "en-us", 0.8);
    // The rate serves as the arrival flag: it is set after the samples under the same lock, so
    // once it is positive the samples are there too.
    ASSERT_TRUE(runUntil([&] { std::lock_guard lock(mutex); return rate > 0; }, 30));
    // The hook refers to this test's locals, so it is removed as soon as the recording is in hand.
    // The samples can then be read below without the lock.
    SpeechSynthesizer::outputForTesting = nullptr;
    ASSERT_TRUE(SpeechSynthesizer::writeWav(folder.file("hello.wav"), samples, rate));
    SpeechRecognizer::soundFileForTesting = folder.file("hello.wav");
    SpeechInput::languageForTesting = "en-US";
    SpeechInput::shared().forgetRecognizerForTesting();
    // Scripted before the microphone is touched, because the end of dictation sends the question
    // without a further key.
    ollama.reply("Bonjour !");

    auto& panel = openPanelWithKeys();
    MicButton* mic = panel.micButton();
    ASSERT_TRUE(mic && mic->get_sensitive());
    EXPECT_EQ(mic->helpText(), "Parler aux Narvés");
    ASSERT_TRUE(input().clickCentre(*mic));
    // A short recording can be heard and done before the first look.
    ASSERT_TRUE(runUntil([&] { return SpeechInput::shared().isListening.get() || !engine->messages.get().empty(); }, 10));
    // Checked only if listening is still on; the recording may already be over, and the help text
    // with it.
    if (SpeechInput::shared().isListening.get()) {
        EXPECT_EQ(mic->helpText(), "J'écoute… (cliquez pour arrêter)");
    }
    // Either sign will do: words in the field, or a message already sent, which may have emptied
    // the field again.
    ASSERT_TRUE(runUntil([&] { return !std::string(panel.field().get_buffer()->get_text()).empty() || !engine->messages.get().empty(); }, 30));
    savePicture(mainWindow(), "agent-panel-dictating.png");
    ASSERT_TRUE(runUntil([&] { return !engine->messages.get().empty(); }, 30));
    // The first message is the question as dictated. One word is enough, since the rest of the
    // transcript depends on the recogniser.
    std::string question = engine->messages.get().front().text;
    EXPECT_NE(question.find("world"), std::string::npos) << question << " / " << engine->messages.get().size();
    EXPECT_FALSE(SpeechInput::shared().isListening.get());
    EXPECT_EQ(mic->helpText(), "Parler aux Narvés");
}

TEST_F(LocalEngineViewsTest, answersAreReadAloudWhenAskedFor)
{
    std::mutex mutex;
    size_t sounds = 0;
    SpeechSynthesizer::outputForTesting = [&](const std::vector<int16_t>& sound, int) {
        std::lock_guard lock(mutex);
        // Empty sounds are left out, so the count stands for answers that could be heard.
        if (!sound.empty())
            ++sounds;
    };
    world.settings.agentsSpeak.set(true);
    // The answer comes in two pieces, which makes the count below meaningful: reading piece by
    // piece would give two sounds.
    ollama.reply(ScriptedOllama::Reply { "**Bonjour** à tous.", { "**Bonjour** ", "à tous." } });
    auto& panel = openPanelWithKeys();
    ASSERT_TRUE(input().type("salut"));
    ASSERT_TRUE(input().key("Return"));
    // Two messages are the question and its answer. The answer may be listed while it still grows,
    // so the engine must also have stopped running.
    ASSERT_TRUE(runUntil([&] { return engine->messages.get().size() == 2 && !engine->isRunning.get(); }, 30));
    EXPECT_TRUE(runUntil([&] { std::lock_guard lock(mutex); return sounds == 1; }, 30));
    // Cleared before the mutex and the counter it refers to go out of scope.
    SpeechSynthesizer::outputForTesting = nullptr;
    (void)panel;
}
