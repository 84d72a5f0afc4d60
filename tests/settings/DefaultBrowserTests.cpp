/*
 * Drives the real registration of the default browser on desktop entries and a mimeapps.list in
 * the user's data and config folders, then compares what the program, its card and the xdg-mime
 * tool report. The fixture installs two entries, waits until GIO knows both, and clears the
 * associations before and after each test, because they outlive a single test. Requests are
 * asynchronous: a test clicks the card's button or calls makeDefaultBrowser, then runs the main
 * loop until the answer arrives. Changes made to the files from outside also need such a wait,
 * since GIO learns of them through file monitors.
 */
#include "SettingsTestSupport.h"
#include "TestWaits.h"

#include "platform/DefaultBrowser.h"
#include "platform/DesktopEntry.h"
#include "platform/FileSystem.h"
#include "platform/Resources.h"
#include "settings/ApplicationReturn.h"
#include "settings/DefaultBrowserCard.h"

#include <giomm/appinfo.h>
#include <giomm/desktopappinfo.h>
#include <glib/gstdio.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace vantrel {
namespace {

// An id, not a path: GIO looks it up in its applications folders, and installDesktopEntry uses it
// as the file name.
constexpr const char* otherBrowser = "autre-navigateur.desktop";

std::string applicationsFolder()
{
    return std::string(g_get_user_data_dir()) + "/applications";
}

// GIO keeps the user's own default associations in this file, so a test can read the result here
// or block the write.
std::string mimeAppsList()
{
    return std::string(g_get_user_config_dir()) + "/mimeapps.list";
}

// A desktop entry of the test's own data folder. It names no content type,
// so only an explicit default makes it the browser.
void installDesktopEntry(const std::string& id, const std::string& name)
{
    g_mkdir_with_parents(applicationsFolder().c_str(), 0700);
    std::string text = "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true %U\nTerminal=false\n";
    // A failed assertion leaves only this helper, not the test that called it. The fixture's wait
    // for the entries then reports the missing one.
    ASSERT_TRUE(writeAtomically(text, applicationsFolder() + "/" + id));
}

// Who opens each registered type now (the desktop entry's id, or "none").
std::vector<std::string> handlers()
{
    // The ids follow the order of registeredTypes, so a test can compare them with a vector of
    // three equal ids.
    std::vector<std::string> ids;
    for (const char* type : DefaultBrowser::registeredTypes) {
        auto application = Gio::AppInfo::get_default_for_type(type, false);
        ids.push_back(application ? application->get_id() : "none");
    }
    return ids;
}

// What the desktop's own tool answers for `type`, run with the test's XDG
// folders and no desktop session, so it reads only the test's files.
std::string xdgMimeDefault(const std::string& type)
{
    // An unset or empty XDG_DATA_DIRS or XDG_CONFIG_DIRS falls back on the system's folders, so
    // both must name a real folder with nothing in it.
    std::string empty = std::string(g_get_user_data_dir()) + "/../empty-system";
    g_mkdir_with_parents(empty.c_str(), 0700);
    // This is a copy, so the test's own environment stays as it is. Each change may move the
    // array, which is why the returned pointer replaces the old one and a single g_strfreev at the
    // end is enough.
    gchar** environment = g_get_environ();
    environment = g_environ_setenv(environment, "XDG_DATA_DIRS", empty.c_str(), TRUE);
    environment = g_environ_setenv(environment, "XDG_CONFIG_DIRS", empty.c_str(), TRUE);
    // With no desktop named, xdg-mime does its generic lookup in the files and does not hand the
    // question to a desktop's own tool.
    environment = g_environ_unsetenv(environment, "XDG_CURRENT_DESKTOP");
    environment = g_environ_unsetenv(environment, "DESKTOP_SESSION");
    std::string command[] = { "xdg-mime", "query", "default", type };
    // The pointers lead into the strings of `command`, which must stay unchanged until the spawn
    // returns.
    char* argv[] = { command[0].data(), command[1].data(), command[2].data(), command[3].data(), nullptr };
    gchar* output = nullptr;
    gint status = 0;
    bool ran = g_spawn_sync(nullptr, argv, environment, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &output, nullptr, &status, nullptr);
    g_strfreev(environment);
    // The output stays null when the tool could not be started. The answer is then empty and
    // matches no desktop id.
    std::string answer = ran && output ? output : "";
    g_free(output);
    // The tool ends its answer with a line break, which would make the comparison with an id fail.
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == ' '))
        answer.pop_back();
    return answer;
}

// An entry path the desktop cannot read and the program cannot write: a
// folder stands where the file would be.
constexpr const char* unwritableID = "bloque.desktop";

// A plain file can be neither opened for writing nor renamed onto a folder. Making the folder a
// second time does no harm, so more than one test may call this in the same process.
void blockEntry()
{
    g_mkdir_with_parents((applicationsFolder() + "/" + unwritableID).c_str(), 0700);
}

enum class Registered { none, other, ours };

// Clears the associations first in each case, so the result does not depend on what was registered
// before. `none` stops there; the other two register one entry for all the types.
void registerDefault(Registered who)
{
    for (const char* type : DefaultBrowser::registeredTypes)
        Gio::AppInfo::reset_type_associations(type);
    if (who == Registered::none)
        return;
    // The lookup gives null for an entry GIO does not know yet, so this must come after the
    // fixture's wait.
    auto application = Gio::DesktopAppInfo::create(who == Registered::ours ? DefaultBrowser::desktopFileID : otherBrowser);
    ASSERT_TRUE(application);
    for (const char* type : DefaultBrowser::registeredTypes)
        application->set_as_default_for_type(type);
}

// Gives each test both entries, known to the desktop, and no explicit default.
class DefaultBrowserTest : public ::testing::Test {
protected:
    DefaultBrowserTest()
    {
        test::ensureToolkit();
        // Written anew for each test: one of them removes Vantrel's entry and lets the program
        // write its own in that place.
        installDesktopEntry(DefaultBrowser::desktopFileID, "Vantrel");
        installDesktopEntry(otherBrowser, "Autre navigateur");
        // The desktop learns of new entries through its file monitors.
        EXPECT_TRUE(test::runUntil([] { return Gio::DesktopAppInfo::create(otherBrowser) && Gio::DesktopAppInfo::create(DefaultBrowser::desktopFileID); }, 5)) << "the desktop never learnt of the entries";
        registerDefault(Registered::none);
    }
    ~DefaultBrowserTest() override { registerDefault(Registered::none); }
};

TEST_F(DefaultBrowserTest, theCardShowsWhatTheDesktopSays)
{
    struct Case {
        const char* name;
        Registered registered;
        bool isDefault;
        const char* title;
    };
    // No default and another browser look the same on the card; only Vantrel's own registration
    // changes the title, the detail and the control.
    const Case cases[] = {
        { "none", Registered::none, false, "Faire de Vantrel votre navigateur" },
        { "other", Registered::other, false, "Faire de Vantrel votre navigateur" },
        { "ours", Registered::ours, true, "Vantrel est votre navigateur" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        registerDefault(testCase.registered);
        EXPECT_EQ(DefaultBrowser::isDefaultBrowser(), testCase.isDefault);
        auto* card = Gtk::make_managed<DefaultBrowserCard>();
        test::ShownWidget shown(*card, 640, 120);
        EXPECT_EQ(card->isDefault(), testCase.isDefault);
        EXPECT_EQ(std::string(card->titleLabel().get_text()), testCase.title);
        // The button and the badge exclude each other: in each case one pointer is set and the
        // other is null.
        EXPECT_EQ(card->makeDefaultButton() != nullptr, !testCase.isDefault);
        EXPECT_EQ(card->defaultBadge() != nullptr, testCase.isDefault);
        if (testCase.isDefault) {
            EXPECT_TRUE(test::findLabel(*card->defaultBadge(), "Par défaut"));
            EXPECT_EQ(std::string(card->detailLabel().get_text()), "Liens des mails, des messages et des apps, pages HTML et PDF s'ouvrent dans Vantrel.");
        } else {
            EXPECT_EQ(card->makeDefaultButton()->get_label(), "Définir par défaut");
            EXPECT_EQ(std::string(card->detailLabel().get_text()), "Tous les liens de cet ordinateur s'ouvriront dans Vantrel, avec son bouclier.");
        }
    }
}

TEST_F(DefaultBrowserTest, definingTheDefaultRegistersTheThreeTypesAndTheCardFollows)
{
    // With another browser registered first, success has to replace an existing association, not
    // just fill an empty one.
    registerDefault(Registered::other);
    auto* card = Gtk::make_managed<DefaultBrowserCard>();
    test::ShownWidget shown(*card, 640, 120);
    ASSERT_NE(card->makeDefaultButton(), nullptr);
    ASSERT_TRUE(test::input::click(*card->makeDefaultButton()));
    // The click only starts the request. The card changes when the answer comes through the main
    // loop, so the state is polled and not read at once.
    ASSERT_TRUE(test::runUntil([&] { return card->isDefault(); }, 5));
    EXPECT_EQ(std::string(card->titleLabel().get_text()), "Vantrel est votre navigateur");
    EXPECT_EQ(card->makeDefaultButton(), nullptr);
    EXPECT_EQ(handlers(), std::vector<std::string>(3, DefaultBrowser::desktopFileID));
    // As the desktop's own tools read it.
    auto mimeApps = readFile(mimeAppsList()).value_or("");
    EXPECT_NE(mimeApps.find("x-scheme-handler/https=studio.quilm.Vantrel.desktop"), std::string::npos) << mimeApps;
}

TEST_F(DefaultBrowserTest, withoutAnInstalledEntryTheUsersEntryIsWrittenThenRegistered)
{
    // A start from the build tree: the desktop knows no Vantrel.
    registerDefault(Registered::other);
    std::string entryPath = applicationsFolder() + "/" + DefaultBrowser::desktopFileID;
    ASSERT_EQ(g_remove(entryPath.c_str()), 0);
    // GIO may go on answering from its cache until its monitor reports the removal. Clicking
    // sooner could test the case where the entry is installed.
    ASSERT_TRUE(test::runUntil([] { return !Gio::DesktopAppInfo::create(DefaultBrowser::desktopFileID); }, 10));

    auto* card = Gtk::make_managed<DefaultBrowserCard>();
    test::ShownWidget shown(*card, 640, 120);
    ASSERT_NE(card->makeDefaultButton(), nullptr);
    ASSERT_TRUE(test::input::click(*card->makeDefaultButton()));
    // This path writes an entry before it registers it, hence a longer limit than the 5 seconds
    // used when the entry exists.
    ASSERT_TRUE(test::runUntil([&] { return card->isDefault(); }, 20));
    EXPECT_FALSE(card->failureLabel().get_visible());
    EXPECT_EQ(handlers(), std::vector<std::string>(3, DefaultBrowser::desktopFileID));

    // The entry starts the program that runs now, with the address.
    auto entry = readFile(entryPath).value_or("");
    // The expected line uses the same quoting function as the program's entries, so a path that
    // needs quotes matches too. The line break in the pattern means that nothing may follow %U.
    EXPECT_NE(entry.find("Exec=" + DesktopEntry::quotedExecProgram(Resources::executablePath()) + " %U\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("x-scheme-handler/https;"), std::string::npos) << entry;
    // As the desktop's own tool reads it.
    EXPECT_EQ(xdgMimeDefault("x-scheme-handler/https"), DefaultBrowser::desktopFileID);
    EXPECT_EQ(xdgMimeDefault("text/html"), DefaultBrowser::desktopFileID);
}

TEST_F(DefaultBrowserTest, theCompletionRunsOnceEvenWhenRegistrationsFail)
{
    registerDefault(Registered::other);
    // `breakIt` sets up the fault before the request and `mendIt` removes it afterwards, so the
    // next case starts from usable files. The first case mends nothing, because its folder only
    // blocks an id kept for failures.
    struct Case {
        const char* name;
        std::function<void()> breakIt;
        std::function<void()> mendIt;
        std::string desktopID;
        const char* failure;
    };
    const Case cases[] = {
        // No entry installed, and none can be written.
        { "entry unwritable", [] { blockEntry(); }, [] { }, unwritableID,
            "Vantrel n'a pas pu devenir le navigateur par défaut : son entrée d'application n'a pas pu être écrite." },
        // The desktop's settings file cannot be written.
        {
            "unwritable",
            [] {
                // The list is moved aside, not deleted, and a folder takes over its name, so
                // nothing can be written as a file at that path.
                std::string saved = mimeAppsList() + ".saved";
                g_rename(mimeAppsList().c_str(), saved.c_str());
                g_mkdir(mimeAppsList().c_str(), 0700);
            },
            [] {
                // The folder must go first, since a file cannot be renamed onto a folder. g_rmdir
                // succeeds only if the folder is still empty.
                g_rmdir(mimeAppsList().c_str());
                std::string saved = mimeAppsList() + ".saved";
                g_rename(saved.c_str(), mimeAppsList().c_str());
            },
            DefaultBrowser::desktopFileID,
            "Vantrel n'a pas pu devenir le navigateur par défaut : le bureau a refusé de l'enregistrer.",
        },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        testCase.breakIt();
        // The completion writes to these two by reference, so they must live until it has run; the
        // waits below stay in the same round of the loop.
        int completions = 0;
        std::optional<std::string> failure;
        DefaultBrowser::makeDefaultBrowser(
            [&](std::optional<std::string> said) {
                ++completions;
                failure = said;
            },
            testCase.desktopID);
        // Returns at once; the completion comes later, on the main loop.
        EXPECT_EQ(completions, 0);
        EXPECT_TRUE(test::runUntil([&] { return completions > 0; }, 5));
        // The wait before stops at the first completion. These 0.3 seconds more give a second one
        // time to show, which the count of 1 then rules out.
        ASSERT_TRUE(test::runPast(0.3));
        EXPECT_EQ(completions, 1);
        // Nothing claims a success that did not happen, and the refusal is said.
        EXPECT_FALSE(DefaultBrowser::isDefaultBrowser());
        // "none" stands for a completion without a message, so a false success gives a readable
        // mismatch.
        EXPECT_EQ(failure.value_or("none"), testCase.failure);
        testCase.mendIt();
    }
}

TEST_F(DefaultBrowserTest, aCardWhoseRequestFailsKeepsItsButtonAndSaysWhy)
{
    blockEntry();
    // The card takes the id of the entry to register, here the one whose path is blocked.
    auto* card = Gtk::make_managed<DefaultBrowserCard>(unwritableID);
    test::ShownWidget shown(*card, 640, 120);
    ASSERT_NE(card->makeDefaultButton(), nullptr);
    EXPECT_FALSE(card->failureLabel().get_visible());
    ASSERT_TRUE(test::input::click(*card->makeDefaultButton()));
    ASSERT_TRUE(test::runUntil([&] { return card->failureLabel().get_visible(); }, 5));
    EXPECT_EQ(std::string(card->failureLabel().get_text()),
        "Vantrel n'a pas pu devenir le navigateur par défaut : son entrée d'application n'a pas pu être écrite.");
    // After a failure the card must stay ready for another try: same title, same button, and the
    // reason shown beside them.
    EXPECT_FALSE(card->isDefault());
    EXPECT_NE(card->makeDefaultButton(), nullptr);
    EXPECT_EQ(std::string(card->titleLabel().get_text()), "Faire de Vantrel votre navigateur");
}

TEST_F(DefaultBrowserTest, twoQuickPressesRunTwoRequestsThatEachFinishOnce)
{
    int first = 0;
    int second = 0;
    // Nothing runs the main loop between the two calls, so the second request starts before the
    // first has completed.
    DefaultBrowser::makeDefaultBrowser([&](std::optional<std::string>) { ++first; });
    DefaultBrowser::makeDefaultBrowser([&](std::optional<std::string>) { ++second; });
    EXPECT_TRUE(test::runUntil([&] { return first && second; }, 5));
    ASSERT_TRUE(test::runPast(0.3));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_TRUE(DefaultBrowser::isDefaultBrowser());

    // The same through the card's button, pressed twice in a row.
    registerDefault(Registered::other);
    auto* card = Gtk::make_managed<DefaultBrowserCard>();
    test::ShownWidget shown(*card, 640, 120);
    // Taken before the presses, because the card gives null here once Vantrel has become the
    // default.
    Gtk::Button* button = card->makeDefaultButton();
    ASSERT_NE(button, nullptr);
    // Both presses arrive before the first request is answered.
    ASSERT_TRUE(test::input::click(*button, 1, 2));
    ASSERT_TRUE(test::runUntil([&] { return card->isDefault(); }, 5));
    EXPECT_EQ(handlers(), std::vector<std::string>(3, DefaultBrowser::desktopFileID));
}

TEST_F(DefaultBrowserTest, anotherBrowserChosenOutsideShowsWhenTheProgramIsActiveAgain)
{
    registerDefault(Registered::ours);
    auto* card = Gtk::make_managed<DefaultBrowserCard>();
    test::ShownWidget shown(*card, 640, 120);
    // Only the card's window is watched. The second window below is left out on purpose, so giving
    // it the focus counts as leaving the program.
    ApplicationReturn::shared().watch(shown.window());
    ASSERT_TRUE(test::input::focusWindow(*card));
    // The program must be seen as active before it is left, so that coming back later is a real
    // change from inactive to active.
    ASSERT_TRUE(test::runUntil([] { return ApplicationReturn::shared().isActive(); }, 5));
    ASSERT_TRUE(card->isDefault());

    // The person goes to another program (a window that is not ours)...
    Gtk::Window elsewhere;
    elsewhere.set_default_size(200, 100);
    elsewhere.present();
    ASSERT_TRUE(test::waitUntilDrawn(elsewhere));
    ASSERT_TRUE(test::input::focusWindow(elsewhere));
    ASSERT_TRUE(test::runUntil([] { return !ApplicationReturn::shared().isActive(); }, 5));

    // ...where another browser becomes the default, by the desktop's tool.
    std::vector<std::string> command { "xdg-mime", "default", otherBrowser };
    // xdg-mime takes the entry first and then any number of types, so one call changes all of
    // them.
    for (const char* type : DefaultBrowser::registeredTypes)
        command.push_back(type);
    // The pointers lead into the strings of `command`, so nothing may be added to it from here on.
    // The array must end with a null.
    std::vector<char*> argv;
    for (auto& part : command)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    gint status = 0;
    // With a null environment the tool inherits the test's own, so it writes the same
    // mimeapps.list that GIO reads here.
    ASSERT_TRUE(g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status, nullptr));
    // A successful spawn only means that the tool ran; whether it did its work is in the exit
    // status.
    ASSERT_EQ(status, 0);
    // GIO notices the change on disk after a delay. Only once it does is the card's unchanged
    // answer known to be an old one.
    ASSERT_TRUE(test::runUntil([] { return !DefaultBrowser::isDefaultBrowser(); }, 10));
    // The card does not poll: it still shows its last answer.
    EXPECT_TRUE(card->isDefault());

    // Back to the program: the card asks again.
    ASSERT_TRUE(test::input::focusWindow(*card));
    EXPECT_TRUE(test::runUntil([&] { return !card->isDefault(); }, 5));
    EXPECT_NE(card->makeDefaultButton(), nullptr);
    elsewhere.hide();
}

}
}
