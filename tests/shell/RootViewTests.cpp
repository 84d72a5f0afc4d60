/*
 * Checks how the root view picks a screen from the onboarding, terms and simple-mode settings,
 * then how a live window follows them. The choice runs in two steps: one rule names the screen the
 * settings ask for, a second swaps it for another when its view is not installed. The fixture
 * builds a root over the shared test world with a label standing for the browser, and the tests
 * flip settings and read back screen() and content(). The last two tests also use the real browser
 * window and view, and walk the widget tree for toasts and button names. Views are installed
 * through WindowSlots, static state that outlives a test and has to be emptied afterwards.
 */
#include "OverlayTestSupport.h"
#include "WindowTestSupport.h"

#include "design/Gallery.h"
#include "display/WidgetSearch.h"
#include "platform/FileSystem.h"
#include "shell/BrowserWindow.h"
#include "shell/BrowserWindowView.h"
#include "shell/OverlayStylesheet.h"
#include "shell/OverlayViews.h"
#include "shell/RootView.h"
#include "shell/TermsActions.h"
#include "shell/TermsGate.h"
#include "shell/ToastStack.h"
#include "shell/ToastView.h"
#include "shell/WindowSlots.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/windowcontrols.h>

#include <cstdlib>

namespace vantrel::test {
namespace {

// The table holds all eight combinations, so the precedence is fully pinned: onboarding first,
// then the terms, then simple mode against the browser. With false, true, true the answer is still
// onboarding, because a missing onboarding outranks both other flags.
TEST(RootViewRules, choosesTheScreenFromTheThreeSettings)
{
    struct Case {
        bool hasOnboarded, termsAccepted, simpleMode;
        RootScreen screen;
    };
    const Case cases[] = {
        { false, false, false, RootScreen::onboarding },
        { false, false, true, RootScreen::onboarding },
        { false, true, false, RootScreen::onboarding },
        { false, true, true, RootScreen::onboarding },
        { true, false, false, RootScreen::terms },
        { true, false, true, RootScreen::terms },
        { true, true, true, RootScreen::simpleMode },
        { true, true, false, RootScreen::browser },
    };
    for (const auto& item : cases) {
        // The three flags are streamed so a failure names its row, for instance truefalsetrue for
        // the sixth.
        EXPECT_EQ(RootView::chooseScreen(item.hasOnboarded, item.termsAccepted, item.simpleMode), item.screen)
            << item.hasOnboarded << item.termsAccepted << item.simpleMode;
    }
}

// The second argument says whether a simple-mode view is installed, the third whether an
// onboarding view is. A missing onboarding falls back to the terms and a missing simple mode to
// the browser, while those two fallbacks pass through unchanged even with both flags false.
TEST(RootViewRules, screensNotYetInstalledAreStoodInFor)
{
    EXPECT_EQ(RootView::availableScreen(RootScreen::onboarding, false, false), RootScreen::terms);
    EXPECT_EQ(RootView::availableScreen(RootScreen::onboarding, false, true), RootScreen::onboarding);
    EXPECT_EQ(RootView::availableScreen(RootScreen::simpleMode, false, false), RootScreen::browser);
    EXPECT_EQ(RootView::availableScreen(RootScreen::simpleMode, true, false), RootScreen::simpleMode);
    EXPECT_EQ(RootView::availableScreen(RootScreen::terms, false, false), RootScreen::terms);
    EXPECT_EQ(RootView::availableScreen(RootScreen::browser, false, false), RootScreen::browser);
}

TEST(RootViewRules, darknessAndTint)
{
    // The second argument is the system's own darkness and counts only for "auto". An unknown word
    // such as "sombre" reads as light even on a dark system.
    EXPECT_TRUE(RootView::isDark("dark", false));
    EXPECT_TRUE(RootView::isDark("auto", true));
    EXPECT_FALSE(RootView::isDark("auto", false));
    EXPECT_FALSE(RootView::isDark("light", true));
    EXPECT_FALSE(RootView::isDark("sombre", true));

    EXPECT_EQ(RootView::tint("system"), RootView::systemAccent());
    EXPECT_EQ(RootView::tint("#EB6371"), Color::fromHex("#EB6371"));
    // The leading # is optional, and an empty setting gives the fallback colour instead of the
    // system accent.
    EXPECT_EQ(RootView::tint("EB6371"), RootView::tint("#EB6371"));
    EXPECT_EQ(RootView::tint(""), Color::fallback());
}

// The destructor empties the two slots because a factory left there would change which screen the
// next test gets: several expectations count on the gate standing in for an onboarding view that
// is not installed.
class RootViewTest : public WindowTest {
protected:
    RootViewTest() { installOverlayStylesheet(); }
    ~RootViewTest() override
    {
        WindowSlots::onboarding = nullptr;
        WindowSlots::simpleMode = nullptr;
    }

    // The root is a managed widget, so the container it is shown in takes ownership and the tests
    // never delete it. The browser factory captures the fixture to count its calls, and quit does
    // nothing so that the test process lives on.
    RootView* makeRoot()
    {
        RootView::Screens screens;
        screens.browser = [this]() -> Gtk::Widget* {
            ++browsersMade;
            return Gtk::make_managed<Gtk::Label>("navigateur");
        };
        screens.quit = [] {};
        return Gtk::make_managed<RootView>(world.settings, world.browser, std::move(screens));
    }

    // Searches depth first and returns the first match, starting with the widget itself. Null is
    // accepted and gives null, so a content() or view() that may not exist yet can be passed
    // straight in.
    template <typename View>
    static View* find(Gtk::Widget* widget)
    {
        if (!widget)
            return nullptr;
        if (auto* view = dynamic_cast<View*>(widget))
            return view;
        for (auto* child = widget->get_first_child(); child; child = child->get_next_sibling()) {
            if (auto* found = find<View>(child))
                return found;
        }
        return nullptr;
    }

    // Tells a browser screen that was rebuilt from one that was kept: it grows by one each time
    // the root asks for a new one.
    int browsersMade { 0 };
};

// A fresh profile has not been onboarded either, and the gate shows only because no onboarding
// view is installed. Acceptance therefore has to settle the onboarding as well: with termsAccepted
// alone, the choice would still be onboarding and the gate would stay.
TEST_F(RootViewTest, aFreshProfileIsGreetedByTheGateWhoseAcceptanceLeadsToTheBrowser)
{
    auto* root = makeRoot();
    show(*root);
    EXPECT_EQ(root->screen(), RootScreen::terms);
    // Looks under content(), the current screen. The wait at the end searches from the root
    // instead, since the outgoing gate still hangs there while it fades.
    auto* gate = find<TermsGate>(root->content());
    ASSERT_NE(gate, nullptr);
    click(gate->actions().acceptButton());
    EXPECT_EQ(root->screen(), RootScreen::browser);
    EXPECT_EQ(browsersMade, 1);
    // The gate is discarded once it has faded out.
    EXPECT_TRUE(runUntil([&] { return find<TermsGate>(root) == nullptr; }, 3));
}

// Each expectation follows its set() directly, without running the main loop, so the root must
// switch screens within the settings' change notification.
TEST_F(RootViewTest, followsEveryChangeOfTheSettings)
{
    world.settings.hasOnboarded.set(true);
    world.settings.termsAccepted.set(true);
    auto* root = makeRoot();
    show(*root);
    EXPECT_EQ(root->screen(), RootScreen::browser);

    world.settings.termsAccepted.set(false);
    EXPECT_EQ(root->screen(), RootScreen::terms);
    world.settings.termsAccepted.set(true);
    EXPECT_EQ(root->screen(), RootScreen::browser);
    // One browser was made at the start and one when the terms were accepted again: the screen is
    // built anew and not kept behind the gate.
    EXPECT_EQ(browsersMade, 2);

    // The simple mode is shown by its own view once installed, with toasts.
    WindowSlots::simpleMode = [](BrowserStore&, SettingsStore&) -> Gtk::Widget* { return Gtk::make_managed<Gtk::Label>("simple"); };
    // No expectation reads the darkness here; the line drives an appearance change through a root
    // that is on display.
    world.settings.appearanceMode.set("dark");
    world.settings.simpleMode.set(true);
    EXPECT_EQ(root->screen(), RootScreen::simpleMode);
    EXPECT_NE(find<ToastStack>(root->content()), nullptr);

    // simpleMode is still true at this point, but the missing onboarding outranks it.
    world.settings.hasOnboarded.set(false);
    // No onboarding view yet: the gate stands in for it.
    EXPECT_EQ(root->screen(), RootScreen::terms);
    // The slot is filled before the next settings change, so the choice made on that change can
    // find it. Withdrawing the terms does not alter the outcome, as onboarding comes first.
    WindowSlots::onboarding = [](BrowserStore&, SettingsStore&) -> Gtk::Widget* { return Gtk::make_managed<Gtk::Label>("bienvenue"); };
    world.settings.termsAccepted.set(false);
    EXPECT_EQ(root->screen(), RootScreen::onboarding);
}

// Runs the real window through the gate: view() stays null until the terms are accepted, then the
// browser view exists as soon as set() returns.
TEST_F(RootViewTest, theBrowserWindowShowsItsContentOnceTheTermsAreAccepted)
{
    installOverlayViews();
    world.settings.hasOnboarded.set(true);
    world.settings.layout.set(LayoutMode::top);
    BrowserWindowView::Stores stores { world.browser, world.settings, world.memory, dragWatcher };
    auto* browserWindow = new BrowserWindow(stores, Gio::Menu::create());
    browserWindow->present();
    EXPECT_EQ(browserWindow->root().screen(), RootScreen::terms);
    EXPECT_EQ(browserWindow->view(), nullptr);
    // Pictures are written only when VANTREL_PICTURES names a folder. An ordinary run skips both
    // the pause, which lets the window draw, and the file.
    if (const char* folder = std::getenv("VANTREL_PICTURES")) {
        runFor(0.3);
        writeWidgetPng(*browserWindow, joinPath(folder, "window-terms.png"));
    }

    world.settings.termsAccepted.set(true);
    ASSERT_NE(browserWindow->view(), nullptr);
    addTab("Exemple", "https://example.org/");
    world.browser.showToast(Toast { .icon = "checkmark.circle.fill", .title = "Lien copié", .subtitle = "https://example.org/", .tint = "green" });
    world.browser.showToast(Toast { .icon = "globe", .title = "Les cookies de ce site ont été refusés", .tint = "orange", .style = Toast::Style::cookie,
        .actionLabel = "Annuler", .action = [] {} });
    // The toasts reach the stack some time after showToast(), so this polls. The first find()
    // guards the second, because the stack itself may not be there on an early round.
    EXPECT_TRUE(runUntil([&] { return find<ToastStack>(browserWindow->view()) && find<ToastStack>(browserWindow->view())->toastViews().size() == 2; }));
    if (const char* folder = std::getenv("VANTREL_PICTURES")) {
        runFor(0.8);
        writeWidgetPng(*browserWindow, joinPath(folder, "window-toasts.png"));
    }
    // The window is held by a raw pointer and is closed before it is deleted by hand.
    browserWindow->close();
    delete browserWindow;
    // The fixture's destructor resets only onboarding and simpleMode, so these slots are emptied
    // here.
    WindowSlots::logbookPrompt = nullptr;
    WindowSlots::dropzoneDrawer = nullptr;
    WindowSlots::agentCursor = nullptr;
}

// The buttons of a window strip and the names they give screen readers.
std::vector<std::string> stripButtonNames(Gtk::Widget& strip, const std::vector<std::string>& french)
{
    std::vector<std::string> names;
    // A std::function and not a plain lambda, because the visit calls itself by name.
    std::function<void(Gtk::Widget&)> visit = [&](Gtk::Widget& widget) {
        auto role = widget.get_accessible_role();
        // GTK 4.8 gives toggle buttons (a menu button's own) the button role.
        if (role == Gtk::Accessible::Role::BUTTON) {
            // Kept when no candidate matches. It carries the widget's type name, so a failed
            // comparison shows which button lacks a label.
            std::string name = "(sans nom : " + std::string(G_OBJECT_TYPE_NAME(widget.gobj())) + ")";
            for (const auto& candidate : french) {
                // GTK returns null when the label matches and a newly allocated description when
                // it does not. The check never hands the label over, so each expected name is
                // tried in turn.
                char* mismatch = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, candidate.c_str());
                if (!mismatch)
                    name = candidate;
                // Frees the description of a mismatch; g_free() accepts the null of a match.
                g_free(mismatch);
            }
            names.push_back(name);
        }
        // Children of a button are visited too, which reaches the inner button of a menu button.
        // Names come out in tree order, so callers can compare whole lists.
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
            visit(*child);
    };
    visit(strip);
    return names;
}

TEST_F(RootViewTest, everyWindowButtonIsNamedInFrenchOnEveryScreen)
{
    const std::vector<std::string> windowButtons { "Fermer la fenêtre", "Réduire la fenêtre", "Agrandir la fenêtre" };
    WindowSlots::simpleMode = [](BrowserStore&, SettingsStore&) -> Gtk::Widget* { return Gtk::make_managed<Gtk::Label>("simple"); };
    WindowSlots::onboarding = [](BrowserStore&, SettingsStore&) -> Gtk::Widget* { return Gtk::make_managed<Gtk::Label>("bienvenue"); };
    auto* root = makeRoot();
    show(*root);
    struct Case {
        const char* screen;
        bool hasOnboarded, termsAccepted, simpleMode;
    };
    // The flags are set one by one, so the root may cross other screens on the way. Going from
    // "conditions" to "mode simple", accepting the terms first shows the browser and the third
    // set() brings the simple view, so the strip is looked up only after all three.
    for (const auto& item : { Case { "conditions", true, false, false }, Case { "mode simple", true, true, true }, Case { "accueil", false, false, false } }) {
        world.settings.hasOnboarded.set(item.hasOnboarded);
        world.settings.termsAccepted.set(item.termsAccepted);
        world.settings.simpleMode.set(item.simpleMode);
        auto* strip = findWidget(*root->content(), [](Gtk::Widget& widget) { return widget.has_css_class("vn-root-strip"); });
        ASSERT_NE(strip, nullptr) << item.screen;
        // Comparing the whole list requires exactly these three buttons in this order, with no
        // unnamed one among them.
        EXPECT_EQ(stripButtonNames(*strip, windowButtons), windowButtons) << item.screen;
        EXPECT_FALSE(findWidget(*root->content(), [](Gtk::Widget& widget) { return GTK_IS_WINDOW_CONTROLS(widget.gobj()); }))
            << item.screen << ": the toolkit's controls are named in the system's language";
    }

    // The browser's own strip: the same three, the primary menu and the chip.
    BrowserWindowView view({ world.browser, world.settings, world.memory, dragWatcher }, Gio::Menu::create(), false);
    auto* strip = findWidget(view, [](Gtk::Widget& widget) { return widget.has_css_class("vn-window-strip"); });
    ASSERT_NE(strip, nullptr);
    auto names = stripButtonNames(*strip, { "Fermer la fenêtre", "Réduire la fenêtre", "Agrandir la fenêtre", "Menu principal", "Mémoire utilisée par Vantrel" });
    // rfind() from position 0 can match only at the start, so npos means the name lacks the
    // placeholder's prefix.
    for (const auto& name : names)
        EXPECT_EQ(name.rfind("(sans nom", 0), std::string::npos) << name;
    // Five names are listed but four are enough, so a strip lacking one of them still passes.
    EXPECT_GE(names.size(), 4u);
}

}
}
