// The owner of one tab's web view, as the browser state sees it. The web
// layer implements it (it alone touches WebKit) and installs a factory; the
// state asks "a tab controller" to load, navigate, zoom and run page scripts.
// A controller refers back to its tab weakly.
#pragma once

#include "platform/Url.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

class BrowserTab;

// The web view configuration of a view that the web engine itself asked
// for (a page opening a window). Defined by the web layer; the state only
// passes it through.
class WebViewConfiguration;

class TabController {
public:
    virtual ~TabController() = default;

    // Loads `url` as a request with the protocol's default cache policy and a
    // 60 s time-out, whatever its scheme.
    virtual void loadRequest(const Url& url) = 0;
    // Loads a file URL with read access to `readAccessFolder`.
    virtual void loadFileURL(const Url& url, const Url& readAccessFolder) = 0;

    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void reload() = 0;
    virtual void stop() = 0;

    virtual void setPageZoom(double zoom) = 0;
    // Runs a page script without waiting for its result; errors are ignored.
    virtual void evaluateScript(const std::string& script) = 0;

    // Runs a script in the program's own script world (where the trusted
    // page scripts such as window.__quilmAgent live) and hands its value to
    // `completion` as JSON text: "\"texte\"" for a string, "true", "42",
    // "{…}". None when the script failed or its value has no JSON form
    // (undefined, a function). The completion runs once, from the main loop.
    // This default, for a controller without pages, answers none.
    virtual void evaluateJSONInProgramWorld(const std::string& script, std::function<void(std::optional<std::string> json)> completion);

    // Mutes or unmutes the page's media. The tab calls it when its mute
    // changes and on a new web view of a muted tab; the web layer calls it
    // again when a navigation commits, as a new page starts unmuted. This
    // default runs the tab's mute script; a web view that can mute itself
    // does that as well.
    virtual void setMuted(bool muted);

    // Re-applies the shield's content rules to the page (unless its site is
    // exempt). Never fails.
    virtual void applyContentRules() = 0;

    // Whether the view was asked to load a page and has not finished its
    // first load yet. The awake-tab limit leaves such a view alone until its
    // page has loaded, so that every address opened at once gets its page,
    // title and history entry before it may sleep.
    virtual bool isOpeningFirstPage() const { return false; }

    // Whether the view shows the program's page about a load that failed
    // (in place of the page asked for) rather than a page of the web.
    virtual bool showsErrorPage() const { return false; }

    // Releases the web view: observations, loading, script handlers, the
    // view itself. The tab drops the controller right after.
    virtual void tearDown() = 0;
};

// Creates the controller of a tab: with no configuration, the one of the
// tab's kind (ghost, private or the profile's). The new web view gets the
// tab's zoom; it loads nothing by itself.
using TabControllerFactory = std::function<std::unique_ptr<TabController>(
    const std::shared_ptr<BrowserTab>& tab, const std::shared_ptr<WebViewConfiguration>& configuration)>;

// Installed by the web layer at start. Until one is installed no controller
// can be made, and tabs stay without a web view.
void setTabControllerFactory(TabControllerFactory factory);
const TabControllerFactory& tabControllerFactory();

}
