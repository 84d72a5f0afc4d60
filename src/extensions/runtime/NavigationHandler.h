// chrome.webNavigation: the navigations of the tabs an extension may see
// (presented tabs, never a private or ghost one, at addresses its granted
// sites cover). The main frame's come from the tab controllers' load events
// (with what started them, as the navigation policy saw it); a note every
// document sends from a world of the runtime's own, which the page cannot
// reach, tells when the main frame's content is parsed and follows the
// frames inside the page: each reports its start, its parsed content, its
// load and its place in the tree of frames. Each navigation reports, in
// this order and once each: onBeforeNavigate, then onCommitted,
// onDOMContentLoaded and onCompleted, or onErrorOccurred where it fails. A
// change of the main frame's address without a load is a history state
// (pushState, replaceState) or, when only its fragment moved, a fragment
// navigation. A link or a page's window opening a new tab reports
// onCreatedNavigationTarget. The handler owns where each ordinary view's
// navigation stands.
#pragma once

#include "extensions/runtime/NamespaceHandler.h"
#include "extensions/runtime/PageNavigation.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace vantrel {

class BrowserTab;

class NavigationHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;
    ~NavigationHandler() override;

    std::string name() const override { return "webNavigation"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;
    void contentManagerAdded(WebKitUserContentManager* manager) override;
    void contentManagerGone(WebKitUserContentManager* manager) override;

    // A step of an ordinary tab's main-frame load (WebTabController's
    // NavigationStep).
    void navigationStep(WebKitWebView* view, const std::shared_ptr<BrowserTab>& tab, int step, const std::string& address, const GError* error);
    // A link or a page's window opened a new tab.
    void openedTab(const std::shared_ptr<BrowserTab>& sourceTab, const std::shared_ptr<BrowserTab>& opened, const std::string& address);
    // The address of the view's navigation (empty while none is known).
    std::string navigationAddress(WebKitWebView* view) const;
    // Whether the view's last main-frame navigation failed.
    bool navigationFailed(WebKitWebView* view) const;
    // The address of the view's main-frame document, if one is known.
    std::optional<std::string> documentAddress(WebKitWebView* view) const;

private:
    using Navigation = pageNavigation::Navigation;
    // Which function a call is: getFrame, getAllFrames, or another one of
    // the namespace (its details are checked all the same).
    enum class Frames { one, all, other };

    void frames(const ExtensionCall& call, Reply reply, Frames wanted);
    static void navigationViewFinalized(gpointer data, GObject* view);
    Navigation& navigationOf(WebKitWebView* view);
    bool maySeeNavigation(const Loaded& loaded, const BrowserTab& tab, const std::string& address) const;
    void documentNote(WebKitUserContentManager* manager, const std::string& note);
    void frameNote(const std::shared_ptr<BrowserTab>& tab, Navigation& navigation, const nlohmann::json& note);
    void addressChanged(WebKitWebView* view);
    void dispatchNavigation(const std::shared_ptr<BrowserTab>& tab, const std::string& event, const std::string& address, const nlohmann::json& extra);

    // Where each ordinary view's main-frame navigation stands.
    std::map<WebKitWebView*, Navigation> m_navigations;
    // The content managers of ordinary views, which tell when a main
    // frame's document is parsed, and the script that tells it.
    std::set<WebKitUserContentManager*> m_watched;
    WebKitUserScript* m_readyScript { nullptr };
};

}
