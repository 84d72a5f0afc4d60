// Kavel's page actions: "click" and "type" in the active tab, with the agent
// pointer gliding to the element and the user's approval when the settings
// ask for it or the action looks consequential. Fields for passwords and
// payment data are refused before anything moves.
#include "agents/AgentEngine.h"

#include "agents/TextCut.h"
#include "agents/ToolArguments.h"
#include "agents/ToolSupport.h"
#include "browser/BrowserStore.h"
#include "browser/TabController.h"
#include "platform/Localize.h"
#include "storage/SettingsStore.h"

namespace vantrel {

namespace {

// Only the first letter changes: "cliquer sur…" becomes "Cliquer sur…". In UTF-8 "é" takes two
// bytes, so it is replaced as a whole before the single-byte step below. Empty text, or text with
// any other first character, comes back as it was.
std::string capitalizedFirst(const std::string& text)
{
    // The descriptions start with a lower-case French verb, accented or not.
    if (text.starts_with("é"))
        return "É" + text.substr(std::string_view("é").size());
    std::string result = text;
    if (!result.empty() && result[0] >= 'a' && result[0] <= 'z')
        result[0] = static_cast<char>(result[0] - 'a' + 'A');
    return result;
}

}

// Turns the callback of requestApproval() into a value a coroutine can await. The wait ends with
// the card's button, or with false when refusePendingApproval() answers for the user, as stop()
// does.
Task<bool> AgentEngine::waitForApproval(std::string description)
{
    CallbackWait<bool> answer([this, description](CallbackWait<bool>::Deliver deliver) -> std::optional<Cancellation> {
        requestApproval(description, [deliver](bool approved) { deliver(approved); });
        return std::nullopt;
    });
    bool approved = co_await answer;
    co_return approved;
}

// Locates the element, shows the pointer, settles approval, then acts, and gives every outcome
// back as a sentence. The tab, the page and the store can all change at each co_await, so they are
// checked again after the waits.
Task<std::string> AgentEngine::act(Run run, ParsedStep step, BrowserStore& store)
{
    auto tab = store.activeTab();
    if (!tab || !tab->controller)
        co_return std::string(L("Aucune page web ouverte."));
    // The action keeps to this tab and this page whatever the user does
    // meanwhile; a page the tab dropped is not acted on.
    TabController* controller = tab->controller.get();
    auto samePage = [tab, controller] { return tab->controller.get() == controller; };
    // The store reference is used only before the first co_await. After that the store may be
    // gone, so each later use locks this handle and skips the pointer update when the lock fails.
    std::weak_ptr<BrowserStore> weakStore = store.weakHandle();
    bool isClick = step.tool == "click";
    std::string target = ToolArguments::text(step.args, "target").value_or("");
    std::string typed = ToolArguments::text(step.args, "text").value_or("");
    bool submit = ToolArguments::boolean(step.args, "submit").value_or(false);
    // Quoting the target as a script literal keeps its quotes and line breaks inside the string.
    // The same literal serves locate and the later click or type.
    std::string targetLiteral = jsStringLiteral(target);

    auto located = co_await js(*controller, "window.__quilmAgent.locate(" + targetLiteral + ")");
    std::optional<nlohmann::json> answer;
    // The script's value is a string that itself holds JSON, hence this second parse. Exceptions
    // are off, so malformed text gives a discarded value, and anything but an object leaves
    // `answer` empty.
    if (located && located->is_string()) {
        auto parsed = nlohmann::json::parse(located->get<std::string>(), nullptr, false);
        if (!parsed.is_discarded() && parsed.is_object())
            answer = std::move(parsed);
    }
    // These two helpers dereference `answer`, so they may run only once it is known to hold a
    // value. A missing member or one of another type counts as false.
    auto isTrue = [&](const char* key) {
        auto member = answer->find(key);
        return member != answer->end() && member->is_boolean() && member->get<bool>();
    };
    auto isNumber = [&](const char* key) {
        auto member = answer->find(key);
        return member != answer->end() && member->is_number();
    };
    // The order matters: `answer` is tested before the helpers read it. Checking that x and y are
    // numbers here also keeps the get<double>() calls below from throwing.
    bool found = answer && isTrue("ok") && isNumber("x") && isNumber("y");
    if (!found)
        co_return L("Élément introuvable : ") + target + L(". Utilise elements pour voir ce qui est disponible.");
    if (isTrue("sensitive"))
        co_return std::string(L("Refusé : champ sensible (mot de passe ou paiement). L'utilisateur doit le remplir lui-même."));

    double x = (*answer)["x"].get<double>();
    double y = (*answer)["y"].get<double>();
    std::string label = target;
    if (auto named = answer->find("label"); named != answer->end() && named->is_string() && !named->get<std::string>().empty())
        label = named->get<std::string>();
    // Only the sentence shown to the user is cut to 40 characters; the page receives `typed` in
    // full.
    std::string description = isClick ? L("cliquer sur « ") + label + " »"
                                      : L("écrire « ") + prefixCharacters(typed, 40) + L(" » dans « ") + label + " »";

    setAgent(AgentKind::brume, isClick ? AgentActivity::clicking : AgentActivity::typing);
    double zoom = tab->zoom.get();
    // The pointer first appears off to the side: an element at (400, 300) gives a starting point
    // of (280, 390), before the zoom is applied.
    if (auto held = weakStore.lock())
        held->agentCursor.set(AgentCursor {
            .tabID = tab->id,
            .point = agentCursorPoint(x - 120, y + 90, zoom),
            .clicking = false,
            .label = isClick ? prefixCharacters(label, 28) : std::string(L("J'écris…")),
        });
    // Without this pause both positions would be set in one go, and no starting point would be
    // seen.
    co_await sleepFor(0.12, run.cancellation);
    if (auto held = weakStore.lock(); held && held->agentCursor.get()) {
        auto cursor = *held->agentCursor.get();
        cursor.point = agentCursorPoint(x, y, zoom);
        held->agentCursor.set(cursor);
    }

    // Either condition is enough to ask. The wait for the user then takes the place of the 0.65
    // second pause that otherwise lets the pointer arrive.
    if (m_settings.agentsAskBeforeAction.get() || isRisky(label, submit)) {
        bool approved = co_await waitForApproval(description);
        if (!approved) {
            if (auto held = weakStore.lock())
                held->agentCursor.set(std::nullopt);
            co_return std::string(L("L'utilisateur a refusé l'action."));
        }
    } else {
        co_await sleepFor(0.65, run.cancellation);
    }

    addTrace(AgentKind::brume, capitalizedFirst(description));
    // Must follow addTrace(), which puts its own line into the live status; this shorter
    // first-person text replaces it there while the trace keeps the full description.
    liveStatus.set(isClick ? L("Je clique sur « ") + prefixCharacters(label, 30) + " »" : L("J'écris « ") + prefixCharacters(typed, 30) + " »");
    if (auto held = weakStore.lock(); held && held->agentCursor.get()) {
        auto cursor = *held->agentCursor.get();
        cursor.clicking = true;
        held->agentCursor.set(cursor);
    }

    bool ok = false;
    // An approval can take any length of time, so the page is checked again before the raw
    // controller pointer is used. If the tab dropped it, `ok` stays false and the action is
    // reported as impossible.
    if (samePage()) {
        std::string script = isClick ? "window.__quilmAgent.click(" + targetLiteral + ")"
                                     : "window.__quilmAgent.type(" + targetLiteral + ", " + jsStringLiteral(typed) + ")";
        auto performed = co_await js(*controller, script);
        ok = performed && performed->is_boolean() && performed->get<bool>();
    }
    // Enter is sent only after the typing succeeded, and the page is checked once more because the
    // typing script was awaited.
    if (ok && !isClick && submit && samePage()) {
        // A key event made by a script does not trigger the browser's own form submission, so the
        // form is also submitted explicitly. requestSubmit is preferred because, unlike submit(),
        // it runs validation and fires the submit event.
        co_await js(*controller,
            "(()=>{const e=document.activeElement; if(!e) return; e.dispatchEvent(new KeyboardEvent('keydown',{key:'Enter',code:'Enter',keyCode:13,bubbles:true})); "
            "if(e.form){e.form.requestSubmit?e.form.requestSubmit():e.form.submit();}})()");
    }

    co_await sleepFor(0.7, run.cancellation);
    if (auto held = weakStore.lock())
        held->agentCursor.set(std::nullopt);
    co_await sleepFor(0.6, run.cancellation);
    // `ok` speaks of the click or the typing alone; the result of the submit script is not looked
    // at.
    if (ok)
        co_return L("Action réussie : ") + description + ".";
    co_return L("Action impossible : ") + description + ".";
}

}
