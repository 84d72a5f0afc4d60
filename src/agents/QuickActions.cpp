// Quick actions: one click asks Ivra to summarise, list, explain or
// translate the page being read, as one streamed direct reply.
#include "agents/AgentEngine.h"

#include "browser/BrowserStore.h"
#include "platform/Localize.h"
#include "storage/AppHelpers.h"
#include "storage/SettingsStore.h"

namespace vantrel {

std::string AgentEngine::quickActionLabel(QuickAction action)
{
    switch (action) {
    case QuickAction::summary:
        return L("Résumer la page");
    case QuickAction::keyPoints:
        return L("Points clés");
    case QuickAction::simplify:
        return L("Expliquer simplement");
    case QuickAction::translate:
        return L("Traduire");
    }
    return {};
}

std::string AgentEngine::quickActionPrompt(QuickAction action, const std::string& localization)
{
    switch (action) {
    case QuickAction::summary:
        return "Résume cette page en 4 à 6 phrases, puis une ligne « En bref : … ».";
    case QuickAction::keyPoints:
        return "Donne les 5 points clés de cette page, en puces courtes. Ajoute les chiffres importants s'il y en a.";
    case QuickAction::simplify:
        return "Explique le contenu de cette page simplement, comme à quelqu'un qui découvre le sujet, en quelques paragraphes courts.";
    case QuickAction::translate:
        // A localization beginning with "en", such as "en-GB", asks for English and any other asks
        // for French. The other actions ignore it.
        if (localization.starts_with("en"))
            return "Translate the main content of this page into clear English. Keep the structure.";
        return "Traduis le contenu principal de cette page en français clair. Garde la structure.";
    }
    return {};
}

std::string AgentEngine::quickActionSymbol(QuickAction action)
{
    switch (action) {
    case QuickAction::summary:
        return "text.alignleft";
    case QuickAction::keyPoints:
        return "list.bullet";
    case QuickAction::simplify:
        return "lightbulb";
    case QuickAction::translate:
        return "character.bubble";
    }
    return {};
}

// Does the immediate part of a click, then leaves the page reading and the reply to a coroutine.
// With AI disabled it returns before adding a message or starting a task.
void AgentEngine::runQuickAction(QuickAction action, BrowserStore& store)
{
    if (!m_settings.aiEnabled.get()) {
        store.notifyAgentsDisabled();
        return;
    }
    // Toggling is limited to a hidden panel, since it would close one already open.
    if (!store.showAgents.get())
        store.perform(Animation::spring(0.45, 0.82), [&] { store.toggleAgents(); });
    // The conversation shows the short label; the full prompt is built later, in
    // runQuickActionTask, for the model.
    messages.modify([&](std::vector<AgentMessage>& list) {
        list.push_back(AgentMessage { .role = AgentMessage::Role::user, .agent = AgentKind::zidore, .text = quickActionLabel(action) });
    });
    startTask(store, [this, action](Run run) { return runQuickActionTask(std::move(run), action); });
}

// The run may have been replaced or cancelled by the time a co_await resumes, so isCurrent is
// checked before engine state is touched again. An outdated run leaves without clearing isRunning,
// which may by then belong to a newer one.
Task<void> AgentEngine::runQuickActionTask(Run run, QuickAction action)
{
    isRunning.set(true);
    lastError.set(std::nullopt);

    auto backend = co_await resolveBackend(run);
    if (!isCurrent(run))
        co_return;
    if (!backend) {
        isRunning.set(false);
        co_return;
    }
    setAgent(AgentKind::zidore, AgentActivity::reading);
    liveStatus.set(L("Je lis la page…"));

    auto context = co_await pageContext(run);
    if (!isCurrent(run))
        co_return;
    // No context means pageContext found no ordinary web page in the active tab; an empty text
    // means its scripts gave nothing to read. Both end with the same message.
    if (!context || context->text.empty()) {
        fail(AIError::unavailable(L("Ouvrez d'abord une page web.")));
        isRunning.set(false);
        co_return;
    }
    // The instruction comes before the page because streamReply, when the context is too long,
    // retries with only the first 3200 or 12000 characters of this text: the cut then falls on the
    // page, not on the request.
    std::string userText = quickActionPrompt(action, preferredLocalization()) + "\n\nPage : " + context->header + "\n\n" + context->text;
    std::string system = chatSystemPrompt(m_settings);
    co_await streamReply(run, backend, system, userText);
    if (isCurrent(run))
        isRunning.set(false);
}

}
