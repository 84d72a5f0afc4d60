/*
 * Answers the runtime calls, with one call each from i18n and extension. Several are answered on
 * the spot from constants or the loaded extension's data; messages, responses, the options page
 * and reloading are passed on to the core. Each method answers through reply, except sendMessage,
 * which hands its reply to the core.
 */
#include "extensions/runtime/RuntimeHandler.h"

#include "extensions/ExtensionResources.h"
#include "extensions/runtime/HandlerTerms.h"

namespace vantrel {

using namespace handlerTerms;

std::vector<NamespaceHandler::Row> RuntimeHandler::functions()
{
    return {
        row("runtime.hello", this, &RuntimeHandler::hello),
        row("runtime.getPlatformInfo", this, &RuntimeHandler::getPlatformInfo),
        row("runtime.sendMessage", this, &RuntimeHandler::sendMessage),
        row("runtime.getURL", this, &RuntimeHandler::getURL),
        row("runtime.respond", this, &RuntimeHandler::respond),
        row("runtime.openOptionsPage", this, &RuntimeHandler::openOptionsPage),
        row("runtime.reload", this, &RuntimeHandler::reload),
        row("i18n.getAcceptLanguages", this, &RuntimeHandler::getAcceptLanguages),
        row("extension.isAllowedIncognitoAccess", this, &RuntimeHandler::isAllowedIncognitoAccess),
    };
}

// Records the view of a content script that reports in, so that the extension's contentViews knows
// of it. Other callers, or one without a view, get the same empty answer and leave no trace.
void RuntimeHandler::hello(const ExtensionCall& call, Reply reply)
{
    if (call.caller.kind == Caller::Kind::content && call.caller.view)
        call.extension.contentViews.insert(call.caller.view.get());
    reply(json());
}

void RuntimeHandler::getPlatformInfo(const ExtensionCall&, Reply reply)
{
    reply(json { { "os", "linux" }, { "arch", "x86-64" }, { "nacl_arch", "x86-64" } });
}

void RuntimeHandler::sendMessage(const ExtensionCall& call, Reply reply)
{
    // The reply moves to the core, which answers in this method's place; it must not be used here
    // afterwards.
    core().sendToPages(call.caller, call.argument(0), std::move(reply));
}

void RuntimeHandler::getURL(const ExtensionCall& call, Reply reply)
{
    const json& path = call.argument(0);
    if (!path.is_string())
        return reply(failure("Error in invocation of runtime.getURL: 'path' must be a string."));
    std::string text = path.get<std::string>();
    // Leading slashes go because one is added below: "/img/a.png" and "img/a.png" give the same
    // address, and an empty path gives the extension's root.
    while (!text.empty() && text.front() == '/')
        text.erase(0, 1);
    reply(json(std::string(extensionScheme) + "://" + call.extension.host + "/" + text));
}

void RuntimeHandler::respond(const ExtensionCall& call, Reply reply)
{
    // Argument 0 is the number of the call being answered and argument 1 the answer. An ID that is
    // not an integer is dropped without an error, and the caller gets an empty reply either way.
    const json& callID = call.argument(0);
    if (callID.is_number_integer())
        core().respond(call.caller, callID.get<int>(), call.argument(1));
    reply(json());
}

void RuntimeHandler::openOptionsPage(const ExtensionCall& call, Reply reply)
{
    if (!call.extension.manifest.optionsPage)
        return reply(failure("Could not create an options page."));
    // The reply does not wait for the page or tell whether it opened; the one failure reported is
    // a manifest without an options page.
    core().openOptionsPage(call.extension.record.id);
    reply(json());
}

void RuntimeHandler::reload(const ExtensionCall& call, Reply reply)
{
    // Copied first, so that the reload request depends on nothing the reply may change. The reply
    // goes out before the reload is asked for, while the calling page can still receive it.
    InstalledExtension record = call.extension.record;
    reply(json());
    core().reloadLater(record);
}

void RuntimeHandler::getAcceptLanguages(const ExtensionCall&, Reply reply)
{
    // The same list for every caller, not read from the person's settings.
    reply(json::array({ "fr-FR", "fr", "en" }));
}

void RuntimeHandler::isAllowedIncognitoAccess(const ExtensionCall&, Reply reply)
{
    reply(json(false));
}

}
