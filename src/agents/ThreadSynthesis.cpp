// The synthesis of a research thread: Murel reads the thread's web sub-tabs
// (awake ones in their own page, sleeping ones in the hidden browser) and
// Ivra sums them up into the thread's answer.
#include "agents/AgentEngine.h"

#include "agents/TextCut.h"
#include "agents/ToolSupport.h"
#include "browser/BrowserStore.h"
#include "browser/BrowserTab.h"
#include "browser/TabController.h"
#include "platform/Localize.h"

namespace vantrel {

namespace {

constexpr size_t sectionLimit = 2500;

std::string synthesisSystemText()
{
    return "Tu fais la synthèse d'un fil de recherche. Réponds en français, en markdown léger : 3 à 6 points clés, puis une conclusion d'une phrase.";
}

std::string sectionHead(const BrowserTab& tab)
{
    return "\n\n### " + tab.displayTitle() + "\n";
}

}

void AgentEngine::startThreadSynthesis(const std::shared_ptr<BrowserTab>& thread, BrowserStore& store)
{
    if (!thread)
        return;
    m_tasks.start(synthesizeThread(thread, store.weakHandle()));
}

Task<void> AgentEngine::synthesizeThread(std::shared_ptr<BrowserTab> thread, std::weak_ptr<BrowserStore> weakStore)
{
    auto backend = co_await quietBackend();
    if (!backend) {
        if (auto store = weakStore.lock()) {
            store->showToast(Toast {
                .icon = "sparkles",
                .title = std::string(L("Aucun modèle local")),
                .subtitle = std::string(L("Installez Ollama depuis le panneau Narvés")),
                .tint = "orange",
                .style = Toast::Style::standard,
                .duration = 3.2,
            });
        }
        co_return;
    }
    setAgent(AgentKind::varuz, AgentActivity::reading);

    // The sub-tabs as they are now; later changes of the thread are not
    // followed.
    auto children = thread->children.get();
    std::string collected;
    for (const auto& child : children) {
        if (!child || child->internalPage.get())
            continue;
        if (auto* controller = child->controller.get()) {
            // A page that failed to load says why, which is nothing the
            // thread found: the model does not get it as a source.
            if (controller->showsErrorPage())
                continue;
            auto value = co_await js(*controller, "window.__quilmAgent ? window.__quilmAgent.text() : ''");
            if (value && value->is_string()) {
                collected += sectionHead(*child) + prefixCharacters(value->get<std::string>(), sectionLimit);
                continue;
            }
        }
        auto address = child->url.get();
        if (!address)
            continue;
        std::string text = L("Page illisible.");
        // The hidden browser loads public pages only; for any other address
        // it would read whatever page it still holds.
        if (isPublicWebURL(*address)) {
            co_await hiddenLoad(*address);
            auto value = co_await hiddenJS("window.__quilmAgent ? window.__quilmAgent.text() : document.body.innerText.slice(0,7000)");
            if (value && value->is_string())
                text = value->get<std::string>();
        }
        collected += sectionHead(*child) + prefixCharacters(text, sectionLimit);
    }

    setAgent(AgentKind::zidore, AgentActivity::typing);
    std::string request = L("Fil : ") + thread->displayTitle() + "\n" + collected;
    CallbackWait<AIResult<std::string>> call([backend, request](CallbackWait<AIResult<std::string>>::Deliver deliver) -> std::optional<Cancellation> {
        return backend->complete(synthesisSystemText(), { ChatMessage { "user", request } }, deliver);
    });
    AIResult<std::string> reply = co_await call;
    thread->threadAnswer.set(reply ? reply.value() : std::string(L("Synthèse impossible.")));
    setAgent(AgentKind::zidore, AgentActivity::done);
}

}
