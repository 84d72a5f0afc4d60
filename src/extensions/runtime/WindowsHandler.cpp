/*
 * Answers the chrome.windows calls of extensions for a browser that shows them one window. The
 * table in functions() binds each API name to a method, and each method replies with an error as
 * soon as an argument is refused, before it changes anything. The window's JSON comes from
 * chromeWindow, fed with the tab sync, the focus state and a test of which tabs the calling
 * extension may read. The getters and update reply at once, while create replies from a callback
 * once the new window is there.
 */
#include "extensions/runtime/WindowsHandler.h"

#include "extensions/ChromeTabs.h"
#include "extensions/ExtensionBrowserActions.h"
#include "extensions/runtime/HandlerTerms.h"
#include "extensions/runtime/TabsHandler.h"

#include <gtkmm/window.h>

namespace vantrel {

namespace {

using namespace handlerTerms;

// Whether a window id names the browser's window (-2 is the current one).
Expected<bool> knownWindow(const json& id)
{
    // The integer test has to come first: get<int>() throws on a text. Null and fractional ids are
    // refused by it as well.
    if (!id.is_number_integer() || (id.get<int>() != ZelthExtWindow::identifier && id.get<int>() != -2))
        return failure("No window with id: " + id.dump() + ".");
    return true;
}

}

std::vector<NamespaceHandler::Row> WindowsHandler::functions()
{
    // Three of the names share getCurrent, and the Answer bound to the row only decides the shape
    // of its reply.
    return {
        row("windows.get", this, &WindowsHandler::get),
        row("windows.update", this, &WindowsHandler::update),
        row("windows.getCurrent", this, &WindowsHandler::getCurrent, Answer::window),
        row("windows.getLastFocused", this, &WindowsHandler::getCurrent, Answer::window),
        row("windows.getAll", this, &WindowsHandler::getCurrent, Answer::list),
        row("windows.create", this, &WindowsHandler::create),
    };
}

bool WindowsHandler::focused() const
{
    // There may be no key window, which counts as not focused.
    Gtk::Window* window = core().keyWindow();
    return window && window->is_active();
}

json WindowsHandler::window(const ExtensionCall& call, bool focused, bool populate) const
{
    Loaded& loaded = call.extension;
    auto mayRead = [this, &loaded](const ZelthExtTab& tab) { return core().mayReadTab(loaded, tab); };
    return chromeWindow(core().tabSync(), focused, populate, mayRead);
}

void WindowsHandler::get(const ExtensionCall& call, Reply reply)
{
    bool isFocused = focused();
    if (auto known = knownWindow(call.argument(0)); !known)
        return reply(known.error());
    // {populate} of the getters, checked before anything is answered.
    auto filled = booleanField(call.argument(1), "populate", call.api);
    if (!filled)
        return reply(filled.error());
    // Two layers: the outer failure was a field of the wrong type, the inner empty value is an
    // absent field, read here as false.
    reply(window(call, isFocused, filled->value_or(false)));
}

void WindowsHandler::update(const ExtensionCall& call, Reply reply)
{
    bool isFocused = focused();
    if (auto known = knownWindow(call.argument(0)); !known)
        return reply(known.error());
    auto wantsFocus = booleanField(call.argument(1), "focused", call.api);
    if (!wantsFocus)
        return reply(wantsFocus.error());
    // Only {focused: true} acts. False or an absent field leaves the window as it is and just
    // reports it.
    if (wantsFocus->value_or(false)) {
        core().activateApplication();
        // Set by hand, as the state read at the start predates the activation.
        isFocused = true;
    }
    reply(window(call, isFocused, false));
}

// windows.getCurrent, windows.getLastFocused and windows.getAll: the one
// window (in a list for getAll).
void WindowsHandler::getCurrent(const ExtensionCall& call, Reply reply, Answer answer)
{
    bool isFocused = focused();
    auto filled = booleanField(call.argument(0), "populate", call.api);
    if (!filled)
        return reply(filled.error());
    json found = window(call, isFocused, filled->value_or(false));
    reply(answer == Answer::list ? json::array({ found }) : found);
}

void WindowsHandler::create(const ExtensionCall& call, Reply reply)
{
    Loaded& loaded = call.extension;
    const std::string& api = call.api;
    const json& details = call.argument(0);
    ExtensionBrowserActions::NewWindow request;
    // Null passes, so a call without creation data opens a window with no addresses requested.
    if (!details.is_null() && !details.is_object())
        return reply(failure("Error in invocation of windows.create: the creation data must be an object."));
    auto addresses = stringListField(details, "url", api, true);
    if (!addresses)
        return reply(addresses.error());
    auto wantsFocus = booleanField(details, "focused", api);
    if (!wantsFocus)
        return reply(wantsFocus.error());
    // Every address is checked before the window is opened, so one refused address among several
    // means no window at all.
    for (const auto& address : *addresses) {
        std::string refused;
        auto url = TabsHandler::openableAddress(loaded.host, address, refused);
        if (!url)
            return reply(failure(refused));
        request.tabURLs.push_back(*url);
    }
    // An absent field means true here, unlike in update.
    request.shouldBeFocused = wantsFocus->value_or(true);
    // The callback may run after this call has returned, so it takes copies and a weak token and
    // not the reference to the extension.
    std::string host = loaded.host;
    std::weak_ptr<char> alive = this->alive();
    ExtensionCore* core = &this->core();
    ExtensionBrowserActions::openNewWindow(core->tabSync(), request, [core] { core->activateApplication(); }, [alive, core, host, reply](ZelthExtWindow&) {
        // The token is tested before core is touched, then the extension is looked up again by
        // host, since it may be gone by now. In both cases the caller still gets a reply, a null
        // one.
        Loaded* loaded = alive.expired() ? nullptr : core->findByHost(host);
        if (!loaded)
            return reply(json());
        Gtk::Window* window = core->keyWindow();
        reply(chromeWindow(core->tabSync(), window && window->is_active(), true,
            [core, loaded](const ZelthExtTab& tab) { return core->mayReadTab(*loaded, tab); }));
    });
}

}
