// The window's sheets closed as a person closes them: the cross, the "OK"
// button and Escape. Each closing puts the sheet away for good, so the same
// command opens it again.
#include "LiveWindow.h"

#include "shell/WindowSlots.h"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace vantrel::test {
namespace {

// The sheet on screen, if any.
Gtk::Window* shownSheet()
{
    for (auto* window : Gtk::Window::list_toplevels()) {
        if (window->has_css_class("vn-sheet") && window->get_mapped())
            return window;
    }
    return nullptr;
}

class SheetRoadsTest : public LiveWindowTest {
protected:
    // The Boost sheet's own panel belongs to the page tools: a plain label
    // stands in for it, the sheet around it is the window's.
    SheetRoadsTest()
        : m_boostPanel(WindowSlots::boostPanel)
    {
        WindowSlots::boostPanel = [](BrowserStore&, const std::shared_ptr<BrowserTab>&) -> Gtk::Widget* {
            return Gtk::make_managed<Gtk::Label>("Réglages du site");
        };
    }
    ~SheetRoadsTest() override { WindowSlots::boostPanel = m_boostPanel; }

private:
    decltype(WindowSlots::boostPanel) m_boostPanel;
};

TEST_F(SheetRoadsTest, aSheetClosedFromItsOwnControlsOpensAgain)
{
    PageServer server;
    server.page("/page.html", "<html><head><title>Page</title></head><body>Page</body></html>");
    auto page = addTab("Page", server.url("/page.html"));
    world.browser.select(page);
    openMainWindow();
    ASSERT_TRUE(input().available());
    ASSERT_TRUE(waitForPage(page, server.url("/page.html")));

    auto closeButton = [](Gtk::Window& sheet) {
        return findWidget(sheet, [](Gtk::Widget& widget) { return widget.is_drawable() && std::string(widget.get_tooltip_text()) == "Fermer"; });
    };
    auto okButton = [](Gtk::Window& sheet) {
        return findWidget(sheet, [](Gtk::Widget& widget) {
            return dynamic_cast<Gtk::Button*>(&widget) && widget.is_drawable() && findWidget(widget, [](Gtk::Widget& inner) {
                auto* label = dynamic_cast<Gtk::Label*>(&inner);
                return label && std::string(label->get_text()) == "OK";
            });
        });
    };
    const std::vector<std::pair<std::string, std::function<bool(Gtk::Window&)>>> roads {
        { "the cross", [&](Gtk::Window& sheet) { auto* button = closeButton(sheet); return button && RealInput(sheet).clickCentre(*button); } },
        { "OK", [&](Gtk::Window& sheet) { auto* button = okButton(sheet); return button && RealInput(sheet).clickCentre(*button); } },
        { "Escape", [&](Gtk::Window& sheet) { return RealInput(sheet).key("Escape"); } },
    };
    for (const auto& [road, close] : roads) {
        SCOPED_TRACE(road);
        ASSERT_TRUE(input().focus());
        ASSERT_TRUE(input().key("ctrl+shift+b"));
        Gtk::Window* sheet = nullptr;
        ASSERT_TRUE(runUntil([&] { return (sheet = shownSheet()) != nullptr; }, 10));
        EXPECT_TRUE(world.browser.showBoost.get());
        ASSERT_TRUE(close(*sheet));
        EXPECT_TRUE(runUntil([&] { return !shownSheet() && !world.browser.showBoost.get(); }, 10));
    }
}

}
}
