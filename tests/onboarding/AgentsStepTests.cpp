// The welcome wizard's agents step: which option shows selected for the
// stored settings, what each option writes into "preferences.json", and the
// step clicked with the real pointer.
#include "OnboardingTestSupport.h"
#include "RealInput.h"
#include "TestWaits.h"

#include "design/SymbolImage.h"
#include "onboarding/AgentsStep.h"
#include "onboarding/ChoiceRow.h"
#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "platform/OnDeviceModel.h"
#include "platform/SystemAppearance.h"
#include "storage/SettingsStore.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <nlohmann/json.hpp>

namespace vantrel::test {
namespace {

using AgentsStepRules::Option;

// Checks how two stored settings, agents on or off and the backend, become one selected option,
// first as plain rules and then in the step's own widgets. The rule tests work on values alone.
// The fixture's tests change the settings through a SettingsStore and compare stored(), which
// reads the file itself, so a choice counts only once it has reached the disk. In the last test
// real clicks take the place of direct calls, and file, cards and note have to agree after each
// one.
class AgentsStepTest : public ::testing::Test {
protected:
    // The two keys as "preferences.json" holds them now.
    std::string stored()
    {
        // Has to come before the read: the comparison is with the file's text, not with the values
        // held in memory.
        defaults.synchronize();
        // Parsing is told not to throw. A missing file reads as "{}" and malformed text gives a
        // discarded value; contains() is false for both, so the result is "- -".
        auto json = nlohmann::json::parse(readFile(folder.file("preferences.json")).value_or("{}"), nullptr, false);
        // dump() gives the JSON text, so a boolean shows as true while a string would keep its
        // quotes and fail the comparison.
        std::string enabled = json.contains("aiEnabled") ? json["aiEnabled"].dump() : "-";
        std::string backend = json.contains("aiBackendV2") ? json["aiBackendV2"].get<std::string>() : "-";
        return enabled + " " + backend;
    }

    // The order of these members matters: each is built from those above it and destroyed before
    // them, so the folder is there for as long as the settings can write.
    TemporaryFolder folder;
    Defaults defaults { folder.file("preferences.json") };
    FixedAppearance appearance { false };
    SettingsStore settings { defaults, appearance };
};

TEST(AgentsStepRules, atMostOneOptionIsSelectedAndNoneForABackendOfTheSettingsWindow)
{
    struct Case {
        bool enabled;
        AIBackendKind backend;
        std::optional<Option> selected;
        bool note;
    };
    // With agents off, the answer is "later" whichever backend is stored. With agents on, a
    // backend without an option here gives no selection at all, and the note needs both agents on
    // and Ollama.
    for (Case c : {
             Case { true, AIBackendKind::apple, Option::onDevice, false },
             Case { true, AIBackendKind::ollama, Option::ollama, true },
             Case { true, AIBackendKind::openAICompatible, std::nullopt, false },
             Case { true, AIBackendKind::cloud, std::nullopt, false },
             Case { false, AIBackendKind::apple, Option::later, false },
             Case { false, AIBackendKind::ollama, Option::later, false },
             Case { false, AIBackendKind::cloud, Option::later, false },
         }) {
        EXPECT_EQ(AgentsStepRules::selected(c.enabled, c.backend), c.selected) << c.enabled << " " << rawValue(c.backend);
        EXPECT_EQ(AgentsStepRules::showsOllamaNote(c.enabled, c.backend), c.note) << c.enabled << " " << rawValue(c.backend);
    }
}

TEST(AgentsStepRules, theOnDeviceCardGivesTheSystemsReasonNeverTheRecommendation)
{
    EXPECT_EQ(AgentsStepRules::onDeviceSubtitle(), OnDeviceModel::unavailableReason());
    // Looks at the wording itself, so a reason that contained the recommendation would fail even
    // though the line above passes.
    EXPECT_EQ(AgentsStepRules::onDeviceSubtitle().find("Conseillé"), std::string::npos);
}

TEST_F(AgentsStepTest, eachChoiceIsWrittenAtOnceAndPlusTardKeepsTheBackend)
{
    // The defaults: agents on, the local Ollama server (this system has no
    // built-in model).
    EXPECT_EQ(AgentsStepRules::selected(settings), Option::ollama);
    // The built-in model, which this system has not, writes nothing.
    ASSERT_FALSE(AgentsStepRules::onDeviceChoosable());
    // The option chosen and the option then selected are separate fields because they differ when
    // the choice is refused.
    struct Step {
        Option option;
        const char* stored;
        Option selected;
    };
    // The rows run in order on the same settings, each starting from what the last one left. The
    // on-device option is tried once after "true ollama" and once after "false ollama": both stay
    // as they were, so a refused choice turns agents neither on nor off.
    for (Step step : {
             Step { Option::ollama, "true ollama", Option::ollama },
             Step { Option::later, "false ollama", Option::later },
             Step { Option::ollama, "true ollama", Option::ollama },
             Step { Option::onDevice, "true ollama", Option::ollama },
             Step { Option::later, "false ollama", Option::later },
             Step { Option::onDevice, "false ollama", Option::later },
         }) {
        AgentsStepRules::choose(settings, step.option);
        EXPECT_EQ(stored(), step.stored);
        EXPECT_EQ(AgentsStepRules::selected(settings), step.selected);
    }
}

TEST_F(AgentsStepTest, theStepIsClickedWithTheRealPointer)
{
    // Comes before the first widget, since GTK must be initialised before widgets are made.
    ensureToolkit();
    // A cloud backend chosen in the settings window: nothing is selected.
    settings.aiBackend.set(AIBackendKind::cloud);
    // Managed, so the container it is put into owns it and nothing here deletes it; the pointer is
    // used only while the window below is alive.
    auto* step = Gtk::make_managed<AgentsStep>(settings);
    step->set_size_request(380, -1);
    ShownOnboardingWindow shown(*step, 520, 460);
    shown.window().add_css_class("vn-onboarding");
    RealInput input(shown.window());
    ASSERT_TRUE(input.focus());

    EXPECT_EQ(step->onDeviceCard().titleLabel().get_text(), "Modèle intégré");
    EXPECT_EQ(std::string(step->onDeviceCard().subtitleLabel().get_text()), OnDeviceModel::unavailableReason());
    EXPECT_EQ(step->ollamaCard().subtitleLabel().get_text(), "Avancé · ordinateur puissant requis");
    EXPECT_EQ(step->laterRow().titleLabel().get_text(), "Plus tard");
    EXPECT_GE(step->onDeviceCard().get_height(), BackendCard::minimumHeight);
    EXPECT_FALSE(step->onDeviceCard().selected());
    EXPECT_FALSE(step->ollamaCard().selected());
    EXPECT_FALSE(step->laterRow().selected());
    EXPECT_FALSE(step->ollamaNote().get_visible());

    // The target is a reference to the widget itself, which lets the loop recognise a row by its
    // address.
    struct Click {
        const char* name;
        Gtk::Widget& target;
        const char* stored;
        bool onDevice;
        bool ollama;
        bool later;
    };
    // The rows build on each other, starting from the cloud backend with nothing selected. The
    // last row expects exactly the state that the third one leaves.
    for (const Click& click : {
             Click { "Ollama", step->ollamaCard(), "true ollama", false, true, false },
             Click { "Plus tard", step->laterRow(), "false ollama", false, false, true },
             Click { "Ollama again", step->ollamaCard(), "true ollama", false, true, false },
             Click { "the built-in model, unavailable: nothing changes", step->onDeviceCard(), "true ollama", false, true, false },
         }) {
        ASSERT_TRUE(input.clickCentre(click.target)) << click.name;
        // A click that changes nothing has had its time to do so.
        if (&click.target == &step->onDeviceCard()) {
            // For this row the expected state already holds before the click, so the wait below
            // would succeed on its first check. Running the loop for 0.3 s first gives an unwanted
            // change time to show.
            ASSERT_TRUE(runPast(0.3));
        }
        // File and widgets are awaited together, as they need not change in the same turn of the
        // loop. The separate checks that follow tell which of them is wrong if the five seconds
        // run out.
        EXPECT_TRUE(runUntil([&] {
            return stored() == click.stored && step->onDeviceCard().selected() == click.onDevice && step->ollamaCard().selected() == click.ollama
                && step->laterRow().selected() == click.later;
        }, 5)) << "the click never took effect";
        EXPECT_EQ(stored(), click.stored) << click.name;
        EXPECT_EQ(step->onDeviceCard().selected(), click.onDevice) << click.name;
        EXPECT_EQ(step->ollamaCard().selected(), click.ollama) << click.name;
        EXPECT_EQ(step->laterRow().selected(), click.later) << click.name;
        EXPECT_EQ(step->ollamaCard().check().get_visible(), click.ollama) << click.name;
        // The 16 Go advice shows under the options while Ollama is chosen.
        EXPECT_EQ(step->ollamaNote().get_visible(), click.ollama) << click.name;
        if (click.ollama && !pictureFolder().empty())
            picture(shown.window(), pictureFolder() + "/agents-step-ollama.png");
    }
    // The unavailable card stays, with its reason, and is neither reached
    // with the keyboard nor heard as available.
    EXPECT_TRUE(step->onDeviceCard().get_visible());
    // is_sensitive() also takes the parents into account, so the Ollama card being sensitive below
    // shows that only this card is disabled, not the whole step.
    EXPECT_FALSE(step->onDeviceCard().is_sensitive());
    EXPECT_FALSE(step->onDeviceCard().get_focusable());
    EXPECT_TRUE(step->ollamaCard().is_sensitive());
    EXPECT_EQ(step->ollamaNote().get_text(),
        "Les gros modèles locaux peuvent faire chauffer un ordinateur portable : réservé aux ordinateurs avec 16 Go de mémoire ou plus.");
}

}
}
