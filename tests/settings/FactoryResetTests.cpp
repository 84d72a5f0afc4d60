// The factory reset: the order of its steps with recorders in place of the
// ones that end the process, the dialog driven with the real pointer, the
// folders it agrees to delete, and, in a fresh copy of the test program, the
// program's own steps from the first to the exit, after which nothing may
// write a file again.
#include "SettingsTestSupport.h"
#include "TestWaits.h"

#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "platform/Uuid.h"
#include "settings/FactoryReset.h"
#include "settings/FactoryResetCard.h"
#include "settings/Row.h"
#include "shell/LaunchHooks.h"
#include "shell/SessionJournal.h"
#include "storage/DataFolders.h"
#include "storage/Debouncer.h"
#include "storage/SaveJSON.h"
#include "storage/ZelthProfile.h"

#include <glib/gstdio.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/spinner.h>

#include <optional>
#include <utility>

#include <signal.h>
#include <unistd.h>

namespace vantrel {
namespace {

// Steps that only write down what they were asked, in order.
struct Recorder {
    // Step names in the order in which they ran. Tests compare the whole list, so a missing, extra
    // or misplaced step fails.
    std::vector<std::string> calls;
    // The completion of the website data step, kept so that a test decides when that work is over.
    // It is empty until the step has run.
    std::function<void()> finishWebsiteData;
    // Used up from the front; once it is empty, a deletion succeeds. With { false, true } the
    // first attempt is refused and the second works.
    std::vector<bool> passwordAnswers; // What each deletion attempt answers.
    // Must hold one answer for each refusal, since the step reads the front without testing for an
    // empty list.
    std::vector<bool> retryAnswers;    // What the person answers each time some stayed.

    // The steps capture `this`, so the recorder must outlive them and stay at the same address.
    FactoryReset::Steps steps()
    {
        FactoryReset::Steps steps;
        steps.markRunning = [this] { calls.push_back("mark"); };
        // Does not call `done`, so the reset stays suspended here until the test calls
        // finishWebsiteData.
        steps.clearWebsiteData = [this](std::function<void()> done) {
            calls.push_back("website data");
            finishWebsiteData = std::move(done);
        };
        steps.stopWriting = [this] { calls.push_back("stop writing"); };
        steps.deletePasswords = [this] {
            calls.push_back("passwords");
            // The answer is copied into a plain bool before the erase, because a vector<bool>
            // hands out a proxy to an element that is about to go.
            bool gone = passwordAnswers.empty() ? true : passwordAnswers.front();
            if (!passwordAnswers.empty())
                passwordAnswers.erase(passwordAnswers.begin());
            return gone;
        };
        steps.passwordsLeft = [this](std::function<void(bool)> answer) {
            calls.push_back("asked");
            bool retry = retryAnswers.front();
            retryAnswers.erase(retryAnswers.begin());
            // Answers inside the step itself: true leads to another deletion attempt, false lets
            // the reset go on. The rest of the sequence therefore runs before this call returns.
            answer(retry);
        };
        steps.removeDataFolder = [this] { calls.push_back("data folder"); };
        steps.removePreferences = [this] { calls.push_back("preferences"); };
        steps.removeInstalledIcon = [this] { calls.push_back("icon"); };
        steps.relaunch = [this] { calls.push_back("relaunch"); };
        // Unlike a step that ends the process, this one returns, so the test gets control back and
        // can look at the list.
        steps.exit = [this] { calls.push_back("exit"); };
        return steps;
    }
};

using Calls = std::vector<std::string>;

TEST(FactoryResetTest, theStepsRunInOrderAndOnlyTheSecondAnswerTouchesThePasswords)
{
    // These steps are the same for both answers. The password deletion, when chosen, comes after
    // "stop writing" and before them, which makes nine steps in place of eight.
    const Calls tail { "data folder", "preferences", "icon", "relaunch", "exit" };
    for (auto passwords : { FactoryReset::Passwords::kept, FactoryReset::Passwords::deleted }) {
        Recorder recorder;
        FactoryReset::run(passwords, recorder.steps());
        // Marked first, then the reset waits for WebKit and nothing else runs.
        EXPECT_EQ(recorder.calls, (Calls { "mark", "website data" }));
        // Calling an empty std::function throws, so the test stops here if the step was not
        // reached.
        ASSERT_TRUE(recorder.finishWebsiteData);
        recorder.finishWebsiteData();
        Calls expected { "mark", "website data", "stop writing" };
        if (passwords == FactoryReset::Passwords::deleted)
            expected.push_back("passwords");
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(recorder.calls, expected);
    }
}

TEST(FactoryResetTest, passwordsThatStayAreNeverTakenForGoneAndThePersonChooses)
{
    // Refused twice, the person retries once and then goes on.
    Recorder retrying;
    // The first deletion is refused and the answer true starts a second. That one is refused too,
    // and the answer false moves on to the data folder with the passwords still in place.
    retrying.passwordAnswers = { false, false };
    retrying.retryAnswers = { true, false };
    FactoryReset::run(FactoryReset::Passwords::deleted, retrying.steps());
    retrying.finishWebsiteData();
    EXPECT_EQ(retrying.calls,
        (Calls { "mark", "website data", "stop writing", "passwords", "asked", "passwords", "asked", "data folder", "preferences", "icon", "relaunch", "exit" }));

    // Gone at the second try: no more question.
    Recorder unlocked;
    // Two attempts but one question: the second deletion succeeds, so the reset goes on without
    // asking, and a single answer is enough.
    unlocked.passwordAnswers = { false, true };
    unlocked.retryAnswers = { true };
    FactoryReset::run(FactoryReset::Passwords::deleted, unlocked.steps());
    unlocked.finishWebsiteData();
    EXPECT_EQ(unlocked.calls,
        (Calls { "mark", "website data", "stop writing", "passwords", "asked", "passwords", "data folder", "preferences", "icon", "relaunch", "exit" }));
}

TEST(FactoryResetTest, onlyTheApplicationFolderOrAProfileFolderInsideItIsEverDeleted)
{
    const std::string home = "/home/ana";
    const std::string app = "/home/ana/.local/share/Vantrel";
    // A random id as Uuid::text spells it. The lower-case form of the same id is listed below as
    // refused, so the exact spelling counts.
    const std::string id = Uuid::random().text();
    struct Case {
        std::string folder;
        std::string application;
        bool removable;
    };
    // Two shapes are accepted: the application folder itself, with or without a final slash, and
    // Profiles followed directly by one valid id. Other spellings with "./", "//" or ".." are
    // refused even where they lead to an accepted place. The application folder is judged as well:
    // when it is relative, empty, the root, the home folder or a folder like Documents, the answer
    // is false although both paths are equal.
    const Case cases[] = {
        { app, app, true },
        { app + "/", app, true },
        { app + "/Profiles/" + id, app, true },
        { "", app, false },
        { "/", app, false },
        { home, app, false },
        { "/home/ana/.local/share", app, false },
        { "relative/Vantrel", "relative/Vantrel", false },
        { app + "/Profiles", app, false },
        { app + "/Profiles/pas-un-uuid", app, false },
        { app + "/Profiles/" + Glib::ustring(id).lowercase(), app, false },
        { app + "/Profiles/" + id + "/Media", app, false },
        { app + "/Profiles/../../..", app, false },
        { app + "/./Profiles/" + id, app, false },
        { app + "//Profiles/" + id, app, false },
        { "/home/ana/.local/share/Autre", app, false },
        { "/Vantrel", "/Vantrel", true },
        { "/home/Vantrel", "/home/Vantrel", false }, // The application folder would be the home folder.
        { "/home/ana/Documents", "/home/ana/Documents", false },
        { "/", "/", false },
        { "", "", false },
    };
    for (const auto& test : cases) {
        // One case needs the application folder to be the home folder itself, so its home is
        // changed to match; the other cases share the same home.
        std::string caseHome = test.application == "/home/Vantrel" ? "/home/Vantrel" : home;
        EXPECT_EQ(FactoryReset::isRemovableDataFolder(test.folder, test.application, caseHome), test.removable)
            << "'" << test.folder << "' under '" << test.application << "'";
    }
}

TEST(FactoryResetTest, theDefaultProfileTakesTheWholeApplicationFolderAnotherProfileOnlyItsOwn)
{
    for (bool defaultProfile : { true, false }) {
        SCOPED_TRACE(defaultProfile);
        test::TemporaryFolder home;
        std::string app = joinPath(home.path(), "Vantrel");
        // Two profiles lie side by side under one application folder. The files directly in that
        // folder are the default profile's history and the journal.
        std::string other = joinPath(joinPath(app, "Profiles"), Uuid::random().text());
        std::string current = joinPath(joinPath(app, "Profiles"), Uuid::random().text());
        for (const auto& folder : { other, current })
            ensurePrivateDirectory(folder);
        ASSERT_TRUE(writeAtomically("[]", joinPath(app, "history.json")));
        ASSERT_TRUE(writeAtomically("x", joinPath(app, "journal.log")));
        ASSERT_TRUE(writeAtomically("[]", joinPath(other, "history.json")));
        ASSERT_TRUE(writeAtomically("[]", joinPath(current, "history.json")));

        // The temporary folder plays the home, so the application folder lies inside it without
        // being it.
        EXPECT_TRUE(FactoryReset::removeProfileFolder(defaultProfile ? app : current, app, home.path()));
        if (defaultProfile) {
            EXPECT_FALSE(g_file_test(app.c_str(), G_FILE_TEST_EXISTS)) << "every profile and the journal go with it";
        } else {
            EXPECT_FALSE(directoryExists(current));
            EXPECT_TRUE(fileExists(joinPath(other, "history.json")));
            EXPECT_TRUE(fileExists(joinPath(app, "history.json")));
            EXPECT_TRUE(fileExists(joinPath(app, "journal.log")));
        }
    }
    // A folder it does not recognise stays, with everything in it.
    test::TemporaryFolder stranger;
    ASSERT_TRUE(writeAtomically("à moi", stranger.file("notes.txt")));
    // The folder is given as its own application folder, as in the Documents case above, so equal
    // paths alone are not enough. A false result must mean that nothing was touched.
    EXPECT_FALSE(FactoryReset::removeProfileFolder(stranger.path(), stranger.path(), "/home/ana"));
    EXPECT_TRUE(fileExists(stranger.file("notes.txt")));
}

TEST(FactoryResetTest, wipedPreferencesLeaveNoFileAndAreNeverWrittenAgain)
{
    test::TemporaryFolder folder;
    {
        // The block ends the life of this object before the last check, because a destructor that
        // saved pending changes would bring the file back.
        Defaults defaults(folder.file("preferences.json"));
        defaults.setBool("hasOnboardedV3", true);
        defaults.synchronize();
        // The file must be there first, or its absence after the wipe would prove nothing.
        ASSERT_TRUE(fileExists(folder.file("preferences.json")));
        // A change still waiting for its write when the reset comes.
        defaults.setString("accent", "#FF0000");
        defaults.wipe();
        EXPECT_FALSE(fileExists(folder.file("preferences.json")));
        // The values in memory go too, so nothing of the old settings can be read or saved later.
        EXPECT_FALSE(defaults.has("hasOnboardedV3"));
        // After the wipe, neither a new value nor an explicit synchronize may reach the disk.
        defaults.setBool("termsAcceptedV1", true);
        defaults.synchronize();
        // Gives a delayed write, if one were still scheduled, time to fire.
        ASSERT_TRUE(test::runPast(0.1));
        EXPECT_FALSE(fileExists(folder.file("preferences.json")));
    }
    // Waits for the work still in the disk queue, so that the absence checked next is final.
    SerialQueue::disk().drain();
    EXPECT_FALSE(fileExists(folder.file("preferences.json"))) << "not even when the defaults go away";
}

// Shows a card on the recorder's steps, so choosing a wipe fills a list and neither deletes
// anything nor ends the process.
class FactoryResetCardTest : public ::testing::Test {
protected:
    FactoryResetCardTest() { test::ensureToolkit(); }

    // The card is a managed widget that belongs to its window, so `card` and the returned
    // reference are valid only while `shown` holds that window.
    FactoryResetCard& show()
    {
        card = Gtk::make_managed<FactoryResetCard>(recorder.steps());
        shown = std::make_unique<test::ShownWidget>(*card, 660, 300);
        return *card;
    }

    // Waits until the dialog is mapped, since a click needs a button on screen, then looks for the
    // exact label. When there is none it records a failure and returns the first button, only so
    // that the reference is valid. Calling it and ignoring the result checks that the button
    // exists.
    Gtk::Button& dialogButton(const std::string& label)
    {
        EXPECT_TRUE(test::runUntil([&] { return card->dialog() && card->dialog()->get_mapped(); }, 5));
        for (auto* button : test::descendants<Gtk::Button>(*card->dialog())) {
            if (std::string(button->get_label()) == label)
                return *button;
        }
        ADD_FAILURE() << "no button " << label;
        return *test::descendants<Gtk::Button>(*card->dialog()).front();
    }

    // Declared before `shown`, so it is destroyed after it: the card's steps still refer to it
    // until the window is gone.
    Recorder recorder;
    FactoryResetCard* card { nullptr };
    std::unique_ptr<test::ShownWidget> shown;
};

TEST_F(FactoryResetCardTest, cancellingChangesNothingAndKeepsTheButton)
{
    auto& reset = show();
    auto rows = test::descendants<Row>(reset);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(std::string(rows[0]->titleLabel().get_text()), "Remettre Vantrel à neuf");
    ASSERT_NE(reset.resetButton(), nullptr);
    EXPECT_EQ(std::string(reset.resetButton()->get_label()), "Réinitialiser…");

    ASSERT_TRUE(test::input::click(*reset.resetButton()));
    auto& dialog = *reset.dialog();
    ASSERT_TRUE(test::runUntil([&] { return dialog.get_mapped(); }, 5));
    EXPECT_NE(test::findLabel(dialog, "Réinitialiser Vantrel ?"), nullptr);
    EXPECT_NE(test::findLabel(dialog, "Cette action est définitive. Vantrel va se relancer."), nullptr);
    // These two calls are checks in themselves: a missing button records a failure.
    dialogButton("Tout effacer, sauf mes mots de passe");
    dialogButton("Tout effacer, mots de passe compris");
    ASSERT_TRUE(test::input::click(dialogButton("Annuler")));
    ASSERT_TRUE(test::runUntil([&] { return reset.dialog() == nullptr; }, 5));
    // A step started late by the closing dialog would have time to appear in the list before it is
    // found empty.
    ASSERT_TRUE(test::runPast(0.2));
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_NE(reset.resetButton(), nullptr);
    EXPECT_FALSE(reset.isWorking());
}

TEST_F(FactoryResetCardTest, eachWipeStartsTheResetAndASpinnerTakesTheButtonsPlace)
{
    for (const std::string choice : { "Tout effacer, sauf mes mots de passe", "Tout effacer, mots de passe compris" }) {
        SCOPED_TRACE(choice);
        // Assigned in place, so the member keeps the address that the steps capture. The card of
        // the round before is already gone, as each round closes its window at the end.
        recorder = Recorder {};
        auto& reset = show();
        ASSERT_TRUE(test::input::click(*reset.resetButton()));
        ASSERT_TRUE(test::input::click(dialogButton(choice)));
        // The recorder holds back the website data completion, so the card stays in its working
        // state while the next lines look at it.
        ASSERT_TRUE(test::runUntil([&] { return reset.isWorking(); }, 5));
        EXPECT_EQ(reset.resetButton(), nullptr);
        ASSERT_NE(reset.spinner(), nullptr);
        EXPECT_TRUE(reset.spinner()->get_spinning());
        ASSERT_TRUE(recorder.finishWebsiteData);
        recorder.finishWebsiteData();
        bool withPasswords = choice == "Tout effacer, mots de passe compris";
        EXPECT_EQ(std::count(recorder.calls.begin(), recorder.calls.end(), "passwords"), withPasswords ? 1 : 0);
        // The recorder's exit returns, so the list can show that the reset reached its last step.
        EXPECT_EQ(recorder.calls.back(), "exit");
        shown.reset();
    }
}

// The program's own steps, none replaced, in a process of their own on a home
// and XDG folders of the test's (never this machine's): what they remove,
// what they keep, the process they end and the program they start again.
TEST(FactoryResetProgram, theRealStepsRemoveOnlyTheProgramsFoldersAndRelaunchIt)
{
    // Two rounds: the default profile, whose reset takes everything of the program's, and another
    // profile, whose reset must leave its neighbours alone.
    for (bool defaultProfile : { true, false }) {
        SCOPED_TRACE(defaultProfile ? "default profile" : "another profile");
        test::TemporaryFolder root;
        std::string data = root.file("data");
        std::string config = root.file("config");
        std::string cache = root.file("cache");
        std::string home = root.file("home");
        // The path goes to the child as VANTREL_RELAUNCH_MARK; a file there at the end is the
        // proof that a new copy started.
        std::string mark = root.file("relaunched");
        std::string app = joinPath(data, "Vantrel");
        std::string caches = joinPath(cache, "Vantrel");
        std::string preferences = joinPath(joinPath(config, "Vantrel"), "preferences.json");
        // The default profile has a fixed id and keeps its files directly in the application
        // folder. Another profile gets a random id and a folder under Profiles.
        Uuid current = defaultProfile ? ZelthProfile::defaultID : Uuid::random();
        Uuid other = Uuid::random();
        // The data and cache folders share one layout, so the same function serves both with a
        // different base.
        auto profileFolder = [](const std::string& base, const Uuid& id) { return joinPath(joinPath(base, "Profiles"), id.text()); };
        // Makes the missing parent folders first and tells whether the file was written, so the
        // caller can assert on it.
        auto put = [](const std::string& text, const std::string& file) {
            gchar* folder = g_path_get_dirname(file.c_str());
            g_mkdir_with_parents(folder, 0700);
            g_free(folder);
            return writeAtomically(text, file);
        };

        // A day of use: the preferences naming the current profile, the
        // application folder with the journal and two profiles, their caches.
        g_mkdir_with_parents(joinPath(config, "Vantrel").c_str(), 0700);
        {
            // The block closes these preferences before the child starts, so the child reads a
            // finished file and this process does not write to it later.
            Defaults defaults(preferences);
            defaults.setBool("hasOnboardedV3", true);
            std::vector<ZelthProfile> profiles { ZelthProfile::defaultProfile, { other, "Maison", "#FF0000", "letter" } };
            // The default profile is already in the list; adding it again would make it appear
            // twice.
            if (!defaultProfile)
                profiles.push_back({ current, "Travail", "#00FF00", "letter" });
            ZelthProfile::save(defaults, profiles);
            // The child learns from this value which profile is the current one, and so which
            // folders its reset may remove.
            defaults.setString("zelthCurrentProfile", current.text());
            defaults.synchronize();
        }
        ASSERT_TRUE(fileExists(preferences));
        std::vector<std::string> programFiles { joinPath(app, "history.json"), joinPath(app, "journal.log"),
            joinPath(profileFolder(app, other), "history.json"), joinPath(caches, "WebKitCache/entrée"),
            joinPath(profileFolder(caches, other), "WebKitCache/entrée") };
        if (!defaultProfile) {
            programFiles.push_back(joinPath(profileFolder(app, current), "history.json"));
            programFiles.push_back(joinPath(profileFolder(caches, current), "WebKitCache/entrée"));
        }
        // What is not the program's, some of it beside its folders.
        std::vector<std::string> othersFiles { joinPath(data, "Autre/notes.txt"), joinPath(data, "VantrelNotes/notes.txt"),
            joinPath(config, "autre.conf"), joinPath(cache, "Autre/entrée"), joinPath(home, "Documents/lettre.txt") };
        for (const auto& file : programFiles)
            ASSERT_TRUE(put("x", file)) << file;
        // VantrelNotes begins with the same letters as the program's folder, so a removal by
        // prefix would show. The text differs from the "x" of the program's files and is read back
        // at the end, which also catches a file that was emptied or replaced.
        for (const auto& file : othersFiles)
            ASSERT_TRUE(put("à garder", file)) << file;

        // The changes go into a copy meant for the child, while this process keeps its own
        // folders.
        gchar** environment = g_get_environ();
        for (auto [name, value] : { std::pair { "XDG_DATA_HOME", data }, { "XDG_CONFIG_HOME", config }, { "XDG_CACHE_HOME", cache },
                 { "HOME", home }, { "VANTREL_RELAUNCH_MARK", mark } })
            environment = g_environ_setenv(environment, name, value.c_str(), TRUE);
        // The real exit step ends the process that runs it, so the reset runs in a separate
        // program and not in the test itself.
        const char* argv[] = { VANTREL_FACTORY_RESET_CHILD, "reset", nullptr };
        GPid child = 0;
        GError* error = nullptr;
        // G_SPAWN_DO_NOT_REAP_CHILD leaves the ended child to the watch below; without it there
        // would be no exit status to check.
        bool spawned = g_spawn_async(nullptr, const_cast<gchar**>(argv), environment, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &child, &error);
        g_strfreev(environment);
        ASSERT_TRUE(spawned) << (error ? error->message : "");
        // The watch writes here through a pointer, so this must live until the callback has run.
        // That is why the timeout path kills the child and waits for the watch before FAIL leaves
        // the function.
        std::optional<int> status;
        g_child_watch_add(child, [](GPid pid, gint waitStatus, gpointer data) {
            *static_cast<std::optional<int>*>(data) = waitStatus;
            g_spawn_close_pid(pid);
        }, &status);
        if (!test::runUntil([&] { return status.has_value(); }, 60)) {
            kill(child, SIGKILL);
            EXPECT_TRUE(test::runUntil([&] { return status.has_value(); }, 5)) << "the killed reset was never reaped";
            FAIL() << "the reset did not end its process";
        }
        // Takes the raw wait status and accepts only a normal exit with code 0, so a child ended
        // by a signal fails as well.
        EXPECT_TRUE(g_spawn_check_wait_status(*status, nullptr)) << "the reset ends its process with success";

        EXPECT_FALSE(fileExists(preferences));
        if (defaultProfile) {
            EXPECT_FALSE(g_file_test(app.c_str(), G_FILE_TEST_EXISTS)) << "every profile and the journal go with the default one";
            EXPECT_FALSE(g_file_test(caches.c_str(), G_FILE_TEST_EXISTS));
        } else {
            EXPECT_FALSE(g_file_test(profileFolder(app, current).c_str(), G_FILE_TEST_EXISTS));
            EXPECT_FALSE(g_file_test(profileFolder(caches, current).c_str(), G_FILE_TEST_EXISTS));
            for (const auto& file : programFiles) {
                // Paths that contain the current id belonged to the removed profile. Of the seven
                // files written in this round, the other five must still be there.
                if (file.find(current.text()) == std::string::npos) {
                    EXPECT_TRUE(fileExists(file)) << "another profile's file stays: " << file;
                }
            }
        }
        for (const auto& file : othersFiles)
            EXPECT_EQ(readFile(file).value_or(""), "à garder") << file;
        // The fresh copy starts once the reset's process is gone.
        EXPECT_TRUE(test::runUntil([&] { return fileExists(mark); }, 20)) << "no relaunch";
    }
}

// In a fresh copy of the test program: the program's own steps, WebKit and
// the relaunch aside. The exit step checks that nothing came back.
TEST(FactoryResetProgram, afterTheResetNoStoreWritesAFileOrAFolderAgain)
{
    // The style is a setting of the whole test program, so it is saved here and put back at the
    // end. "threadsafe" runs the test program again for the death test, where a mere fork would
    // inherit the state left by earlier tests.
    std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A lambda keeps the commas of this code out of the macro's arguments. The body runs only in
    // the child process, and the parent judges it by the exit code: 0 when nothing came back, 1
    // when a check failed, 2 when the reset returned.
    auto body = [] {
            Defaults::standard().setBool("hasOnboardedV3", true);
            Defaults::standard().synchronize();
            // Both paths are read before the reset and copied into the exit step, so its checks do
            // not depend on what these functions answer afterwards.
            std::string app = applicationFolder();
            std::string root = dataRoot();
            writeAtomically("[]", joinPath(root, "history.json"));
            ensurePrivateDirectory(joinPath(joinPath(app, "Profiles"), Uuid::random().text()));
            SessionJournal::shared().log("Lancement.");
            // A store's save still waiting for its debounce.
            Debouncer pending(0.05);
            pending.schedule([root] { writeAtomically("[1]", joinPath(root, "privacy-stats.json")); });

            // Static, so the relaunch step can set it and the exit step read it without capturing
            // it.
            static bool relaunched = false;
            auto steps = FactoryReset::standardSteps();
            // Reports completion at once, so the reset goes on without starting WebKit.
            steps.clearWebsiteData = [](std::function<void()> done) { done(); };
            steps.relaunch = [] { relaunched = true; };
            // `pending` can be captured by reference because this step ends the process from
            // inside the reset, while the locals of the body still exist.
            steps.exit = [app, root, &pending] {
                // Everything a late store or the journal could still try.
                pending.schedule([root] { writeAtomically("[2]", joinPath(root, "privacy-stats.json")); });
                // Four times the debounce delay of 0.05 seconds, so a save that was still allowed
                // to run would have run by now.
                EXPECT_TRUE(test::runPast(0.2));
                // After the debounced save, the other ways to the disk are tried in turn: a direct
                // save, the preferences, the journal and the creation of the data folder. The
                // queue and the journal are drained, so that no write is still on its way when the
                // checks begin.
                saveJSONBytesTo(std::string("[]"), joinPath(root, "history.json"));
                SerialQueue::disk().drain();
                Defaults::standard().setBool("termsAcceptedV1", true);
                Defaults::standard().synchronize();
                SessionJournal::shared().log("Encore là ?");
                SessionJournal::shared().drain(2);
                ensurePrivateDirectory(root);
                // Keeps the first failed check only; an empty text means that all of them passed.
                std::string failure;
                if (!LaunchHooks::factoryResetRunning)
                    failure = "the reset was not marked";
                else if (!relaunched)
                    failure = "no relaunch";
                else if (g_file_test(app.c_str(), G_FILE_TEST_EXISTS))
                    failure = "the application folder is there";
                else if (fileExists(Defaults::standardFilePath()))
                    failure = "the preferences file is there";
                // Must come after the checks, since it removes the folders they look at, and
                // before _exit, which runs no destructor or exit handler that could clean up.
                removeRecursively(test::testHome());
                if (!failure.empty())
                    std::fprintf(stderr, "%s\n", failure.c_str());
                // _exit leaves at once, so no destructor or exit handler gets a chance to write a
                // file after the checks.
                _exit(failure.empty() ? 0 : 1);
            };
            FactoryReset::run(FactoryReset::Passwords::kept, steps);
            // Reached only if the exit step did not end the process; the code 2 tells this apart
            // from a failed check.
            std::fprintf(stderr, "the reset returned\n");
            _exit(2);
    };
    EXPECT_EXIT(body(), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

}
}
