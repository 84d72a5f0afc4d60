// What the chrome's display tests share: the window fixture of the shell's
// tests with the chrome's stylesheet, and a short way to name tabs.
#pragma once

#include "WindowTestSupport.h"

#include "chrome/ChromeInstallation.h"
#include "display/WidgetSearch.h"

#include <glibmm/main.h>

namespace vantrel::test {

class ChromeTest : public WindowTest {
protected:
    ChromeTest() { installChromeStylesheet(); }

    // A tab under `parent`, last of its children.
    std::shared_ptr<BrowserTab> addChild(const std::shared_ptr<BrowserTab>& parent, const std::string& title)
    {
        auto tab = BrowserTab::create({ .url = Url::parse("https://" + title + ".example/"), .title = title });
        tab->store = world.browser.weakHandle();
        tab->parent = parent;
        world.browser.appendChild(parent, tab);
        return tab;
    }
};

// Everything the main loop has queued runs.
inline void settleLoop()
{
    auto context = Glib::MainContext::get_default();
    for (int turn = 0; turn < 50 && context->pending(); ++turn)
        context->iteration(false);
}

}
