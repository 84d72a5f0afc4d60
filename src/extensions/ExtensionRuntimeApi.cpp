// The guarded call path: what an extension's context may call, and the
// dispatch table that hands each call to the handler of its namespace (or
// to the runtime's own answer for the namespaces it still keeps). Arguments
// come from the extension's own code but are checked like any outside
// input: a wrong shape is an error for the caller, never a crash.
#include "extensions/ExtensionRuntime.h"

#include "extensions/ExtensionResources.h"
#include "extensions/ExtensionRuntimeParts.h"
#include "extensions/runtime/ExtensionDispatch.h"
#include "platform/FileSystem.h"
#include "web/WebTabController.h"

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::failure;

// Runs a script, or a function body whose result is awaited, and answers
// its JSON value or the error it raised.
void runInView(WebKitWebView* view, const std::string& script, const char* world, bool functionBody, std::function<void(Expected<json>)> done)
{
    struct Run {
        bool functionBody;
        std::function<void(Expected<json>)> done;
    };
    auto finished = [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Run> run(static_cast<Run*>(data));
        GError* error = nullptr;
        JSCValue* value = run->functionBody ? webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error)
                                            : webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
            std::string message = error ? error->message : "Script failed";
            g_clear_error(&error);
            guarded("a script's failure", [&] { run->done(failure(message)); });
            return;
        }
        json answer;
        if (!jsc_value_is_undefined(value)) {
            char* text = jsc_value_to_json(value, 0);
            if (text)
                answer = json::parse(text, nullptr, false);
            if (answer.is_discarded())
                answer = json();
            g_free(text);
        }
        g_object_unref(value);
        guarded("a script's result", [&] { run->done(std::move(answer)); });
    };
    auto* run = new Run { functionBody, std::move(done) };
    if (functionBody)
        webkit_web_view_call_async_javascript_function(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, world, nullptr, nullptr, finished, run);
    else
        webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), world, nullptr, nullptr, finished, run);
}

}

bool ExtensionRuntime::mayReadTab(const Loaded& loaded, const ZelthExtTab& tab) const
{
    if (loaded.grants->hasPermission("tabs"))
        return true;
    auto url = tab.url();
    if (url && loaded.grants->allowsSite(*url))
        return true;
    return loaded.activeTab == tab.tabID();
}

bool ExtensionRuntime::mayScriptTab(const Loaded& loaded, const BrowserTab& tab) const
{
    const auto& url = tab.url.get();
    if (!url || (url->scheme() != "http" && url->scheme() != "https" && url->scheme() != "file"))
        return false;
    if (loaded.grants->allowsSite(*url))
        return true;
    return loaded.activeTab == tab.id && loaded.activeTabAddress == url->absoluteString();
}

void ExtensionRuntime::call(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    std::string area = api.substr(0, api.find('.'));
    bool content = caller.kind == Caller::Kind::content;
    if (content && area != "runtime" && area != "storage" && area != "i18n")
        return reply(failure(api + " is not available to content scripts."));
    // An offscreen document has chrome.runtime alone.
    if (caller.kind == Caller::Kind::offscreen && area != "runtime")
        return reply(failure(api + " is not available to offscreen documents."));
    m_dispatch->call(ExtensionCall { caller, *caller.extension, api, arguments }, std::move(reply));
}

void ExtensionRuntime::addOwnFunctions()
{
    using Member = void (ExtensionRuntime::*)(const Caller&, const std::string&, const json&, Reply);
    // Functions by their full name, and namespaces by their bare one.
    static const std::pair<const char*, Member> rows[] = {
        { "runtime.getContexts", &ExtensionRuntime::callContexts },
    };
    for (const auto& [name, member] : rows) {
        m_dispatch->addFunction(name, [this, member](const ExtensionCall& call, Reply reply) {
            (this->*member)(call.caller, call.api, call.arguments, std::move(reply));
        });
    }
}

ExtensionRuntime::IconFile ExtensionRuntime::iconFile(const Loaded& loaded, const json& path)
{
    IconFile icon;
    if (path.is_string()) {
        icon.path = path.get<std::string>();
    } else if (path.is_object()) {
        ExtensionManifest sizes;
        for (const auto& [size, file] : path.items()) {
            if (file.is_string())
                sizes.icons[std::atoi(size.c_str())] = file.get<std::string>();
        }
        icon.path = sizes.iconNearest(32);
    }
    if (!icon.path)
        return icon;
    auto file = resolveExtensionResource(loaded.record.folder, *icon.path);
    auto bytes = file ? readRegularFile(*file, 1u << 20) : std::nullopt;
    if (bytes && !bytes->empty())
        icon.bytes = std::move(bytes);
    return icon;
}

void ExtensionRuntime::runScript(Loaded& loaded, const std::shared_ptr<BrowserTab>& tab, const std::string& script, bool mainWorld, bool functionBody, Reply reply)
{
    auto* controller = dynamic_cast<WebTabController*>(tab->controller.get());
    if (!controller)
        return reply(failure("The tab has no page."));
    WebKitWebView* view = controller->webView().webView();
    if (!mainWorld) {
        // The extension's functions, in its world, before its script runs.
        std::string bridge = "if (!globalThis.__vantrelExtensionBridge) {\n" + loaded.contentBridge + "\n}\nundefined";
        runInView(view, bridge, loaded.world.c_str(), false, [](Expected<json>) { });
    }
    runInView(view, script, mainWorld ? nullptr : loaded.world.c_str(), functionBody, [reply](Expected<json> result) { reply(std::move(result)); });
}

}
