/*
 * Carries a posted script value from a tab's controller to the handler registered for its type.
 * Installing sets the controllers' shared hook, which passes each value to the one channel object.
 * Receiving checks the controller and the value, spends the tab's message budget, converts the
 * value to JSON, parses it and adds the page's host and port. Delivery then looks up the type and
 * runs the handler.
 */
#include "web/ScriptMessageChannel.h"

#include "browser/BrowserTab.h"
#include "web/PageChannelState.h"
#include "web/WebTabController.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

namespace vantrel {

bool PageChannelState::admitMessage(int maximumPerSecond)
{
    Date current = clock();
    // A window opens with the first message and lasts one second. A clock set backwards also opens
    // a new one, otherwise a full window could block the tab until the clock caught up.
    if (!windowStart || current < *windowStart || current - *windowStart >= std::chrono::seconds(1)) {
        windowStart = current;
        messagesInWindow = 0;
    }
    // With a maximum of 60, the sixtieth message is admitted and the next refused. Refused
    // messages are not counted.
    if (messagesInWindow >= maximumPerSecond)
        return false;
    ++messagesInWindow;
    return true;
}

ScriptMessageChannel& ScriptMessageChannel::shared()
{
    static ScriptMessageChannel channel;
    return channel;
}

void ScriptMessageChannel::registerMessageHandler(const std::string& type, Handler handler)
{
    // An empty handler removes the type, so delivery does not find an entry it cannot call.
    if (handler)
        m_handlers[type] = std::move(handler);
    else
        m_handlers.erase(type);
}

void ScriptMessageChannel::unregisterMessageHandler(const std::string& type)
{
    m_handlers.erase(type);
}

bool ScriptMessageChannel::hasMessageHandler(const std::string& type) const
{
    return m_handlers.contains(type);
}

void ScriptMessageChannel::install()
{
    WebTabController::pageHooks().scriptMessage = [](WebTabController& controller, JSCValue* value) {
        shared().receive(controller, value);
    };
}

void ScriptMessageChannel::receive(WebTabController& controller, JSCValue* value)
{
    // JavaScript arrays are objects too, hence the separate test.
    if (controller.isTornDown() || !value || !jsc_value_is_object(value) || jsc_value_is_array(value))
        return;
    // This shared pointer goes into the context and keeps the tab alive while the handler runs.
    auto tab = controller.tab();
    if (!tab)
        return;
    // The budget is spent before the body is even read, so a flood costs
    // the program as little as possible.
    if (!controller.pageChannelState().admitMessage(maximumMessagesPerSecond))
        return;
    char* json = jsc_value_to_json(value, 0);
    if (!json)
        return;
    auto message = ScriptMessage::parse(json);
    // Parsing has copied what it needs, so the text is freed before either outcome.
    g_free(json);
    if (!message)
        return;
    // The page host is the web view's, never the body's.
    if (const char* address = webkit_web_view_get_uri(controller.webView().webView())) {
        if (auto url = Url::parse(address); url && url->host()) {
            std::string host = *url->host();
            std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            message->pageHost = host;
            message->pagePort = url->port();
        }
    }
    PageMessageContext context { tab, &controller, controller.pageChannelState() };
    deliver(*message, context);
}

void ScriptMessageChannel::deliver(const ScriptMessage& message, PageMessageContext& context)
{
    if (!context.tab)
        return;
    auto found = m_handlers.find(message.type);
    if (found == m_handlers.end())
        return;
    // A copy: a handler may register or unregister types.
    Handler handler = found->second;
    try {
        handler(message, context);
    } catch (const std::exception& error) {
        g_warning("A page message of type %s was dropped: %s", message.type.c_str(), error.what());
    }
}

}
