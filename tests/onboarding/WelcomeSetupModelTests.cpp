// The welcome wizard's state and navigation without a view: the guarded,
// clamped moves, what each button does on each step, the stored name and
// the greeting by the hour.
#include "TestSupport.h"

#include "onboarding/WelcomeSetupModel.h"
#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "platform/SystemAppearance.h"
#include "storage/SettingsStore.h"

#include <gtest/gtest.h>

namespace vantrel::test {
namespace {

class WelcomeSetupModelTest : public ::testing::Test {
protected:
    WelcomeSetupModelTest()
    {
        settings.hasOnboarded.set(false);
        settings.termsAccepted.set(false);
    }

    WelcomeSetupModel::Hooks hooks()
    {
        return WelcomeSetupModel::Hooks {
            .finish = [this] { ++finishes; },
            .quit = [this] { ++quits; },
            .now = [this] { return now; },
            .hour = [this] { return hour; },
            .isDefaultBrowser = [this] { return isDefault; },
            .makeDefaultBrowser = [this] { ++registrations; },
        };
    }

    // Moves to `step` with each move well apart from the last.
    void walkTo(WelcomeSetupModel& model, int step)
    {
        while (model.step() < step) {
            now += 1000000;
            ASSERT_TRUE(model.move(+1));
        }
    }

    std::string stored()
    {
        defaults.synchronize();
        return readFile(folder.file("preferences.json")).value_or("");
    }

    TemporaryFolder folder;
    Defaults defaults { folder.file("preferences.json") };
    FixedAppearance appearance { false };
    SettingsStore settings { defaults, appearance };
    int64_t now { 1000000000 };
    int hour { 10 };
    bool isDefault { false };
    int finishes { 0 };
    int quits { 0 };
    int registrations { 0 };
};

TEST_F(WelcomeSetupModelTest, movesCloserThanTheIntervalAreDroppedIncludingTheEdge)
{
    WelcomeSetupModel model(settings, hooks());
    EXPECT_FALSE(model.lastMove());
    // The first move is never too early.
    EXPECT_TRUE(model.move(+1));
    EXPECT_EQ(model.step(), 1);
    struct Case {
        int64_t after;
        bool accepted;
    };
    for (Case c : { Case { 450000, false }, Case { 460000, true }, Case { 1, false }, Case { 449999, false } }) {
        int before = model.step();
        now += c.after;
        EXPECT_EQ(model.move(+1), c.accepted) << c.after;
        EXPECT_EQ(model.step(), c.accepted ? before + 1 : before) << c.after;
        if (c.accepted) {
            EXPECT_EQ(model.lastMove(), now);
        }
    }
    // A dropped move does not restart the interval: 0.46 s after the last
    // accepted move goes through although an ignored one came in between.
    int64_t accepted = *model.lastMove();
    now = accepted + 300000;
    EXPECT_FALSE(model.move(+1));
    now = accepted + 460000;
    EXPECT_TRUE(model.move(+1));
}

TEST_F(WelcomeSetupModelTest, movesAreClampedToTheNineStepsAndSetTheDirection)
{
    WelcomeSetupModel model(settings, hooks());
    int changes = 0;
    model.stepChanged().connect([&] { ++changes; });
    struct Case {
        int delta;
        int step;
        bool forward;
    };
    for (Case c : { Case { -1, 0, false }, Case { 5, 5, true }, Case { 7, 8, true }, Case { 1, 8, true }, Case { -3, 5, false }, Case { -20, 0, false } }) {
        now += 1000000;
        model.move(c.delta);
        EXPECT_EQ(model.step(), c.step) << c.delta;
        EXPECT_EQ(model.forward(), c.forward) << c.delta;
    }
    // Only moves that changed the step were announced.
    EXPECT_EQ(changes, 4);
}

TEST_F(WelcomeSetupModelTest, theStoredNameIsTrimmedAndCutToThirtyCharacters)
{
    const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"; // 👩‍👩‍👧
    const std::string flag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"; // 🇫🇷
    std::string twentyNine(29, 'a');
    struct Case {
        std::string typed;
        std::string stored;
    };
    std::vector<Case> cases {
        { "  Élodie-Marie  ", "Élodie-Marie" },
        { " \t\n ", "" },
        { "", "" },
        { "\xC2\xA0Zoé\xC2\xA0", "Zoé" },
        { std::string(40, 'x'), std::string(30, 'x') },
        { "  " + std::string(35, 'y') + "  ", std::string(30, 'y') },
        // A combined emoji at the 30th place is kept whole or not at all.
        { twentyNine + family + "bc", twentyNine + family },
        { twentyNine + flag + flag, twentyNine + flag },
        // Letters with combining accents count once.
        { std::string(29, 'e') + "e\xCC\x81" + "zz", std::string(29, 'e') + "e\xCC\x81" },
        { "éèêëàâäôöûüç" + std::string(20, 'o'), "éèêëàâäôöûüç" + std::string(18, 'o') },
    };
    WelcomeSetupModel model(settings, hooks());
    for (const Case& c : cases) {
        model.setName(c.typed);
        model.setNameFocus(true);
        model.commitName();
        EXPECT_EQ(settings.userName.get(), c.stored) << c.typed;
        EXPECT_FALSE(model.nameFocus());
        // The field keeps what was typed.
        EXPECT_EQ(model.name(), c.typed);
    }
    // A text that is not UTF-8 stores its valid beginning, never a cut byte.
    EXPECT_EQ(WelcomeSetupModel::firstCharacters("abc\xC3", 30), "abc");
    EXPECT_EQ(WelcomeSetupModel::firstCharacters("ab\xFF" "cd", 30), "ab");
    EXPECT_EQ(WelcomeSetupModel::firstCharacters("abc", 0), "");
}

TEST_F(WelcomeSetupModelTest, theGreetingFollowsTheHourAndTheTrimmedName)
{
    struct Case {
        int hour;
        std::string name;
        std::string greeting;
    };
    std::string longName(40, 'n');
    for (const Case& c : std::vector<Case> {
             { 4, "Élodie", "Bonsoir, Élodie" },
             { 5, "Élodie", "Bonjour, Élodie" },
             { 17, "Élodie", "Bonjour, Élodie" },
             { 18, "Élodie", "Bonsoir, Élodie" },
             { 0, "", "Bonsoir" },
             { 12, "   ", "Bonjour" },
             { 12, "  Élodie-Marie  ", "Bonjour, Élodie-Marie" },
             { 12, longName, "Bonjour, " + longName },
         }) {
        EXPECT_EQ(WelcomeSetupModel::greeting(c.name, c.hour), c.greeting) << c.hour << " " << c.name;
    }
    // The model reads the hour each time: 04:59 then 05:00, 17:59 then 18:00.
    WelcomeSetupModel model(settings, hooks());
    model.setName("Zoé");
    for (auto [h, greeting] : std::vector<std::pair<int, std::string>> { { 4, "Bonsoir, Zoé" }, { 5, "Bonjour, Zoé" }, { 17, "Bonjour, Zoé" }, { 18, "Bonsoir, Zoé" } }) {
        hour = h;
        EXPECT_EQ(model.greeting(), greeting);
    }
}

TEST_F(WelcomeSetupModelTest, theDefaultBrowserIsAskedForOnlyWhenChosenAndNotAlreadySo)
{
    struct Case {
        const char* name;
        bool makeDefault;
        bool alreadyDefault;
        int registrations;
    };
    for (Case c : { Case { "chosen, not yet default", true, false, 1 }, Case { "chosen, already default", true, true, 0 },
             Case { "pas maintenant", false, false, 0 }, Case { "pas maintenant, already", false, true, 0 } }) {
        registrations = 0;
        isDefault = c.alreadyDefault;
        WelcomeSetupModel model(settings, hooks());
        walkTo(model, 1);
        model.setMakeDefault(c.makeDefault);
        now += 1000000;
        model.primaryAction();
        EXPECT_EQ(registrations, c.registrations) << c.name;
        // The wizard moves on at once, whatever the desktop answers.
        EXPECT_EQ(model.step(), 2) << c.name;
    }

    // Back to step 1 and forward again asks again; a press dropped as too
    // early asks nothing.
    registrations = 0;
    isDefault = false;
    WelcomeSetupModel model(settings, hooks());
    walkTo(model, 1);
    now += 1000000;
    model.primaryAction();
    now += 1000000;
    model.secondaryAction();
    EXPECT_EQ(model.step(), 1);
    now += 100000;
    model.primaryAction();
    EXPECT_EQ(registrations, 1);
    EXPECT_EQ(model.step(), 1);
    now += 1000000;
    model.primaryAction();
    EXPECT_EQ(registrations, 2);
    EXPECT_EQ(model.step(), 2);
}

TEST_F(WelcomeSetupModelTest, eachStepsButtonsDoWhatTheyPromise)
{
    settings.userName.set("Ancien");
    WelcomeSetupModel model(settings, hooks());
    // A replay starts with the stored name in the field.
    EXPECT_EQ(model.name(), "Ancien");

    // "Passer" empties the name, stores it empty and moves on.
    model.secondaryAction();
    EXPECT_EQ(model.step(), 1);
    EXPECT_EQ(model.name(), "");
    EXPECT_EQ(settings.userName.get(), "");
    EXPECT_NE(stored().find("\"userName\":\"\""), std::string::npos) << stored();

    // "Retour" goes back one step, also to the name step.
    now += 1000000;
    model.secondaryAction();
    EXPECT_EQ(model.step(), 0);
    model.setName("  Élodie-Marie  ");
    now += 1000000;
    model.primaryAction();
    EXPECT_EQ(settings.userName.get(), "Élodie-Marie");
    EXPECT_EQ(model.step(), 1);

    walkTo(model, 7);
    // "J'accepte" moves on and writes neither flag.
    now += 1000000;
    model.primaryAction();
    EXPECT_EQ(model.step(), 8);
    EXPECT_FALSE(settings.termsAccepted.get());
    EXPECT_FALSE(settings.hasOnboarded.get());
    EXPECT_EQ(stored().find("termsAcceptedV1\":true"), std::string::npos);
    // No way back from the last step; its primary action finishes.
    now += 1000000;
    model.secondaryAction();
    EXPECT_EQ(model.step(), 8);
    EXPECT_EQ(quits, 0);
    model.primaryAction();
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(model.step(), 8);
}

TEST_F(WelcomeSetupModelTest, refusingTheTermsQuitsAndKeepsBothFlagsAsTheyWere)
{
    for (bool replay : { false, true }) {
        quits = 0;
        settings.termsAccepted.set(replay);
        settings.hasOnboarded.set(false);
        WelcomeSetupModel model(settings, hooks());
        walkTo(model, 7);
        model.secondaryAction();
        EXPECT_EQ(quits, 1);
        EXPECT_EQ(model.step(), 7);
        EXPECT_EQ(settings.termsAccepted.get(), replay);
        EXPECT_FALSE(settings.hasOnboarded.get());
        EXPECT_EQ(finishes, 0);
    }
}

TEST_F(WelcomeSetupModelTest, titlesSubtitlesAndButtonsByStep)
{
    EXPECT_EQ(WelcomeSetupModel::title(0, ""), "Comment vous appelez-vous ?");
    EXPECT_EQ(WelcomeSetupModel::title(7, "Zoé"), "Votre vie privée d'abord");
    EXPECT_EQ(WelcomeSetupModel::title(8, "Zoé"), "Tout est prêt, Zoé.");
    EXPECT_EQ(WelcomeSetupModel::title(8, ""), "Tout est prêt.");
    // The texts speak of this computer, never of a Mac.
    for (int step = 0; step < WelcomeSetupModel::count; ++step) {
        std::string subtitle = WelcomeSetupModel::subtitle(step, std::string("Ctrl+Super+S"));
        EXPECT_EQ(subtitle.find("Mac"), std::string::npos) << step;
        EXPECT_EQ(subtitle.find("d'Vantrel"), std::string::npos) << step;
        EXPECT_FALSE(subtitle.empty()) << step;
    }
    EXPECT_EQ(WelcomeSetupModel::subtitle(0), "Votre prénom, pour vous saluer chaque jour. Il reste sur cet ordinateur.");
    EXPECT_EQ(WelcomeSetupModel::subtitle(4, std::string("Ctrl+Super+S")),
        "Dans une barre sur le côté, ou en haut comme d'habitude. Vous pourrez changer à tout moment avec Ctrl+Super+S.");
    EXPECT_EQ(WelcomeSetupModel::subtitle(4).find(" avec ."), std::string::npos);
    EXPECT_EQ(WelcomeSetupModel::subtitle(5), "Une teinte pour le verre de Vantrel, ou celle qui suit la lumière du jour, du matin au soir.");

    struct Buttons {
        int step;
        const char* primary;
        const char* secondary;
    };
    for (Buttons b : { Buttons { 0, "Continuer", "Passer" }, Buttons { 1, "Continuer", "Retour" }, Buttons { 6, "Continuer", "Retour" },
             Buttons { 7, "J'accepte", "Refuser et quitter" }, Buttons { 8, "Commencer à naviguer", "" } }) {
        EXPECT_EQ(WelcomeSetupModel::primaryLabel(b.step), b.primary) << b.step;
        EXPECT_EQ(WelcomeSetupModel::secondaryLabel(b.step), b.secondary) << b.step;
    }
}

}
}
