/*
 * Turns WebKit's unlabelled find signals into one answer for the latest search of a view. The
 * state hangs on the view's find controller and is created by the first search, which also
 * connects the signals. From then on a search raises one counter, a signal raises the other, and
 * the stored callback runs when the two meet. A page commit, a lost web process or the end of the
 * search levels the counters, so the callback still waiting is not called.
 */
#include "web/PageFind.h"

#include "browser/BrowserTab.h"
#include "web/WebTabController.h"

#include <webkit/webkit.h>

#include <cstdint>
#include <memory>

namespace vantrel::PageFind {

namespace {

constexpr const char* stateKey = "vantrel-page-find";

// Kept on the view's find controller and freed with it.
struct FindState {
    // Searches sent and answers received: the answer that brings the two
    // level is the newest search's, the only one that counts.
    uint64_t sent { 0 };
    uint64_t answered { 0 };
    Answer newest;
};

// Handles both find signals, which differ only in `found`. With three quick searches sent is 3:
// the first two signals raise answered to 1 and 2 and stop there, and the third makes it 3 and
// runs the callback. A signal that arrives while the counters are level belongs to no pending
// search and is ignored.
void deliver(WebKitFindController* controller, bool found)
{
    auto* state = static_cast<FindState*>(g_object_get_data(G_OBJECT(controller), stateKey));
    if (!state || state->answered >= state->sent)
        return;
    ++state->answered;
    if (state->answered != state->sent)
        return; // A newer search is on its way: this answer is stale.
    // The callback is moved out and the field emptied before the call, so a callback that starts
    // another search stores its own answer without it being wiped afterwards.
    if (auto answer = std::move(state->newest)) {
        state->newest = nullptr;
        answer(found);
    }
}

// Only the counters are levelled; the old callback stays stored, uncalled, until the next search
// replaces it.
void forgetPending(WebKitWebView* view)
{
    if (auto* state = static_cast<FindState*>(g_object_get_data(G_OBJECT(webkit_web_view_get_find_controller(view)), stateKey)))
        state->answered = state->sent;
}

// Signals are connected only when the state is created, so each is connected once per controller;
// a second connection would count an answer twice.
FindState& stateOf(WebKitFindController* controller)
{
    if (auto* state = static_cast<FindState*>(g_object_get_data(G_OBJECT(controller), stateKey)))
        return *state;
    auto* state = new FindState();
    g_object_set_data_full(G_OBJECT(controller), stateKey, state, [](gpointer data) { delete static_cast<FindState*>(data); });
    g_signal_connect(controller, "found-text", G_CALLBACK(+[](WebKitFindController* source, guint, gpointer) { deliver(source, true); }), nullptr);
    g_signal_connect(controller, "failed-to-find-text", G_CALLBACK(+[](WebKitFindController* source, gpointer) { deliver(source, false); }), nullptr);
    // A new page, or a web process that went away, answers nothing that was
    // still pending; later answers are for later searches.
    WebKitWebView* view = webkit_find_controller_get_web_view(controller);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* source, WebKitLoadEvent event, gpointer) {
        if (event == WEBKIT_LOAD_COMMITTED)
            forgetPending(source);
    }), nullptr);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(+[](WebKitWebView* source, WebKitWebProcessTerminationReason, gpointer) {
        forgetPending(source);
    }), nullptr);
    return *state;
}

}

bool find(BrowserTab& tab, const std::string& text, Direction direction, Answer answer)
{
    auto* controller = dynamic_cast<WebTabController*>(tab.controller.get());
    if (!controller || controller->isTornDown() || text.empty())
        return false;
    WebKitFindController* finder = webkit_web_view_get_find_controller(controller->webView().webView());
    if (!finder)
        return false;
    FindState& state = stateOf(finder);
    // Counted before WebKit is asked, because deliver drops any signal that finds no search
    // outstanding.
    ++state.sent;
    state.newest = std::move(answer);

    bool backwards = direction == Direction::backwards;
    const char* current = webkit_find_controller_get_search_text(finder);
    if (current && text == current) {
        if (backwards)
            webkit_find_controller_search_previous(finder);
        else
            webkit_find_controller_search_next(finder);
        return true;
    }
    guint32 options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
    if (backwards)
        options |= WEBKIT_FIND_OPTIONS_BACKWARDS;
    // G_MAXUINT sets no practical limit on the number of matches.
    webkit_find_controller_search(finder, text.c_str(), options, G_MAXUINT);
    return true;
}

void finish(BrowserTab& tab)
{
    auto* controller = dynamic_cast<WebTabController*>(tab.controller.get());
    if (!controller || controller->isTornDown())
        return;
    WebKitWebView* view = controller->webView().webView();
    if (!view)
        return;
    forgetPending(view);
    webkit_find_controller_search_finish(webkit_web_view_get_find_controller(view));
}

}
