// The agents' invisible browser as the engine sees it: one page at a time,
// loaded on request, and scripts run in the program's script world of that
// page. The web layer provides the real one (a web view that is never shown,
// with website data of its own); the program installs it on the engine.
#pragma once

#include "platform/Url.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace vantrel {

class ResearchBrowser {
public:
    virtual ~ResearchBrowser() = default;

    // Loads a public web address and calls `done` once, from the main loop,
    // when the page has finished or failed loading (or the wait timed out)
    // and has settled. Any other address loads nothing and `done` comes on
    // the next turn of the main loop.
    virtual void load(const Url& url, std::function<void()> done) = 0;

    // Runs `script` in the program's script world of the current page (a
    // blank one when none was loaded) and hands its value as JSON text, or
    // none when it failed or had no JSON form. The completion runs once.
    virtual void evaluate(const std::string& script, std::function<void(std::optional<std::string> json)> completion) = 0;
};

// A research browser over any object with the same two operations (the web
// layer's hidden browser), so that the engine needs none of its headers.
template<typename Browser>
class ResearchBrowserOver final : public ResearchBrowser {
public:
    explicit ResearchBrowserOver(std::shared_ptr<Browser> browser)
        : m_browser(std::move(browser))
    {
    }
    void load(const Url& url, std::function<void()> done) override { m_browser->load(url, std::move(done)); }
    void evaluate(const std::string& script, std::function<void(std::optional<std::string> json)> completion) override
    {
        m_browser->evaluate(script, std::move(completion));
    }
    Browser& browser() const { return *m_browser; }

private:
    std::shared_ptr<Browser> m_browser;
};

}
