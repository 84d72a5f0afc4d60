/*
 * Maps five extension functions onto one routine, inject(), with an Injection value in each row
 * telling the argument layout and the action apart. inject() finds the tab, checks that the
 * extension may script it, reads the listed files and then builds a JavaScript body that
 * core().runScript() runs in the tab. Style sheets take the same path, as small scripts that add
 * or remove a style element. Nothing reaches the page until the arguments and files have passed
 * their checks, so a refused call leaves the tab as it was.
 */
#include "extensions/runtime/ScriptingHandler.h"

#include "extensions/ExtensionResources.h"
#include "extensions/JsLiteral.h"
#include "extensions/runtime/HandlerTerms.h"
#include "platform/FileSystem.h"

namespace vantrel {

namespace {

using namespace handlerTerms;

}

std::vector<NamespaceHandler::Row> ScriptingHandler::functions()
{
    return {
        row("scripting.executeScript", this, &ScriptingHandler::inject, Injection { Injection::Form::scripting, Injection::Kind::script }),
        row("scripting.insertCSS", this, &ScriptingHandler::inject, Injection { Injection::Form::scripting, Injection::Kind::insertStyle }),
        row("scripting.removeCSS", this, &ScriptingHandler::inject, Injection { Injection::Form::scripting, Injection::Kind::removeStyle }),
        row("tabs.executeScript", this, &ScriptingHandler::inject, Injection { Injection::Form::tabs, Injection::Kind::script }),
        row("tabs.insertCSS", this, &ScriptingHandler::inject, Injection { Injection::Form::tabs, Injection::Kind::insertStyle }),
    };
}

std::optional<Error> ScriptingHandler::admit(const ExtensionCall& call)
{
    // True when the name starts with "tabs.": rfind() with position 0 can match only at the front.
    // Those two functions do without the "scripting" permission; access to the tab itself is
    // checked in inject() for both forms.
    bool older = call.api.rfind("tabs.", 0) == 0;
    if (!older && !call.extension.grants->hasPermission("scripting"))
        return failure("The \"scripting\" permission is required.");
    return std::nullopt;
}

// Every function: the target tab and what to run are read the same way,
// then a style sheet goes in (or out) or a script runs.
void ScriptingHandler::inject(const ExtensionCall& call, Reply reply, Injection injection)
{
    Loaded& loaded = call.extension;
    const std::string& api = call.api;
    bool older = injection.form == Injection::Form::tabs;
    ExtensionTabSync& sync = core().tabSync();

    // The target tab and what to run.
    std::shared_ptr<BrowserTab> tab;
    json details;
    if (older) {
        const json& id = call.argument(0);
        // A null id means the active tab, while an id of another type gives no tab and so the
        // error below. The chrome.scripting form has no such default: its target.tabId must be an
        // integer.
        tab = id.is_null() ? sync.activeTab() : (id.is_number_integer() ? sync.tabWithIdentifier(id.get<int>()) : nullptr);
        details = call.argument(1);
    } else {
        details = call.argument(0);
        const json& id = member(member(details, "target"), "tabId");
        tab = id.is_number_integer() ? sync.tabWithIdentifier(id.get<int>()) : nullptr;
    }
    if (!tab)
        return reply(failure("No tab with the given id."));
    if (!details.is_object())
        return reply(failure("Invalid injection details."));
    // Checked before any file is read or script built, and for both forms, since admit() looks
    // only at the permission.
    if (!core().mayScriptTab(loaded, *tab))
        return reply(failure("Cannot access contents of the page. Extension manifest must request permission to access the respective host."));

    auto files = stringListField(details, older ? "file" : "files", api, older);
    if (!files)
        return reply(files.error());
    auto world = stringField(details, "world", api);
    if (!world)
        return reply(world.error());
    if (*world && **world != "MAIN" && **world != "ISOLATED")
        return reply(failure("Error in invocation of " + api + ": 'world' must be \"ISOLATED\" or \"MAIN\"."));
    // The inline source has three names: tabs.* uses "code" for scripts and styles alike,
    // scripting.executeScript uses "func", and the two scripting CSS functions use "css". The
    // outer value holds a type error, the inner one is empty when the field is absent.
    auto source = stringField(details, older ? "code" : (injection.kind == Injection::Kind::script ? "func" : "css"), api);
    if (!source)
        return reply(source.error());
    std::string code;
    for (const auto& file : *files) {
        auto resolved = resolveExtensionResource(loaded.record.folder, file);
        auto text = resolved ? readRegularFile(*resolved, maximumInjectedFileBytes) : std::nullopt;
        if (!text)
            return reply(failure("Could not load file: '" + file + "'."));
        // For scripts the newline ends a trailing line comment, and the semicolon keeps a next
        // file that starts with a parenthesis from being read as a call on this one's last
        // expression.
        code += *text + "\n;\n";
    }

    bool css = injection.kind != Injection::Kind::script;
    if (css) {
        std::string sheet = code + source->value_or(std::string());
        // Removal finds the element by the extension's host and the exact text, so it must be
        // given the same files in the same order and the same css as the insertion. A sheet
        // inserted twice is removed twice by one call, and finding no match still counts as
        // success.
        std::string body = injection.kind == Injection::Kind::removeStyle
            ? "for (const style of document.querySelectorAll('style[data-vantrel-extension-css]')) if (style.dataset.vantrelExtensionCss === " + jsLiteral(loaded.host)
                + " && style.textContent === " + jsLiteral(sheet) + ") style.remove(); return null;"
            : "const style = document.createElement('style'); style.dataset.vantrelExtensionCss = " + jsLiteral(loaded.host) + "; style.textContent = "
                + jsLiteral(sheet) + "; (document.head || document.documentElement).appendChild(style); return null;";
        // Runs outside the page's main world, as a function body because the text uses return.
        return core().runScript(loaded, tab, body, false, true, [reply](Expected<json> result) {
            if (!result)
                return reply(result.error());
            reply(json());
        });
    }

    // A function's result is awaited; files and code give the value of
    // their last statement.
    std::string body;
    bool functionBody = false;
    if (older) {
        code += source->value_or(std::string());
        if (code.empty())
            return reply(failure("No code or file given."));
        body = code;
    } else if (*source) {
        json args = member(details, "args").is_null() ? json::array() : member(details, "args");
        if (!args.is_array())
            return reply(wrongType(api, "args", "an array"));
        // The parentheses turn the source into an expression that can be called. With func "(a, b)
        // => a + b" and args [2, 3] the body calls that function with 2 and 3 and returns 5.
        body = "return (" + **source + ")(..." + jsLiteral(args) + ");";
        functionBody = true;
    } else if (!code.empty()) {
        body = code;
    } else {
        return reply(failure("No function or file given."));
    }
    // An absent world compares unequal to "MAIN", so the isolated world is the default.
    bool mainWorld = *world == std::optional<std::string>("MAIN");
    core().runScript(loaded, tab, body, mainWorld, functionBody, [reply, older](Expected<json> result) {
        if (!result)
            return reply(result.error());
        // The two forms answer in different shapes: a result of 5 becomes [5] for
        // tabs.executeScript and [{ frameId: 0, result: 5 }] for scripting.executeScript.
        if (older)
            return reply(json::array({ result.value() }));
        reply(json::array({ json { { "frameId", 0 }, { "result", result.value() } } }));
    });
}

}
