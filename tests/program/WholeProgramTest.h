// The whole program for the display tests of its roads: linked as the
// program is, every part installed as it starts, one application for all,
// a browser window shown and driven with real key and pointer events.
#pragma once

#include "ContrastCheck.h"
#include "HttpTestServer.h"
#include "LayoutCheck.h"
#include "MenuItems.h"
#include "RealInput.h"
#include "TestSupport.h"
#include "display/WidgetSearch.h"

#include "program/ProgramParts.h"
#include "browser/BrowserStore.h"
#include "browser/BrowserTab.h"
#include "settings/SettingsWindow.h"
#include "shell/BrowserWindow.h"
#include "shell/CommandBarView.h"
#include "shell/QuilmApp.h"
#include "storage/DataFolders.h"
#include "storage/SettingsStore.h"
#include "web/QuilmWebView.h"
#include "web/WebTabController.h"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/popover.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

using test::findWidget;

// The first shown widget that `match` accepts, in any of the program's windows.
inline Gtk::Widget* findShown(const std::function<bool(Gtk::Widget&)>& match)
{
    for (auto* window : Gtk::Window::list_toplevels()) {
        if (!window->get_mapped())
            continue;
        if (auto* found = findWidget(*window, [&](Gtk::Widget& widget) { return widget.get_mapped() && match(widget); }))
            return found;
    }
    return nullptr;
}

template <typename View>
View* shown()
{
    return dynamic_cast<View*>(findShown([](Gtk::Widget& widget) { return dynamic_cast<View*>(&widget) != nullptr; }));
}

inline Gtk::Button* buttonLabelled(Gtk::Widget& root, const std::string& label)
{
    return dynamic_cast<Gtk::Button*>(findWidget(root, [&](Gtk::Widget& widget) {
        auto* button = dynamic_cast<Gtk::Button*>(&widget);
        return button && button->get_mapped() && std::string(button->get_label()) == label;
    }));
}

inline Gtk::Window* windowOf(Gtk::Widget& widget)
{
    return dynamic_cast<Gtk::Window*>(widget.get_root());
}

// What a script in `view` answers, as text (JSON for what is not a string).
inline std::optional<std::string> evaluateInView(WebKitWebView* view, const std::string& script)
{
    if (!view)
        return std::nullopt;
    struct Result {
        bool done { false };
        std::optional<std::string> text;
    };
    auto result = std::make_shared<Result>();
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* async, gpointer data) {
            std::unique_ptr<std::shared_ptr<Result>> held(static_cast<std::shared_ptr<Result>*>(data));
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, nullptr);
            if (value) {
                char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
                (*held)->text = text ? text : "undefined";
                g_free(text);
                g_object_unref(value);
            }
            (*held)->done = true;
        },
        new std::shared_ptr<Result>(result));
    EXPECT_TRUE(test::runUntil([&] { return result->done; }, 30)) << "the script never answered";
    return result->text;
}

// What a script in the tab's page answers, as text.
inline std::optional<std::string> evaluateInPage(BrowserTab& tab, const std::string& script)
{
    auto* controller = dynamic_cast<WebTabController*>(tab.controller.get());
    return controller ? evaluateInView(controller->webView().webView(), script) : std::nullopt;
}

class WholeProgramTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // One application for every suite of the program.
        if (application())
            return;
        installProgramParts();
        SettingsStore::shared().hasOnboarded.set(true);
        SettingsStore::shared().termsAccepted.set(true);
        // No question about the default browser or an update over the roads.
        application() = QuilmApp::create();
        ASSERT_TRUE(application()->register_application());
    }

    static Glib::RefPtr<QuilmApp>& application()
    {
        static Glib::RefPtr<QuilmApp> app;
        return app;
    }

    void SetUp() override
    {
        m_window = &application()->openWindow();
        m_window->set_default_size(1200, 800);
        m_window->present();
        ASSERT_TRUE(test::runUntil([&] { return m_window->get_mapped() && m_window->get_width() > 0; }, 30));
        test::runFor(0.3);
        m_input = std::make_unique<test::RealInput>(*m_window);
        ASSERT_TRUE(m_input->available());
        ASSERT_TRUE(m_input->focus());
    }

    void TearDown() override
    {
        // Every window and popover the road showed reads.
        EXPECT_EQ(m_contrast.faults(), "") << "texts that do not read";
        m_input.reset();
        // Whatever a road that failed left open (the settings window, a
        // question over it) goes too: the next road starts on its own
        // browser window, and one failure stays one.
        for (auto* window : Gtk::Window::list_toplevels()) {
            if (window != m_window && window->get_mapped())
                window->close();
        }
        if (m_window) {
            m_window->close();
            test::runFor(0.2);
        }
        EXPECT_TRUE(test::runUntil([] { return !shown<SettingsWindow>(); }, 10)) << "the settings window never closed";
    }

    BrowserStore& browser() { return BrowserStore::shared(); }
    BrowserWindow& window() { return *m_window; }
    test::RealInput& input() { return *m_input; }
    // Whether the main window is still open and shown (a key that reached
    // its close button would have closed it).
    bool windowOpen()
    {
        auto windows = Gtk::Window::list_toplevels();
        return std::find(windows.begin(), windows.end(), m_window) != windows.end() && m_window->get_mapped();
    }

    // The keyboard back in the main window, as after a person's click on it.
    void backToWindow()
    {
        EXPECT_TRUE(test::runUntil([&] { return !shown<SettingsWindow>(); }, 5)) << "the settings window never closed";
        m_input->focus();
        // The keyboard follows the pointer on the test's X server: a key sent
        // before the window has it would go nowhere.
        EXPECT_TRUE(test::runUntil([&] { return m_window->is_active(); }, 10)) << "the window never took the keyboard back";
        test::runFor(0.2);
    }

    // Opens a view from one entry point, checks it shows, closes it the way
    // a person does, and checks it went.
    // `closed` says it went, where going away does not unmap the view.
    void road(const std::string& name, const std::function<bool()>& open, const std::function<Gtk::Widget*()>& view, const std::function<bool(Gtk::Widget&)>& close,
        const std::function<bool()>& closed = nullptr)
    {
        SCOPED_TRACE(name);
        backToWindow();
        ASSERT_TRUE(open()) << name << ": the entry point could not be pressed";
        Gtk::Widget* opened = nullptr;
        ASSERT_TRUE(test::runUntil([&] { return (opened = view()) != nullptr; }, 20)) << name << ": nothing opened";
        // Held while it closes, and asked directly: a sheet's window and its
        // wrappers are freed once it is hidden.
        std::unique_ptr<GtkWidget, void (*)(GtkWidget*)> held(GTK_WIDGET(g_object_ref(opened->gobj())), [](GtkWidget* widget) { g_object_unref(widget); });
        test::runFor(0.3);
        // What it shows lies where a person can reach it and stays put.
        EXPECT_EQ(test::layoutReport(opened), "") << name;
        // Measured where the layout check left it: at rest.
        expectReadable(*opened, name);
        EXPECT_TRUE(close(*opened)) << name << ": could not be closed";
        EXPECT_TRUE(test::runUntil([&] { return closed ? closed() : !gtk_widget_get_mapped(held.get()); }, 20)) << name << ": stayed open";
    }

    // Every text of `view` reads against what lies behind it: the view
    // itself when it opens inside the main window, else its whole window.
    // Read as a person reads it, in a window that has the keyboard: the
    // toolkit greys one that lost it. The test's X server gives the keyboard
    // to the window under the pointer, and a window that lost it meanwhile
    // gets it back as after a click on it (the log says so).
    void expectReadable(Gtk::Widget& view, const std::string& name)
    {
        auto* root = windowOf(view);
        if (root && !root->is_active()) {
            std::cerr << name << ": its window had lost the keyboard before its texts were read; given back" << std::endl;
            EXPECT_TRUE(test::RealInput(*root).focus()) << name << ": its window never took the keyboard back";
            EXPECT_TRUE(test::waitForFrames(*root)) << name << ": its window was not drawn again with the keyboard";
        }
        // At rest, as a person reads it: a view that opens with a fade is
        // drawn faded until its fade ends, whatever its place.
        EXPECT_TRUE(test::waitUntilSettled(view)) << name << ": still moving";
        EXPECT_EQ(test::contrastFaultLines(root && root != m_window ? *root : view, name), "");
    }

    bool pressInSheet(Gtk::Widget& view, const std::string& label)
    {
        auto* sheet = windowOf(view);
        auto* button = sheet ? buttonLabelled(*sheet, label) : nullptr;
        return button && test::RealInput(*sheet).clickCentre(*button);
    }

    bool escapeFrom(Gtk::Widget& view)
    {
        auto* sheet = windowOf(view);
        if (!sheet)
            return false;
        test::RealInput input(*sheet);
        return input.focus() && input.key("Escape");
    }

    // Chooses `label` in a popover menu shown from the main window.
    [[nodiscard]] bool choose(Gtk::Popover& menu, const std::string& label)
    {
        Gtk::Widget* item = nullptr;
        if (!test::runUntil([&] { return menu.get_mapped() && (item = test::restingItem(menu, label)); }, 10))
            return false;
        return input().clickCentre(*item);
    }

    // Types `text` in the command bar, opened with its shortcut, and sends
    // it with Return (into the active tab, as a person does).
    [[nodiscard]] bool typeInCommandBar(const std::string& text)
    {
        backToWindow();
        CommandBarView* bar = nullptr;
        if (!input().key("ctrl+l") || !test::runUntil([&] { return (bar = shown<CommandBarView>()) && bar->field().has_focus(); }, 20)) {
            ADD_FAILURE() << "the command bar did not take the focus";
            return false;
        }
        bool typed = false;
        for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
            if (!input().key("ctrl+a") || !input().type(text))
                return false;
            typed = test::runUntil([&] { return shown<CommandBarView>() == bar && std::string(bar->field().get_text()) == text; }, 10);
        }
        if (!typed) {
            ADD_FAILURE() << "the command bar holds \"" << (shown<CommandBarView>() == bar ? std::string(bar->field().get_text()) : "(closed)") << "\"";
            return false;
        }
        return input().key("Return");
    }

    // Types an address in the command bar, as a person opens a page. A busy
    // machine may take the keys before the field has the focus: the address
    // is typed again until the field holds it, and only then sent.
    [[nodiscard]] bool openPage(const std::string& url)
    {
        if (!typeInCommandBar(url))
            return false;
        bool opened = test::runUntil([&] {
            auto tab = browser().activeTab();
            return tab && tab->url.get() && tab->url.get()->absoluteString() == url && !tab->isLoading.get() && !shown<CommandBarView>();
        }, 60);
        if (!opened) {
            auto tab = browser().activeTab();
            ADD_FAILURE() << "the active tab shows " << (tab && tab->url.get() ? tab->url.get()->absoluteString() : "no address")
                          << (tab && tab->isLoading.get() ? ", still loading" : "") << (shown<CommandBarView>() ? ", with the command bar open" : "");
        }
        return opened;
    }

    // The notices the window recorded about the file `name`.
    size_t noticesAbout(const std::string& name)
    {
        size_t count = 0;
        for (const auto& notice : browser().notices.get()) {
            if (notice.toast.subtitle && notice.toast.subtitle->find("« " + name + " »") != std::string::npos)
                ++count;
        }
        return count;
    }

    // Where the program set aside the files or links named `name` of
    // `folder` (the data folder unless told).
    static std::vector<std::string> setAside(const std::string& name, const std::string& folder = dataRoot())
    {
        std::vector<std::string> paths;
        for (const auto& item : std::filesystem::directory_iterator(folder)) {
            if (item.path().filename().string().starts_with(name + ".corrupt-"))
                paths.push_back(item.path().string());
        }
        return paths;
    }

    Gtk::Widget* sidebarWidget(const std::function<bool(Gtk::Widget&)>& match)
    {
        return findWidget(window(), [&](Gtk::Widget& widget) { return widget.is_drawable() && match(widget); });
    }

private:
    test::ContrastWatch m_contrast;
    BrowserWindow* m_window { nullptr };
    std::unique_ptr<test::RealInput> m_input;
};

}
