// The tools of the step loop: each reads its arguments, acts on the user's
// tabs, pages, history or Notebook, and answers one French observation. No
// tool fails; every problem becomes an observation for the model.
#include "agents/AgentEngine.h"

#include "agents/AgentHooks.h"
#include "agents/TextCut.h"
#include "agents/ToolArguments.h"
#include "agents/ToolSupport.h"
#include "browser/BrowserStore.h"
#include "library/BookmarkStore.h"
#include "library/HistoryStore.h"
#include "library/NotebookStore.h"
#include "platform/CountedText.h"
#include "platform/Localize.h"
#include "storage/SettingsStore.h"

#include <algorithm>
#include <set>
#include <utility>

namespace vantrel {

namespace {

using namespace ToolArguments;

// The public web address of the "url" argument.
std::optional<Url> publicAddress(const nlohmann::json& args)
{
    // Three different problems give the same empty result: no text under "url", a text that does
    // not parse, and an address that is not a public web one. The callers answer all of them with
    // invalidAddress.
    auto text = ToolArguments::text(args, "url");
    if (!text)
        return std::nullopt;
    auto url = Url::parse(*text);
    if (!url || !isPublicWebURL(*url))
        return std::nullopt;
    return url;
}

std::string invalidAddress()
{
    return L("URL invalide.");
}

// The tab whose page the tools act on: the focused pane's tab with a web
// view.
std::shared_ptr<BrowserTab> activePage(BrowserStore& store)
{
    // A tab without a controller has no page to run scripts in, so it counts as no page at all.
    auto tab = store.activeTab();
    if (!tab || !tab->controller)
        return nullptr;
    return tab;
}

// The tools that act on the page in view or choose what is in view: after
// them the person's view belongs to that page, and an answer filed as a
// thread does not take it away.
bool actsOnTheView(const std::string& tool)
{
    // The names must match those tested in runTool. "open" and "close_tab" are not among them, so
    // after these an answer filed as a thread may still be selected.
    static const std::set<std::string, std::less<>> tools { "click", "type", "scroll", "press", "back", "forward", "find", "navigate", "new_tab", "switch_tab",
        "split" };
    return tools.contains(tool);
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (size_t index = 0; index < lines.size(); ++index) {
        if (index)
            text += '\n';
        text += lines[index];
    }
    return text;
}

}

std::shared_ptr<BrowserTab> AgentEngine::openAgentTab(BrowserStore& store, const Url& url)
{
    // The new tab takes over the store's private mode, so an agent working in a private context
    // opens private tabs.
    auto tab = makeAgentTab(store, url, false, store.privateMode.get());
    store.perform(BrowserStore::insertionSpring, [&] { store.insertTab(nullptr, tab); });
    // Selected only once it has been inserted, so the selection never names a tab the store does
    // not hold yet.
    store.select(tab);
    store.scheduleSessionSave();
    return tab;
}

Task<std::string> AgentEngine::runTool(Run run, ParsedStep step)
{
    // The strong reference lives in the coroutine's frame and keeps the store alive for the
    // helpers below, which take it by plain reference across their own suspensions.
    auto store = run.store.lock();
    if (!store)
        co_return std::string();
    const std::string& tool = step.tool;
    const auto& args = step.args;
    // Raised before the tool runs and whatever its outcome; deliverAnswer reads it and lowers it
    // again.
    if (actsOnTheView(tool))
        m_viewActedOn = true;

    if (tool == "search" || tool == "read") {
        // Research can wait a long time, so the strong reference is let go first. runResearchTool
        // gets `run`, which carries its own weak handle.
        store.reset();
        auto observation = co_await runResearchTool(run, step);
        co_return observation;
    }
    if (tool == "click" || tool == "type") {
        auto observation = co_await act(run, step, *store);
        co_return observation;
    }
    // "find" has no test of its own in runPageTool: it is what remains after the others. A name
    // added here without a branch there would run as "find".
    if (tool == "page" || tool == "elements" || tool == "scroll" || tool == "press" || tool == "back" || tool == "forward" || tool == "find") {
        auto observation = co_await runPageTool(run, step, *store);
        co_return observation;
    }
    // In the same way "split" is the untested last case of runTabTool.
    if (tool == "navigate" || tool == "open" || tool == "tabs" || tool == "switch_tab" || tool == "close_tab" || tool == "new_tab" || tool == "split") {
        auto observation = co_await runTabTool(run, step, *store);
        co_return observation;
    }

    if (tool == "history") {
        // A missing query becomes an empty text and the search still runs.
        std::string query = text(args, "query").value_or("");
        std::vector<std::string> lines;
        // Bookmarks come before history in the observation, and either store may be absent.
        if (m_bookmarks) {
            auto found = bookmarkLines(m_bookmarks->search(query, 5));
            lines.insert(lines.end(), found.begin(), found.end());
        }
        if (m_history) {
            auto found = historyLines(m_history->search(query, 8));
            lines.insert(lines.end(), found.begin(), found.end());
        }
        if (lines.empty())
            co_return std::string(L("Rien dans l'historique."));
        co_return joined(lines);
    }
    if (tool == "keep") {
        std::string kept = text(args, "text").value_or("");
        auto active = store->activeTab();
        // The note is filed with the address and title of the tab in view, if there is one;
        // otherwise it has no address and the title "Narvés".
        std::optional<Url> address = active ? active->url.get() : std::nullopt;
        std::string title = active ? active->displayTitle() : std::string("Narvés");
        if (m_notebook)
            m_notebook->addKeep(kept, address, title);
        co_return std::string(L("Gardé dans le Notebook."));
    }
    if (tool == "wait") {
        // Two seconds by default, held between 0.5 and 5. A request for 60 waits 5 and reports
        // "Attendu 5.0 s.", so the model learns the real wait.
        double seconds = std::clamp(number(args, "seconds").value_or(2.0), 0.5, 5.0);
        // Nothing below needs the store, so it is not kept alive during the sleep.
        store.reset();
        co_await sleepFor(seconds, run.cancellation);
        co_return L("Attendu ") + decimalText(seconds) + " s.";
    }
    if (tool == "answer") {
        std::string answer = text(args, "text").value_or("");
        std::vector<AgentSource> sources;
        if (auto list = args.find("sources"); list != args.end() && list->is_array()) {
            for (const auto& object : *list) {
                if (!object.is_object())
                    continue;
                auto address = text(object, "url");
                auto url = address ? Url::parse(*address) : std::nullopt;
                // A source with a missing, unreadable or non-public address is left out by itself;
                // the answer and the other sources go on.
                if (!url || !isPublicWebURL(*url))
                    continue;
                // Without a title the source shows its host.
                std::string title = text(object, "title").value_or(url->host().value_or(""));
                sources.push_back(AgentSource { .id = Uuid::random(), .title = std::move(title), .url = *url });
            }
        }
        deliverAnswer(answer, sources, *store);
        // The answer reaches the conversation through deliverAnswer, so there is no observation to
        // return.
        co_return std::string();
    }
    // A tool the model made up comes back as an observation naming it, so the loop can go on.
    co_return L("Outil inconnu : ") + tool;
}

Task<std::string> AgentEngine::runPageTool(Run run, ParsedStep step, BrowserStore& store)
{
    const std::string& tool = step.tool;
    const auto& args = step.args;
    // Held for the whole tool, whatever the user does meanwhile.
    auto page = activePage(store);

    if (tool == "page") {
        if (!page)
            co_return std::string(L("Aucune page web ouverte."));
        setAgent(AgentKind::zidore, AgentActivity::reading);
        // If the page has no agent object, its visible text is read directly, cut at 7000 UTF-16
        // units.
        std::string script = "window.__quilmAgent ? window.__quilmAgent.text() : document.body.innerText.slice(0,7000)";
        auto value = co_await js(*page->controller, script, run.cancellation);
        if (value && value->is_string())
            co_return value->get<std::string>();
        co_return std::string(L("Page illisible."));
    }
    if (tool == "elements") {
        if (!page)
            co_return std::string(L("Aucune page web ouverte."));
        setAgent(AgentKind::brume, AgentActivity::reading);
        std::string script = "window.__quilmAgent ? window.__quilmAgent.elements() : '[]'";
        auto value = co_await js(*page->controller, script, run.cancellation);
        if (value && value->is_string())
            co_return value->get<std::string>();
        co_return std::string("[]");
    }
    if (tool == "scroll") {
        std::string direction = text(args, "direction").value_or("down");
        if (page) {
            // Only the two fixed words can enter the script: any direction other than "up" scrolls
            // down, and the model's own text is never inserted.
            std::string script = std::string("window.__quilmAgent && window.__quilmAgent.scroll('") + (direction == "up" ? "up" : "down") + "')";
            co_await js(*page->controller, script, run.cancellation);
        }
        co_return std::string(L("Défilement effectué."));
    }
    if (tool == "press") {
        std::string key = text(args, "key").value_or("Enter");
        if (page && page->controller && key == "Enter") {
            // Enter in a form sends it: the same approval as typed text
            // with "submit".
            auto inForm = co_await js(*page->controller, "(()=>{const e=document.activeElement; return !!(e && e.form);})()", run.cancellation);
            if (inForm && inForm->is_boolean() && inForm->get<bool>()) {
                // A refusal returns before any key event has been sent to the page.
                bool approved = co_await waitForApproval(L("envoyer le formulaire de la page (touche Entrée)"));
                if (!approved)
                    co_return std::string(L("L'utilisateur a refusé l'action."));
            }
        }
        // The controller is tested again because the steps above may have suspended: holding the
        // tab does not keep its web view, which can go away during the wait for approval.
        if (page && page->controller) {
            // The key is the model's text, so it is quoted as a JavaScript literal before being
            // placed in the script.
            std::string literal = jsStringLiteral(key);
            std::string code = key == "Enter" ? "13" : key == "Escape" ? "27" : "9";
            // Events made by a script do not trigger the browser's default actions, so Enter alone
            // would not send a form; the script does it explicitly. requestSubmit comes first
            // because it runs validation and the submit event, which submit() skips.
            std::string script = "(()=>{const e=document.activeElement||document.body;['keydown','keypress','keyup'].forEach(t=>e.dispatchEvent(new KeyboardEvent(t,{key:"
                + literal + ",code:" + literal + ",keyCode:" + code + ",bubbles:true})));if(" + literal
                + "==='Enter'&&e.form){e.form.requestSubmit?e.form.requestSubmit():e.form.submit();}})()";
            co_await js(*page->controller, script, run.cancellation);
        }
        // The pause comes before the observation, so the page has had time to react when the model
        // takes its next step.
        co_await sleepFor(1.2, run.cancellation);
        co_return L("Touche ") + key + L(" envoyée.");
    }
    if (tool == "back" || tool == "forward") {
        bool back = tool == "back";
        if (page && page->controller) {
            if (back)
                page->controller->goBack();
            else
                page->controller->goForward();
        }
        // goBack and goForward are not awaited; this fixed pause is all the time the navigation
        // gets before the observation.
        co_await sleepFor(1.5, run.cancellation);
        co_return std::string(back ? L("Page précédente.") : L("Page suivante."));
    }
    // "find"
    std::string wanted = text(args, "text").value_or("");
    if (!page)
        co_return std::string(L("Texte introuvable dans la page."));
    // The flags after the text mean: ignore case, search forwards, wrap around at the end. The
    // search goes on from the current selection, so repeating it moves to the next match.
    std::string script = "window.find(" + jsStringLiteral(wanted) + ", false, false, true)";
    auto found = co_await js(*page->controller, script, run.cancellation);
    if (found && found->is_boolean() && found->get<bool>())
        co_return std::string(L("Texte trouvé et surligné."));
    co_return std::string(L("Texte introuvable dans la page."));
}

Task<std::string> AgentEngine::runTabTool(Run run, ParsedStep step, BrowserStore& store)
{
    const std::string& tool = step.tool;
    const auto& args = step.args;

    if (tool == "navigate" || tool == "new_tab") {
        // Checked before anything is traced or opened, so a bad address leaves the tabs untouched.
        auto url = publicAddress(args);
        if (!url)
            co_return invalidAddress();
        if (tool == "navigate") {
            // Dereferencing the argument is sound here: publicAddress gives an address only when
            // "url" is a text.
            addTrace(AgentKind::brume, L("Ouvre ") + url->host().value_or(*text(args, "url")));
            auto active = store.activeTab();
            auto page = active ? active->internalPage.get() : std::nullopt;
            // The active tab is reused when it shows a web page or the new-tab page. Any other
            // internal page, such as a thread, stays as it is and the address opens in a new tab.
            if (active && (!page || *page == InternalPage::newTab))
                active->load(*url);
            else
                openAgentTab(store, *url);
            co_await sleepFor(2.5, run.cancellation);
            co_return L("Page ouverte : ") + url->absoluteString();
        }
        openAgentTab(store, *url);
        co_await sleepFor(2.0, run.cancellation);
        co_return L("Nouvel onglet : ") + url->absoluteString();
    }
    if (tool == "open") {
        std::vector<Url> urls;
        for (const auto& address : textList(args, "urls").value_or(std::vector<std::string> {})) {
            // Addresses that do not parse are skipped one by one, but textList has already refused
            // a list holding anything other than texts, which then counts as empty.
            if (auto url = Url::parse(address))
                urls.push_back(*url);
        }
        urls = publicWebURLs(urls);
        // The limit comes after the filter, so addresses the filter removes do not use up places.
        // The count in the observation is taken after both.
        if (urls.size() > 8)
            urls.resize(8);
        openSources(sourcesFromURLs(urls), store);
        co_return countedL(static_cast<int64_t>(urls.size()), "%d onglet ouvert.", "%d onglets ouverts.");
    }
    if (tool == "tabs") {
        // The numbers are positions in the flattened list, sub-tabs included. "switch_tab" and
        // "close_tab" rebuild the list the same way, so the flattening must stay identical in both
        // places.
        auto tabs = BrowserStore::flattenTabs(store.currentTabs());
        std::vector<std::string> lines;
        for (size_t index = 0; index < tabs.size(); ++index) {
            const auto& tab = tabs[index];
            std::string address = tab->url.get() ? tab->url.get()->absoluteString() : std::string(L("page Vantrel"));
            std::string line = std::to_string(index) + ": " + tab->displayTitle() + " — " + address;
            if (tab->id == store.selectedID.get())
                line += L(" (actif)");
            lines.push_back(std::move(line));
        }
        co_return joined(lines);
    }
    if (tool == "switch_tab" || tool == "close_tab") {
        // The list is built afresh on each call, so a number refers to the tabs as they are now.
        // Once a tab is closed, those after it move up, and numbers from an earlier "tabs" may be
        // out of date.
        auto tabs = BrowserStore::flattenTabs(store.currentTabs());
        auto index = integer(args, "index");
        // The sign is tested before the cast, and a number equal to the size is already out of
        // range.
        if (!index || *index < 0 || static_cast<unsigned long long>(*index) >= tabs.size())
            co_return std::string(L("Numéro d'onglet invalide."));
        auto tab = tabs[static_cast<size_t>(*index)];
        if (tool == "close_tab") {
            store.closeTab(tab);
            co_return L("Onglet ") + std::to_string(*index) + L(" fermé.");
        }
        store.select(tab);
        co_await sleepFor(0.6, run.cancellation);
        co_return L("Onglet ") + std::to_string(*index) + L(" affiché.");
    }
    // "split"
    auto url = publicAddress(args);
    auto active = store.activeTab();
    if (!url || !active)
        co_return invalidAddress();
    // The split is toggled only when the secondary id names no existing tab, so a second pane
    // already in use simply takes the new address.
    if (!store.tabWithID(store.secondaryID.get()))
        store.perform(BrowserStore::splitDropSpring, [&] { store.toggleSplit(); });
    store.openInSecondaryPane(*url, active);
    co_return L("Ouvert à côté : ") + url->absoluteString();
}

void AgentEngine::deliverAnswer(const std::string& text, const std::vector<AgentSource>& sources, BrowserStore& store)
{
    setAgent(AgentKind::zidore, AgentActivity::done);
    // Copied before the trace is cleared below, so the message keeps the list of actions that led
    // to it.
    auto actions = trace.get();
    messages.modify([&](std::vector<AgentMessage>& list) {
        list.push_back(AgentMessage { .role = AgentMessage::Role::agent, .agent = AgentKind::zidore, .text = text, .sources = sources, .actions = std::move(actions) });
    });
    liveStatus.set("");
    trace.set({});
    // Read and lowered in one step, so the next answer starts with a clean flag whichever branch
    // is taken below.
    bool actedOnView = std::exchange(m_viewActedOn, false);
    // The hook is optional, so it is tested before the call.
    if (m_settings.agentsSpeak.get() && AgentHooks::speak)
        AgentHooks::speak(text);

    // In private mode an answer is not filed as a thread, even with thread mode on; its sources
    // can then still open through the other branch.
    if (m_settings.threadMode.get() && !store.privateMode.get()) {
        const auto& question = currentQuestion.get();
        // The thread is named after the first 60 characters of the question, cut on a character
        // boundary.
        std::string title = question.empty() ? std::string(L("Fil")) : prefixCharacters(question, 60);
        auto thread = store.openThread(title, text);
        for (const auto& source : sources) {
            // The sub-tabs take the ghost and private state of their thread, not that of the
            // store.
            auto child = makeAgentTab(store, source.url, thread->isGhost, thread->isPrivate);
            child->parent = thread;
            store.perform(BrowserStore::insertionSpring, [&] { store.appendChild(thread, child); });
            store.scheduleSessionSave();
        }
        // If a tool acted on the view during this run, the thread is filed without being selected
        // and the person stays on that page.
        if (!actedOnView)
            store.select(thread);
    } else if (m_settings.agentsAutoOpenSources.get() && !sources.empty()) {
        openSources(sources, store);
    }
    // Both branches end here: the agent shows "done" for a while and then goes idle.
    returnToIdle(idleAfterAnswer);
}

}
