// A new user meets the welcome with a screen reader and the keyboard alone.
// The real program is started on an empty profile and read over AT-SPI from
// this process, as a screen reader reads it: at the intro and at each of the
// nine steps, every text is heard, every control is named and reached with
// Tab, and the user goes on with Tab, Space and Return only. A program that
// is not on the accessibility desktop, or names a widget by its type, fails.
#include "AccessibleTree.h"
#include "TestSupport.h"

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
    Program()
    {
        for (const char* name : { "home", "config", "data", "cache" })
            ensureDirectory(m_home.file(name));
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
bool giveKeyboard()
{
    std::string found;
    if (!xdotool({ "search", "--sync", "--onlyvisible", "--name", "^Vantrel$" }, &found) || found.empty())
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

class WelcomeByKeyboard : public ::testing::Test {
protected:
    // The window as read now; the test fails when the program is not on the
    // accessibility desktop.
    AccessibleNode readWindow()
    {
        auto tree = readProgramWindow(program.pid(), "Vantrel", 60);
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
            auto tree = readProgramWindow(program.pid(), "Vantrel", 60);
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

    Program program;
    AccessibleNode last;
};

TEST_F(WelcomeByKeyboard, aNewUserHearsEveryStageAndGoesThroughWithTheKeyboardAlone)
{
    ASSERT_TRUE(program.started());
    // The program is on the desktop from its first window, the intro.
    auto topLevels = readProgramTopLevelNames(program.pid(), 60);
    ASSERT_TRUE(topLevels) << "the program is not on the accessibility desktop";
    ASSERT_TRUE(giveKeyboard());

    // The intro: its tagline and its two buttons are heard.
    const std::string tagline = VantrelFilm::tagline;
    auto film = readUntil([&](const AccessibleNode& tree) { return heard(tree).count(tagline) > 0; });
    ASSERT_TRUE(film) << "the intro's tagline is not heard in\n" << lastTree();
    {
        SCOPED_TRACE("intro");
        EXPECT_EQ(joined(accessibilityFaults(*film)), "");
        std::set<std::string> names = heard(*film);
        EXPECT_TRUE(names.count("Passer"));
        EXPECT_TRUE(names.count("Continuer"));
        if (auto windows = readProgramTopLevelNames(program.pid(), 10)) {
            for (const auto& name : *windows)
                EXPECT_TRUE(!name.empty() && !std::regex_search(name, std::regex("Gtk|gtkmm|__"))) << "top level \"" << name << "\"";
        }
    }
    // "Passer" is reached with Tab while it shows; the arrow, once it shows,
    // takes the keyboard from it, and Space leads on.
    std::vector<AccessibleNode> filmControls;
    for (const char* name : { "Passer", "Continuer" }) {
        forEachNode(*film, [&](const AccessibleNode& node, const std::string&) {
            if (node.role == unsigned(AtspiRole::PushButton) && node.name == name)
                filmControls.push_back(node);
        }, true);
    }
    ASSERT_EQ(filmControls.size(), 2u);
    const AccessibleNode* skip = &filmControls[0];
    const AccessibleNode* arrow = &filmControls[1];
    // "Passer" shows for a few seconds of the film: a machine too busy to
    // read the window, or to go round with Tab, in that time finds it gone
    // and the arrow shown, which is no fault; a "Passer" still shown that
    // Tab never reaches is one.
    bool skipShows = false;
    ASSERT_TRUE(runUntil([&] {
        auto states = readStates(filmControls);
        skipShows = states[0] && hasState(*states[0], AtspiState::Focusable);
        bool arrowShows = states[1] && hasState(*states[1], AtspiState::Focusable);
        return skipShows || arrowShows;
    }, 30)) << "neither \"Passer\" nor the arrow ever takes the keyboard";
    if (skipShows && !tabTo(filmControls, "Passer")) {
        auto states = readStates(*skip);
        ASSERT_FALSE(states && hasState(*states, AtspiState::Focusable)) << "Tab never reaches the shown \"Passer\" (states " << states.value_or(0) << ")";
    }
    ASSERT_TRUE(runUntil([&] {
        auto states = readStates(*arrow);
        return states && hasState(*states, AtspiState::Focusable);
    }, 30));
    ASSERT_TRUE(tabTo(filmControls, "Continuer"));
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
        // the rest (on the name step, Return in the field).
        if (step == WelcomeSetupModel::stepName) {
            ASSERT_TRUE(tabTo(focusable, "Votre prénom"));
            ASSERT_TRUE(key("Return"));
        } else {
            ASSERT_TRUE(tabTo(focusable, primary));
            ASSERT_TRUE(key(step % 2 ? "space" : "Return"));
        }
    }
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

}
}
