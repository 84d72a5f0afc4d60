// A new user meets the welcome with a screen reader and the keyboard alone.
// The real program is started on an empty profile and read over AT-SPI from
// this process, as a screen reader reads it: at the intro and at each of the
// nine steps, every text is heard, every control is named and reached with
// Tab, and the user goes on with Tab, Space and Return only. A program that
// is not on the accessibility desktop, or names a widget by its type, fails.
#include "AccessibleTree.h"
#include "HttpTestServer.h"
#include "TestSupport.h"
#include "TestWaits.h"

#include "onboarding/VantrelFilm.h"
#include "onboarding/WelcomeSetupModel.h"
#include "platform/FileSystem.h"
#include "platform/Localize.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

namespace vantrel::test {
namespace {

// The program on folders of its own, with nothing in them.
class Program {
public:
    // `preferences`, when given, is the profile's "preferences.json".
    explicit Program(const std::string& preferences = {})
    {
        for (const char* name : { "home", "config", "data", "cache" })
            ensureDirectory(m_home.file(name));
        if (!preferences.empty()) {
            ensureDirectory(m_home.file("config/Vantrel"));
            std::ofstream(m_home.file("config/Vantrel/preferences.json")) << preferences;
        }
        gchar** environment = g_get_environ();
        environment = g_environ_setenv(environment, "HOME", m_home.file("home").c_str(), TRUE);
        environment = g_environ_setenv(environment, "XDG_CONFIG_HOME", m_home.file("config").c_str(), TRUE);
        environment = g_environ_setenv(environment, "XDG_DATA_HOME", m_home.file("data").c_str(), TRUE);
        environment = g_environ_setenv(environment, "XDG_CACHE_HOME", m_home.file("cache").c_str(), TRUE);
        char* argv[] = { const_cast<char*>(VANTREL_PROGRAM), nullptr };
        GError* error = nullptr;
        m_started = g_spawn_async(nullptr, argv, environment, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &m_pid, &error);
        g_strfreev(environment);
        if (!m_started) {
            ADD_FAILURE() << error->message;
            g_clear_error(&error);
            return;
        }
        g_child_watch_add(m_pid, [](GPid, gint, gpointer data) { static_cast<Program*>(data)->m_exited = true; }, this);
    }

    ~Program()
    {
        if (m_started && !m_exited) {
            kill(m_pid, SIGKILL);
            EXPECT_TRUE(runUntil([this] { return m_exited; }, 10)) << "the killed program was never reaped";
        }
    }

    bool started() const { return m_started; }
    bool running() const { return m_started && !m_exited; }
    int pid() const { return m_pid; }

    std::string preferences() const
    {
        std::ifstream file(m_home.file("config/Vantrel/preferences.json"));
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    TemporaryFolder m_home;
    GPid m_pid {};
    bool m_started { false };
    bool m_exited { false };
};

bool xdotool(const std::vector<std::string>& arguments, std::string* output = nullptr)
{
    std::vector<std::string> command { "xdotool" };
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& part : command)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gint status = 0;
    bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr, &status, nullptr);
    if (output && out)
        *output = out;
    g_free(out);
    return ran && status == 0;
}

bool key(const std::string& combination)
{
    return xdotool({ "key", "--delay", "20", combination });
}

// The pointer over the program's window: the test's X server, without a
// window manager, gives the keyboard to the window under the pointer.
bool giveKeyboard(const std::string& title = "Vantrel")
{
    std::string found;
    if (!xdotool({ "search", "--sync", "--onlyvisible", "--name", "^" + std::regex_replace(title, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + "$" }, &found) || found.empty())
        return false;
    std::string window = found.substr(0, found.find('\n'));
    return xdotool({ "mousemove", "--window", window, "4", "4" });
}

const std::set<unsigned> controlRoles = {
    unsigned(AtspiRole::PushButton), unsigned(AtspiRole::ToggleButton), unsigned(AtspiRole::CheckBox),
    unsigned(AtspiRole::RadioButton), unsigned(AtspiRole::Link), unsigned(AtspiRole::Slider),
    unsigned(AtspiRole::SpinButton), unsigned(AtspiRole::Text), unsigned(AtspiRole::Entry),
    unsigned(AtspiRole::ComboBox), unsigned(AtspiRole::PageTab),
};

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

// What a screen reader hears of the window: the names of what shows.
std::set<std::string> heard(const AccessibleNode& tree)
{
    std::set<std::string> names;
    forEachNode(tree, [&](const AccessibleNode& node, const std::string&) {
        if (!node.name.empty())
            names.insert(node.name);
    }, true);
    return names;
}

// What shows and takes the keyboard (only the controls among it, when
// `controlsOnly`), in the order of the tree.
std::vector<AccessibleNode> focusableNodes(const AccessibleNode& tree, bool controlsOnly)
{
    std::vector<AccessibleNode> controls;
    forEachNode(tree, [&](const AccessibleNode& node, const std::string&) {
        if ((!controlsOnly || controlRoles.count(node.role)) && hasState(node.states, AtspiState::Focusable)) {
            AccessibleNode control = node;
            control.children.clear();
            controls.push_back(std::move(control));
        }
    }, true);
    return controls;
}

const AccessibleNode* control(const std::vector<AccessibleNode>& controls, const std::string& name)
{
    auto found = std::find_if(controls.begin(), controls.end(), [&](const AccessibleNode& node) { return node.name == name; });
    return found == controls.end() ? nullptr : &*found;
}

bool focused(const AccessibleNode& node)
{
    auto states = readStates(node);
    return states && hasState(*states, AtspiState::Focused);
}

// The one among `nodes` that has the keyboard, if any.
std::optional<std::string> focusedName(const std::vector<AccessibleNode>& nodes)
{
    auto states = readStates(nodes);
    for (size_t index = 0; index < nodes.size(); ++index) {
        if (states[index] && hasState(*states[index], AtspiState::Focused))
            return nodes[index].path;
    }
    return std::nullopt;
}

// The program started on a profile of its own, read from this process as a
// screen reader reads it, listened to from its start.
class ScreenReaderTest : public ::testing::Test {
protected:
    // The screen reader runs before the program starts, and hears the first
    // focus its first window gives.
    explicit ScreenReaderTest(const std::string& preferences = {})
        : focus(std::in_place)
        , program(preferences)
    {
        if (program.started())
            focus->follow(program.pid());
    }

    // The window as read now; the test fails when the program is not on the
    // accessibility desktop.
    AccessibleNode readWindow()
    {
        auto tree = readProgramWindow(program.pid(), windowName, 60);
        if (!tree) {
            ADD_FAILURE() << "the program is not on the accessibility desktop with its window";
            return {};
        }
        return *tree;
    }

    // Reads the window until `ready` holds for it.
    std::optional<AccessibleNode> readUntil(const std::function<bool(const AccessibleNode&)>& ready, double seconds = 60)
    {
        gint64 end = g_get_monotonic_time() + gint64(seconds * G_USEC_PER_SEC);
        do {
            auto tree = readProgramWindow(program.pid(), windowName, 60);
            if (!tree)
                return std::nullopt;
            if (ready(*tree))
                return tree;
            last = *tree;
            runFor(0.2);
        } while (g_get_monotonic_time() < end);
        return std::nullopt;
    }

    // Tab goes round every control of the surface; returns the names of
    // those it never reached. Each press waits for the keyboard to move
    // among everything that takes it (`focusable`, controls or not), and the
    // round ends once every control has had it: no wait runs out on a
    // surface without a fault.
    std::vector<std::string> unreachedWithTab(const std::vector<AccessibleNode>& controls, const std::vector<AccessibleNode>& focusable)
    {
        std::set<std::string> reached;
        auto isControl = [&](const std::string& path) {
            return std::any_of(controls.begin(), controls.end(), [&](const AccessibleNode& node) { return node.path == path; });
        };
        std::optional<std::string> last = focusedName(focusable);
        if (last && isControl(*last))
            reached.insert(*last);
        for (size_t press = 0; press < focusable.size() + 2 && reached.size() < controls.size(); ++press) {
            if (!key("Tab"))
                return { "(Tab could not be sent)" };
            // A Tab that moves nothing lets the wait run out, and the round
            // goes on from there.
            std::optional<std::string> now;
            if (!runUntil([&] { return (now = focusedName(focusable)) != last; }, 10))
                now = focusedName(focusable);
            if (now && isControl(*now))
                reached.insert(*now);
            last = now;
        }
        std::vector<std::string> missing;
        for (const auto& node : controls) {
            if (!reached.count(node.path))
                missing.push_back(node.name + " (" + node.roleName + ")");
        }
        return missing;
    }

    // Tab until `name`, one of `focusable`, has the keyboard, each press once
    // the one before it has moved the keyboard.
    bool tabTo(const std::vector<AccessibleNode>& focusable, const std::string& name)
    {
        const AccessibleNode* target = control(focusable, name);
        if (!target)
            return false;
        std::optional<std::string> now = focusedName(focusable);
        for (size_t press = 0; press <= focusable.size() + 1; ++press) {
            if (now == target->path)
                return true;
            if (!key("Tab"))
                return false;
            std::optional<std::string> before = now;
            if (!runUntil([&] { return (now = focusedName(focusable)) != before; }, 10))
                now = focusedName(focusable);
        }
        return now == target->path;
    }

    // Every node of the last tree read, for a failure's message.
    std::string lastTree() const
    {
        std::string text;
        forEachNode(last, [&](const AccessibleNode& node, const std::string& where) {
            text += where + " > " + node.name + " (" + node.roleName + ", states " + std::to_string(node.states) + ")\n";
        });
        return text;
    }

    // Whether a focus heard from the `from`th on says `text`, as a screen
    // reader says it: of the ancestors, only those the focus entered.
    bool heardSince(size_t from, const std::string& text) const
    {
        for (size_t index = from; index < focus->heard().size(); ++index) {
            if (focus->heard()[index].spokenOnEntering().find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    // Whether a focus heard from the `from`th on landed on `name`.
    bool landedSince(size_t from, const std::string& name) const
    {
        for (size_t index = from; index < focus->heard().size(); ++index) {
            if (focus->heard()[index].name == name)
                return true;
        }
        return false;
    }

    // The welcome's `step` is heard as it opens, from the `from`th focus on:
    // its title and the beginning of its subtitle (the layout step's names
    // the program's own shortcut), each in one focus heard.
    ::testing::AssertionResult stepHeardSince(size_t from, int step, const std::string& name = {})
    {
        std::string title = WelcomeSetupModel::title(step, name);
        std::string subtitle = WelcomeSetupModel::subtitle(step).substr(0, 24);
        bool heard = runUntil([&] {
            for (size_t index = from; index < focus->heard().size(); ++index) {
                std::string spoken = focus->heard()[index].spokenOnEntering();
                if (spoken.find(title) != std::string::npos && spoken.find(subtitle) != std::string::npos)
                    return true;
            }
            return false;
        }, 30);
        if (heard)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "\"" << title << "\" with \"" << subtitle << "…\" is not heard as the step opens; heard:\n"
                                             << focus->transcript(from);
    }

    // The program's browser window (or simple mode) is on the accessibility
    // desktop and has the keyboard, and a focus is heard as it shows.
    ::testing::AssertionResult browserTakesKeyboard()
    {
        if (!program.started() || !onDesktop())
            return ::testing::AssertionFailure() << "the program is not on the accessibility desktop";
        auto window = findBrowserWindow();
        if (!window)
            return ::testing::AssertionFailure() << "the browser is not on the accessibility desktop";
        windowName = *window;
        if (!giveKeyboard(windowName))
            return ::testing::AssertionFailure() << "the window could not be given the keyboard";
        if (!runUntil([&] { return !focus->heard().empty(); }, 30))
            return ::testing::AssertionFailure() << "no focus is heard as the window shows";
        return ::testing::AssertionSuccess();
    }

    // The focus heard last, as a screen reader said it.
    std::string lastHeard() const
    {
        return focus->heard().empty() ? std::string() : focus->heard().back().name;
    }

    // Whether the program comes onto the accessibility desktop; a loaded
    // machine may take a while to start it.
    bool onDesktop()
    {
        if (!runUntil([&] { return readProgramTopLevelNames(program.pid(), 5).has_value(); }, 60))
            return false;
        return focus->listening();
    }

    // The top level that holds the browser once it shows (it takes its
    // page's title), found among the program's windows.
    std::optional<std::string> findBrowserWindow(double seconds = 60)
    {
        std::optional<std::string> found;
        bool shown = runUntil([&] {
            for (const auto& window : readProgramTopLevelNames(program.pid(), 10).value_or(std::vector<std::string> {})) {
                if (window == "Fond de l'introduction")
                    continue;
                auto tree = readProgramWindow(program.pid(), window, 5);
                if (tree && !tree->children.empty() && heard(*tree).count("Commencer à naviguer") == 0) {
                    found = window;
                    return true;
                }
            }
            return false;
        }, seconds);
        return shown ? found : std::nullopt;
    }

    // Every focus heard that says its own name twice: as its description, or
    // as the name of one of its named ancestors.
    std::string namesSaidTwice() const
    {
        std::string faults;
        for (const auto& heard : focus->heard()) {
            if (heard.name.empty())
                continue;
            if (heard.description == heard.name || std::count(heard.context.begin(), heard.context.end(), heard.name))
                faults += "[" + heard.roleName + "] " + heard.spoken() + "\n";
        }
        return faults;
    }

    // Listening from before the program starts (so made before it).
    std::optional<FocusListener> focus;
    // The window the reads look at.
    std::string windowName = "Vantrel";
    Program program;
    AccessibleNode last;
};

class WelcomeByKeyboard : public ScreenReaderTest {
};

TEST_F(WelcomeByKeyboard, aNewUserHearsEveryStageAndGoesThroughWithTheKeyboardAlone)
{
    ASSERT_TRUE(program.started());
    // The program is on the desktop from its first window, the intro.
    ASSERT_TRUE(onDesktop()) << "the program is not on the accessibility desktop";
    ASSERT_TRUE(giveKeyboard());

    // The intro: its tagline and its arrow are heard.
    const std::string tagline = VantrelFilm::tagline;
    auto film = readUntil([&](const AccessibleNode& tree) {
        auto names = heard(tree);
        return names.count(tagline) && names.count("Continuer");
    });
    ASSERT_TRUE(film) << "the intro's tagline is not heard in\n" << lastTree();
    {
        SCOPED_TRACE("intro");
        EXPECT_EQ(joined(accessibilityFaults(*film)), "");
        if (auto windows = readProgramTopLevelNames(program.pid(), 10)) {
            for (const auto& name : *windows)
                EXPECT_TRUE(!name.empty() && !std::regex_search(name, std::regex("Gtk|gtkmm|__"))) << "top level \"" << name << "\"";
        }
    }
    // "Passer" is heard and reached with Tab while it shows, and only then;
    // the arrow, once it shows, takes the keyboard from it, and Space leads
    // on. "Passer" shows for a few seconds of the film: a machine too busy
    // to read the window, or to go round with Tab, in that time finds it
    // gone and the arrow shown, which is no fault; a "Passer" still shown
    // that Tab never reaches is one.
    auto arrowTakesKeyboard = [](const AccessibleNode& tree) {
        auto controls = focusableNodes(tree, true);
        return control(controls, "Continuer") != nullptr;
    };
    auto skipOrArrow = readUntil([&](const AccessibleNode& tree) { return heard(tree).count("Passer") || arrowTakesKeyboard(tree); }, 30);
    ASSERT_TRUE(skipOrArrow) << "neither \"Passer\" nor the arrow ever shows in\n" << lastTree();
    if (heard(*skipOrArrow).count("Passer")) {
        std::vector<AccessibleNode> filmControls;
        forEachNode(*skipOrArrow, [&](const AccessibleNode& node, const std::string&) {
            if (node.role == unsigned(AtspiRole::PushButton) && node.name == "Passer")
                filmControls.push_back(node);
        }, true);
        ASSERT_EQ(filmControls.size(), 1u);
        if (!tabTo(filmControls, "Passer")) {
            auto states = readStates(filmControls[0]);
            ASSERT_FALSE(states && hasState(*states, AtspiState::Focusable)) << "Tab never reaches the shown \"Passer\" (states " << states.value_or(0) << ")";
        }
    }
    // Once the film has hidden it, "Passer" is heard no more.
    auto arrowShown = readUntil([&](const AccessibleNode& tree) { return arrowTakesKeyboard(tree) && !heard(tree).count("Passer"); }, 30);
    ASSERT_TRUE(arrowShown) << "the arrow never takes the keyboard, or \"Passer\" is still heard once hidden, in\n" << lastTree();
    ASSERT_TRUE(tabTo(focusableNodes(*arrowShown, false), "Continuer"));
    // From the arrow on, each step is heard as it opens: the keyboard goes
    // into it, and a screen reader says where it lands within the step,
    // which names it.
    size_t pressed = focus->heard().size();
    ASSERT_TRUE(key("space"));

    const std::string name = "Camille";
    for (int step = 0; step < WelcomeSetupModel::count; ++step) {
        std::string title = WelcomeSetupModel::title(step, step == WelcomeSetupModel::stepFinale ? name : "");
        SCOPED_TRACE("step " + std::to_string(step) + ": " + title);
        std::string primary = WelcomeSetupModel::primaryLabel(step);
        // The step is read once its title and its button are heard.
        auto tree = readUntil([&](const AccessibleNode& tree) {
            auto names = heard(tree);
            return names.count(title) && names.count(primary);
        });
        ASSERT_TRUE(tree) << "the step's title is not heard in\n" << lastTree();
        // Heard as the step opens, before anything is explored: its title
        // and its subtitle, though the keyboard was in the welcome before.
        ASSERT_TRUE(stepHeardSince(pressed, step, step == WelcomeSetupModel::stepFinale ? name : ""));
        gint64 opened = g_get_monotonic_time();
        EXPECT_EQ(joined(accessibilityFaults(*tree)), "");
        std::set<std::string> names = heard(*tree);
        // The subtitle (its beginning: the layout step's names the
        // program's own shortcut).
        std::string subtitle = WelcomeSetupModel::subtitle(step).substr(0, 24);
        EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string& text) { return text.rfind(subtitle, 0) == 0; }))
            << "the subtitle \"" << subtitle << "…\" is not heard";
        EXPECT_TRUE(names.count(formatL("Étape %@ sur %@", { std::to_string(step + 1), std::to_string(WelcomeSetupModel::count) })));
        std::string secondary = WelcomeSetupModel::secondaryLabel(step);
        if (!secondary.empty()) {
            EXPECT_TRUE(names.count(secondary)) << secondary;
        }

        std::vector<AccessibleNode> controls = focusableNodes(*tree, true);
        std::vector<AccessibleNode> focusable = focusableNodes(*tree, false);
        ASSERT_TRUE(control(controls, primary)) << primary << " takes no keyboard";
        if (step == WelcomeSetupModel::stepName) {
            // The field takes the keyboard as the step shows.
            const AccessibleNode* field = control(controls, "Votre prénom");
            ASSERT_TRUE(field);
            ASSERT_TRUE(runUntil([&] { return focused(*field); }, 20));
            ASSERT_TRUE(xdotool({ "type", "--delay", "30", name }));
        }
        EXPECT_EQ(joined(unreachedWithTab(controls, focusable)), "") << "controls Tab does not reach";

        // On with the primary button: Space on every other step, Return on
        // the rest (on the name step, Return in the field). The welcome
        // drops a move that comes too soon after the last one, as a person
        // pressing twice by mistake: the press waits as long as a person
        // who heard the step would.
        ASSERT_TRUE(tabTo(focusable, step == WelcomeSetupModel::stepName ? "Votre prénom" : primary));
        ASSERT_TRUE(runUntil([&] { return g_get_monotonic_time() - opened > WelcomeSetupModel::moveInterval; }, 10));
        pressed = focus->heard().size();
        ASSERT_TRUE(key(step == WelcomeSetupModel::stepName || step % 2 == 0 ? "Return" : "space"));
    }
    // The browser that follows is heard too: the keyboard lands in it.
    EXPECT_TRUE(runUntil([&] {
        for (size_t index = pressed; index < focus->heard().size(); ++index) {
            if (focus->heard()[index].spoken().find("Commencer à naviguer") == std::string::npos)
                return true;
        }
        return false;
    }, 60)) << "nothing is heard as the browser opens; heard:\n" << focus->transcript(pressed);
    // The keyboard lands in the browser, never on the window's close button
    // on the way, and a Space there leaves the window open.
    ASSERT_TRUE(runPast(1.5));
    EXPECT_FALSE(landedSince(pressed, "Fermer la fenêtre")) << "heard:\n" << focus->transcript(pressed);
    ASSERT_TRUE(key("space"));
    ASSERT_TRUE(runPast(1.5));
    EXPECT_TRUE(program.running()) << "the program ended on a Space after the welcome";
    // "Commencer à naviguer" opens the browser in the same window (titled
    // after its page from then on), which a screen reader still finds.
    std::optional<AccessibleNode> browser;
    ASSERT_TRUE(runUntil([&] {
        auto windows = readProgramTopLevelNames(program.pid(), 10);
        for (const auto& window : windows.value_or(std::vector<std::string> {})) {
            auto tree = readProgramWindow(program.pid(), window, 5);
            if (tree && !tree->children.empty() && heard(*tree).count("Commencer à naviguer") == 0 && window != "Fond de l'introduction") {
                browser = tree;
                return true;
            }
        }
        return false;
    }, 60)) << "the browser is not on the accessibility desktop";
    EXPECT_EQ(joined(accessibilityFaults(*browser)), "");
    EXPECT_TRUE(runUntil([&] { return program.preferences().find("\"hasOnboardedV3\":true") != std::string::npos; }, 20));
    EXPECT_NE(program.preferences().find("\"userName\":\"Camille\""), std::string::npos);
    EXPECT_TRUE(program.running());
}

// A person with reduced motion on (the welcome opens at once, without the
// film) goes back with "Retour" and Return, then refuses the terms with Tab
// and Return: the program ends and has recorded no acceptance.
class WelcomeRefusedByKeyboard : public ScreenReaderTest {
protected:
    WelcomeRefusedByKeyboard()
        : ScreenReaderTest(R"({"reduceMotion":true})")
    {
    }

    // Tab to `button` of the open step and Return on it, once the step has
    // been open as long as a person who heard it would wait (the welcome
    // drops a move too soon after the last one).
    void returnOn(const std::string& button, gint64 opened)
    {
        auto tree = readUntil([&](const AccessibleNode& tree) { return control(focusableNodes(tree, true), button) != nullptr; });
        ASSERT_TRUE(tree) << "\"" << button << "\" takes no keyboard in\n" << lastTree();
        ASSERT_TRUE(tabTo(focusableNodes(*tree, false), button)) << button;
        ASSERT_TRUE(runUntil([&] { return g_get_monotonic_time() - opened > WelcomeSetupModel::moveInterval; }, 10));
        ASSERT_TRUE(key("Return"));
    }
};

TEST_F(WelcomeRefusedByKeyboard, returnActsOnTheFocusedButtonAndRefusingRecordsNothing)
{
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(onDesktop()) << "the program is not on the accessibility desktop";
    ASSERT_TRUE(giveKeyboard());
    ASSERT_TRUE(stepHeardSince(0, WelcomeSetupModel::stepName));
    // Return in the name field goes on.
    size_t pressed = focus->heard().size();
    gint64 opened = g_get_monotonic_time();
    ASSERT_TRUE(runUntil([&] { return g_get_monotonic_time() - opened > WelcomeSetupModel::moveInterval; }, 10));
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(stepHeardSince(pressed, WelcomeSetupModel::stepDefaultBrowser));
    // "Retour" and Return go back.
    pressed = focus->heard().size();
    returnOn("Retour", g_get_monotonic_time());
    ASSERT_TRUE(stepHeardSince(pressed, WelcomeSetupModel::stepName));
    // On with the primary button of each step, to the terms.
    for (int step = WelcomeSetupModel::stepName; step < WelcomeSetupModel::stepTerms; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        pressed = focus->heard().size();
        returnOn(step == WelcomeSetupModel::stepName ? "Votre prénom" : WelcomeSetupModel::primaryLabel(step), g_get_monotonic_time());
        ASSERT_TRUE(stepHeardSince(pressed, step + 1));
    }
    // "Refuser et quitter" and Return: the program ends, and the terms are
    // not accepted (nor the welcome done).
    returnOn("Refuser et quitter", g_get_monotonic_time());
    ASSERT_TRUE(runUntil([&] { return !program.running(); }, 20)) << "the program still runs; heard:\n" << focus->transcript(pressed);
    EXPECT_EQ(program.preferences().find("\"termsAcceptedV1\":true"), std::string::npos) << program.preferences();
    EXPECT_EQ(program.preferences().find("\"hasOnboardedV3\":true"), std::string::npos) << program.preferences();
}

// A person who has been through the welcome opens the program on a new tab,
// with a screen reader and the keyboard.
class BrowserByKeyboard : public ScreenReaderTest {
protected:
    BrowserByKeyboard()
        : ScreenReaderTest(R"({"hasOnboardedV3":true,"termsAcceptedV1":true})")
    {
    }
};

TEST_F(BrowserByKeyboard, eachControlSaysItsNameOnceAndWhatCannotActSaysSo)
{
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(onDesktop()) << "the program is not on the accessibility desktop";
    auto window = findBrowserWindow();
    ASSERT_TRUE(window) << "the browser is not on the accessibility desktop";
    windowName = *window;
    ASSERT_TRUE(giveKeyboard(windowName));
    auto tree = readUntil([&](const AccessibleNode& tree) {
        auto names = heard(tree);
        return names.count("Précédent") && names.count("Suivant") && names.count("Menu principal");
    });
    ASSERT_TRUE(tree) << "the window's buttons are not heard in\n" << lastTree();
    EXPECT_EQ(joined(accessibilityFaults(*tree)), "");

    // A fresh new tab has nowhere to go back or forward to: both buttons,
    // drawn dimmed, are heard as unavailable.
    for (const char* name : { "Précédent", "Suivant" }) {
        int found = 0;
        forEachNode(*tree, [&](const AccessibleNode& node, const std::string& where) {
            if (node.name != name || node.role != unsigned(AtspiRole::PushButton))
                return;
            ++found;
            EXPECT_FALSE(hasState(node.states, AtspiState::Enabled)) << name << " in" << where;
            EXPECT_FALSE(hasState(node.states, AtspiState::Sensitive)) << name << " in" << where;
        }, true);
        EXPECT_GE(found, 1) << name;
    }
    // Whatever takes the keyboard says what it is.
    forEachNode(*tree, [&](const AccessibleNode& node, const std::string& where) {
        if (hasState(node.states, AtspiState::Focusable)) {
            EXPECT_TRUE(node.role != 0 && node.roleName != "unknown" && node.roleName != "panel" && !node.name.empty())
                << "\"" << node.name << "\" (" << node.roleName << ") in" << where;
        }
    }, true);
    // The active tab is a tab, named and selected.
    bool activeTab = false;
    forEachNode(*tree, [&](const AccessibleNode& node, const std::string&) {
        activeTab = activeTab
            || (node.role == unsigned(AtspiRole::PageTab) && node.name == "Nouvel onglet" && hasState(node.states, AtspiState::Focusable)
                && hasState(node.states, AtspiState::Selected));
    }, true);
    EXPECT_TRUE(activeTab) << "no selected tab named \"Nouvel onglet\" in\n" << lastTree();

    // Tab to each of the buttons that said their name twice: once now.
    std::vector<AccessibleNode> focusable = focusableNodes(*tree, false);
    for (const char* name : { "Menu principal", "Mémoire utilisée par Vantrel", "Menu de l'espace" }) {
        SCOPED_TRACE(name);
        if (!control(focusable, name)) {
            ADD_FAILURE() << "no control takes the keyboard under this name";
            continue;
        }
        size_t before = focus->heard().size();
        ASSERT_TRUE(tabTo(focusable, name));
        EXPECT_TRUE(runUntil([&] {
            for (size_t index = before; index < focus->heard().size(); ++index) {
                if (focus->heard()[index].name == name)
                    return true;
            }
            return false;
        }, 10)) << "its focus is not heard; heard:\n" << focus->transcript(before);
    }
    EXPECT_EQ(namesSaidTwice(), "") << "heard:\n" << focus->transcript();
}

// The text fields a person types into, heard as they take the keyboard, with
// their name and what is typed in them; the choices of the library panel's
// section switch, heard as tabs with the shown one selected, one stop for
// Tab, the arrow keys moving and choosing within them.
TEST_F(BrowserByKeyboard, everyTextFieldIsHeardWithItsNameAndWhatIsTyped)
{
    HttpTestServer server;
    server.route("/page", HttpTestServer::Reply::html(200, "<title>Page des champs</title><p>Bonjour tout le monde</p>"));
    ASSERT_TRUE(browserTakesKeyboard());
    ASSERT_TRUE(readUntil([](const AccessibleNode& tree) { return heard(tree).count("Menu principal") > 0; }));

    // Presses `keys` and returns the first focus heard after it that `wanted`
    // accepts, if any.
    auto hearAfter = [&](const std::string& keys, const std::function<bool(const HeardFocus&)>& wanted) -> std::optional<HeardFocus> {
        size_t before = focus->heard().size();
        if (!key(keys))
            return std::nullopt;
        std::optional<HeardFocus> found;
        bool arrived = runUntil([&] {
            for (size_t index = before; index < focus->heard().size(); ++index) {
                if (wanted(focus->heard()[index])) {
                    found = focus->heard()[index];
                    return true;
                }
            }
            return false;
        }, 20);
        if (!arrived)
            ADD_FAILURE() << "after " << keys << ", heard:\n" << focus->transcript(before);
        return found;
    };
    auto named = [](std::set<std::string> names) {
        return [names](const HeardFocus& heard) { return names.count(heard.name) > 0; };
    };
    // A field: heard as a text field, its text read back once typed.
    auto typeInto = [&](const HeardFocus& field, const std::string& text) {
        EXPECT_TRUE(field.roleName == "entry" || field.roleName == "text" || field.roleName == "text box") << field.name << " is heard as " << field.roleName;
        EXPECT_TRUE(xdotool({ "type", "--delay", "30", "--", text }));
        EXPECT_TRUE(runUntil([&] { return readProgramText(field.busName, field.path) == text; }, 20))
            << "the text of \"" << field.name << "\" reads \"" << readProgramText(field.busName, field.path).value_or("(none)") << "\"; heard:\n"
            << focus->transcript();
    };

    // The address field, with Ctrl+L.
    auto address = hearAfter("ctrl+l", named({ "Saisir une adresse ou rechercher", "Rechercher ou saisir une adresse…" }));
    ASSERT_TRUE(address);
    std::string pageAddress = server.url("/page");
    typeInto(*address, pageAddress);
    // Its suggestions: a list of named rows, the one the arrow keys are on
    // said to be selected.
    auto selectedRows = [&](const AccessibleNode& tree) {
        std::vector<std::string> rows;
        forEachNode(tree, [&](const AccessibleNode& node, const std::string&) {
            if (node.role == unsigned(AtspiRole::List) && node.name == "Suggestions") {
                for (const auto& row : node.children) {
                    EXPECT_EQ(row.role, unsigned(AtspiRole::ListItem)) << row.name;
                    EXPECT_FALSE(row.name.empty());
                    rows.push_back((hasState(row.states, AtspiState::Selected) ? "* " : "  ") + row.name);
                }
            }
        }, true);
        return rows;
    };
    auto firstSelected = readUntil([&](const AccessibleNode& tree) {
        auto rows = selectedRows(tree);
        return !rows.empty() && rows.front().rfind("* ", 0) == 0;
    }, 20);
    ASSERT_TRUE(firstSelected) << "no list of suggestions with its first row selected in\n" << lastTree();
    auto rows = selectedRows(*firstSelected);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const std::string& row) { return row.rfind("* ", 0) == 0; }), 1) << joined(rows);
    if (rows.size() > 1) {
        ASSERT_TRUE(key("Down"));
        EXPECT_TRUE(readUntil([&](const AccessibleNode& tree) {
            auto now = selectedRows(tree);
            return now.size() > 1 && now[0].rfind("  ", 0) == 0 && now[1].rfind("* ", 0) == 0;
        }, 20)) << "Down does not select the second row in\n" << lastTree();
        ASSERT_TRUE(key("Up"));
        ASSERT_TRUE(readUntil([&](const AccessibleNode& tree) { return selectedRows(tree) == rows; }, 20));
    }
    ASSERT_TRUE(key("Return"));
    // The page's tab takes its title.
    std::optional<std::string> page;
    ASSERT_TRUE(runUntil([&] {
        for (const auto& name : readProgramTopLevelNames(program.pid(), 10).value_or(std::vector<std::string> {})) {
            auto tree = readProgramWindow(program.pid(), name, 5);
            if (tree && heard(*tree).count("Page des champs"))
                page = name;
        }
        return page.has_value();
    }, 60)) << "the page never opens; asked: " << server.requestsTo("/page").size();
    windowName = *page;

    // The find bar, with Ctrl+F.
    auto find = hearAfter("ctrl+f", named({ "Rechercher dans la page" }));
    ASSERT_TRUE(find);
    typeInto(*find, "Bonjour");
    ASSERT_TRUE(key("Escape"));

    // The library panel's search, with Ctrl+J: the panel takes the keyboard.
    auto search = hearAfter("ctrl+j", named({ "Chercher dans vos notes" }));
    ASSERT_TRUE(search);
    typeInto(*search, "voyage");
    // Its section switch: the sections are tabs, the one shown selected.
    const std::vector<std::string> sections = { "Notebook", "Logbook", "Historique", "Signets" };
    auto selectedSections = [&](const AccessibleNode& tree) {
        std::string chosen;
        forEachNode(tree, [&](const AccessibleNode& node, const std::string&) {
            if (node.role == unsigned(AtspiRole::PageTab) && std::count(sections.begin(), sections.end(), node.name))
                chosen += (hasState(node.states, AtspiState::Selected) ? "*" : "-") + node.name + " ";
        }, true);
        return chosen;
    };
    EXPECT_TRUE(readUntil([&](const AccessibleNode& tree) { return selectedSections(tree) == "*Notebook -Logbook -Historique -Signets "; }, 20))
        << "the switch reads " << selectedSections(last);
    // One stop for Tab: back from the search, the shown section; the arrow
    // moves to the next and shows it; back again, the panel's "Fermer".
    ASSERT_TRUE(hearAfter("shift+Tab", named({ "Notebook" })));
    ASSERT_TRUE(hearAfter("Right", named({ "Logbook" })));
    EXPECT_TRUE(readUntil([&](const AccessibleNode& tree) { return selectedSections(tree) == "-Notebook *Logbook -Historique -Signets "; }, 20))
        << "the switch reads " << selectedSections(last);
    auto header = hearAfter("shift+Tab", [](const HeardFocus& heard) { return !heard.name.empty(); });
    ASSERT_TRUE(header);
    EXPECT_EQ(header->name, "Fermer") << "heard:\n" << focus->transcript();

    // Escape closes the panel, and the keyboard goes back to the page.
    size_t before = focus->heard().size();
    ASSERT_TRUE(key("Escape"));
    EXPECT_TRUE(readUntil([](const AccessibleNode& tree) { return heard(tree).count("Ouvrir en grand") == 0; }, 20)) << "the panel stays open";
    ASSERT_TRUE(runPast(0.5));
    for (size_t index = before; index < focus->heard().size(); ++index)
        EXPECT_NE(focus->heard()[index].name, "Fermer la fenêtre") << "heard:\n" << focus->transcript(before);
    EXPECT_TRUE(program.running());
}

TEST_F(BrowserByKeyboard, leavingTheSimpleModeLeavesTheKeyboardOffTheCloseButton)
{
    ASSERT_TRUE(browserTakesKeyboard());
    size_t start = focus->heard().size();
    // In and out of the simple mode with its shortcut; each screen is read
    // by what only it shows ("Aide" is the simple mode's).
    auto shows = [&](bool simple) {
        return runUntil([&] {
            auto found = findBrowserWindow(5);
            if (!found)
                return false;
            auto tree = readProgramWindow(program.pid(), *found, 5);
            return tree && heard(*tree).count("Aide") == size_t(simple) && (simple || heard(*tree).count("Précédent"));
        }, 30);
    };
    ASSERT_TRUE(key("ctrl+super+m"));
    ASSERT_TRUE(shows(true)) << "the simple mode does not show";
    ASSERT_TRUE(runUntil([&] { return focus->heard().size() > start; }, 20)) << "no focus is heard as the simple mode shows";
    size_t entered = focus->heard().size();
    ASSERT_TRUE(runPast(1));
    ASSERT_TRUE(key("ctrl+super+m"));
    ASSERT_TRUE(shows(false)) << "the browser does not come back";
    ASSERT_TRUE(runUntil([&] { return focus->heard().size() > entered; }, 20)) << "no focus is heard as the browser comes back";
    // Once the screen that left is gone, the keyboard is still where it went.
    ASSERT_TRUE(runPast(1.5));
    EXPECT_FALSE(landedSince(start, "Fermer la fenêtre")) << "heard:\n" << focus->transcript(start);
    EXPECT_NE(lastHeard(), "Fermer la fenêtre");
    ASSERT_TRUE(key("space"));
    ASSERT_TRUE(runPast(1.5));
    EXPECT_TRUE(program.running());
    EXPECT_TRUE(findBrowserWindow(10)) << "the window closed on a Space";
}

// Tab takes the keyboard to "Fermer la fenêtre" when a person goes there, and
// closing the only window ends the program, as programs on this desktop do.
TEST_F(BrowserByKeyboard, closingTheOnlyWindowEndsTheProgram)
{
    ASSERT_TRUE(browserTakesKeyboard());
    auto tree = readUntil([&](const AccessibleNode& tree) { return control(focusableNodes(tree, false), "Fermer la fenêtre") != nullptr; });
    ASSERT_TRUE(tree) << "the close button takes no keyboard in\n" << lastTree();
    ASSERT_TRUE(tabTo(focusableNodes(*tree, false), "Fermer la fenêtre"));
    ASSERT_TRUE(key("space"));
    EXPECT_TRUE(runUntil([&] { return !program.running(); }, 20)) << "the program runs on without a window";
}

// A person for whom the simple mode is made opens the program: the keyboard
// is on the page, and a Space there leaves the window open.
class SimpleModeByKeyboard : public ScreenReaderTest {
protected:
    SimpleModeByKeyboard()
        : ScreenReaderTest(R"({"hasOnboardedV3":true,"termsAcceptedV1":true,"simpleMode":true})")
    {
    }
};

TEST_F(SimpleModeByKeyboard, theKeyboardStartsOnThePageNotOnTheWindowsCloseButton)
{
    // The keyboard lands somewhere, and not on "Fermer la fenêtre".
    ASSERT_TRUE(browserTakesKeyboard());
    auto tree = readUntil([&](const AccessibleNode& tree) {
        auto nodes = focusableNodes(tree, false);
        return std::any_of(nodes.begin(), nodes.end(), [](const AccessibleNode& node) { return focused(node); });
    }, 30);
    ASSERT_TRUE(tree) << "nothing has the keyboard in\n" << lastTree();
    auto nodes = focusableNodes(*tree, false);
    auto focusedNode = std::find_if(nodes.begin(), nodes.end(), [](const AccessibleNode& node) { return focused(node); });
    ASSERT_NE(focusedNode, nodes.end());
    EXPECT_NE(focusedNode->name, "Fermer la fenêtre") << "heard:\n" << focus->transcript();
    // The screen reader, listening from before the program started, last
    // said where the keyboard is, and never sent it to the close button on
    // the way.
    EXPECT_TRUE(runUntil([&] { return focus->heard().back().name == focusedNode->name; }, 10)) << "heard:\n" << focus->transcript();
    for (const auto& heard : focus->heard())
        EXPECT_NE(heard.name, "Fermer la fenêtre") << "heard:\n" << focus->transcript();
    // A Space where the keyboard is leaves the window open.
    ASSERT_TRUE(key("space"));
    ASSERT_TRUE(runPast(1.5));
    EXPECT_TRUE(program.running());
    EXPECT_TRUE(findBrowserWindow(10)) << "the window closed on a Space";
}
}
}
