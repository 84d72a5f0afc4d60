// Murel's web research: "search" asks the search service's plain results
// page in the hidden browser and numbers its results; "read" reads up to
// three public pages there, sharing the backend's read budget.
#include "agents/AgentEngine.h"

#include "agents/ToolArguments.h"
#include "agents/ToolSupport.h"
#include "platform/Localize.h"
#include "storage/SettingsStore.h"

namespace vantrel {

Task<void> AgentEngine::hiddenLoad(Url url)
{
    // The local copy keeps the whole wait on one browser, even if m_hidden changes meanwhile. The
    // delivered true only marks the end of the load and says nothing of its success.
    auto hidden = m_hidden;
    if (!hidden)
        co_return;
    CallbackWait<bool> loading([hidden, url](CallbackWait<bool>::Deliver deliver) -> std::optional<Cancellation> {
        hidden->load(url, [deliver] { deliver(true); });
        return std::nullopt;
    });
    co_await loading;
}

// Evaluates a script in the hidden browser and parses its JSON result. No browser, no result,
// malformed JSON and a JSON null all come back as nullopt, so callers have a single failure case.
Task<std::optional<nlohmann::json>> AgentEngine::hiddenJS(std::string script)
{
    auto hidden = m_hidden;
    if (!hidden)
        co_return std::nullopt;
    CallbackWait<std::optional<std::string>> evaluation([hidden, script](CallbackWait<std::optional<std::string>>::Deliver deliver) -> std::optional<Cancellation> {
        hidden->evaluate(script, deliver);
        return std::nullopt;
    });
    auto json = co_await evaluation;
    if (!json)
        co_return std::nullopt;
    // With exceptions turned off, a parse failure gives a discarded value, which the next test
    // catches.
    auto value = nlohmann::json::parse(*json, nullptr, false);
    if (value.is_discarded() || value.is_null())
        co_return std::nullopt;
    co_return value;
}

Task<std::vector<ResearchResult>> AgentEngine::searchWeb(std::string query)
{
    auto address = ResearchTools::resultsPageURL(m_searchOrigin, query);
    if (!address || !m_hidden)
        co_return std::vector<ResearchResult> {};
    co_await hiddenLoad(*address);
    // The script depends on the loaded page, so the load must finish first. A page without the
    // helper object yields the text '[]' instead of a script error.
    auto value = co_await hiddenJS("window.__quilmAgent ? window.__quilmAgent.ddg() : '[]'");
    co_return ResearchTools::parseResults(value);
}

Task<std::string> AgentEngine::readText(Url url)
{
    co_await hiddenLoad(url);
    // Without the helper object, the page's visible text is taken instead, cut to its first 7000
    // characters. A missing or non-text value becomes the "Page illisible." message.
    auto value = co_await hiddenJS("window.__quilmAgent ? window.__quilmAgent.text() : document.body.innerText.slice(0,7000)");
    if (value && value->is_string())
        co_return value->get<std::string>();
    co_return std::string(L("Page illisible."));
}

Task<std::string> AgentEngine::runResearchTool(Run, ParsedStep step)
{
    // This reference stays valid across the waits because step is a by-value parameter, kept in
    // the coroutine's frame.
    const auto& args = step.args;
    if (step.tool == "search") {
        if (!m_settings.agentsCanSearchWeb.get())
            co_return std::string(L("Recherche web désactivée dans les réglages."));
        std::string query = ToolArguments::text(args, "query").value_or("");
        setAgent(AgentKind::varuz, AgentActivity::searching);
        addTrace(AgentKind::varuz, L("Cherche « ") + query + L(" » en coulisses"));
        auto results = co_await searchWeb(query);
        co_return ResearchTools::searchObservation(results);
    }

    // "read": "urls" when it is a list of texts, else "url".
    std::vector<std::string> texts;
    if (auto list = ToolArguments::textList(args, "urls"))
        texts = *list;
    else if (auto one = ToolArguments::text(args, "url"))
        texts = { *one };
    std::vector<Url> urls;
    for (const auto& text : texts) {
        if (auto url = Url::parse(text))
            urls.push_back(*url);
    }
    // Filtering comes before the cap, so refused addresses take no slot: of five addresses with
    // the first one local, the second, third and fourth are read.
    urls = publicWebURLs(urls);
    if (urls.size() > 3)
        urls.resize(3);
    if (urls.empty())
        co_return std::string(L("URL invalide."));
    size_t budget = ResearchTools::perPageBudget(m_settings.aiBackend.get(), urls.size());
    std::string observation;
    // Pages are read one after another because they share the one hidden browser. An unreadable
    // page adds its message to the observation and the loop goes on.
    for (const auto& url : urls) {
        setAgent(AgentKind::varuz, AgentActivity::reading);
        addTrace(AgentKind::varuz, L("Lit ") + ResearchTools::readingHost(url));
        std::string text = co_await readText(url);
        observation += ResearchTools::readBlock(url, text, budget);
    }
    co_return observation;
}

}
