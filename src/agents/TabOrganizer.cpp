// "Ranger mes onglets": the open web pages become themed threads, by the
// model's groups when a model answers usefully, else by web site.
#include "agents/TabOrganizer.h"

#include "agents/AgentEngine.h"
#include "ai/AppleBackend.h"
#include "ai/BackendFactory.h"
#include "ai/CloudAPIKey.h"
#include "ai/OllamaBackend.h"
#include "browser/BrowserStore.h"
#include "platform/CountedText.h"
#include "platform/Localize.h"
#include "storage/SettingsStore.h"

#include <charconv>
#include <map>

namespace vantrel {

namespace {

// An entry of a group's "tabs": an integer as such, anything else read from
// its text as a whole decimal integer.
std::optional<long long> indexOf(const nlohmann::json& entry)
{
    // Only whole numbers and their spellings pass: 3, "3" and "+3" all give 3, while 2.0 is dumped
    // as "2.0", stops the parse at the point and gives none.
    if (entry.is_number_integer())
        return entry.get<long long>();
    std::string text = entry.is_string() ? entry.get<std::string>() : entry.dump();
    long long value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // std::from_chars refuses a leading plus sign, so it is stepped over by hand.
    if (first != last && *first == '+')
        ++first;
    auto [end, error] = std::from_chars(first, last, value);
    // The whole text must be consumed: "3 tabs" parses a 3 but stops early and is refused. Empty
    // text gives none too.
    if (error != std::errc() || end != last || first == last)
        return std::nullopt;
    return value;
}

Toast organizerToast(std::string title, std::optional<std::string> subtitle, Toast::Style style)
{
    return Toast {
        .icon = "point.3.connected.trianglepath.dotted",
        .title = std::move(title),
        .subtitle = std::move(subtitle),
        .tint = "purple",
        .style = style,
        .duration = 3.2,
    };
}

}

std::vector<std::shared_ptr<BrowserTab>> organizerCandidates(const BrowserStore& store)
{
    std::vector<std::shared_ptr<BrowserTab>> candidates;
    for (const auto& tab : store.currentTabs()) {
        // Threads carry an internal page themselves, so the threads made by an earlier run are not
        // sorted again.
        if (!tab->internalPage.get())
            candidates.push_back(tab);
    }
    return candidates;
}

std::string organizerHostKey(const BrowserTab& tab)
{
    const auto& url = tab.url.get();
    if (!url || !url->host())
        return {};
    std::string host = *url->host();
    for (size_t found = host.find("www."); found != std::string::npos; found = host.find("www.", found))
        host.erase(found, 4);
    return host;
}

std::string organizerListText(const std::vector<std::shared_ptr<BrowserTab>>& candidates)
{
    std::string text;
    for (size_t index = 0; index < candidates.size(); ++index) {
        if (index > 0)
            text += '\n';
        // The number is the position in `candidates`. modelGroups checks the reply against that
        // same range and organizeTask uses it to find the tab again, so the vector must not be
        // reordered or filtered between the list and the reply.
        text += std::to_string(index) + ": " + candidates[index]->displayTitle() + " — " + organizerHostKey(*candidates[index]);
    }
    return text;
}

std::string organizerSystemText()
{
    // The keys "groups", "title" and "tabs" are the ones modelGroups looks up, and the minimum of
    // two tabs is enforced there as well. A change to the format here needs the same change in the
    // parser.
    return "Tu ranges les onglets d'un navigateur en fils thématiques. Réponds UNIQUEMENT par un JSON :\n"
           "{\"groups\":[{\"title\":\"titre court (2-4 mots, en français)\",\"tabs\":[indices]}]}\n"
           "Regroupe par sujet réel (projet, recherche, achat, loisir…). Chaque groupe a au moins 2 onglets. Un onglet isolé n'apparaît pas.";
}

std::vector<OrganizerGroup> modelGroups(std::string_view reply, size_t candidateCount)
{
    // Models often wrap their JSON in prose or a code fence; slicing from the first to the last
    // brace drops both. Stray braces in the prose make the parse fail, and the empty result sends
    // organizeTask to siteGroups.
    size_t open = reply.find('{');
    size_t close = reply.rfind('}');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return {};
    // With exceptions turned off, malformed JSON comes back as a discarded value, tested just
    // below, instead of throwing through the coroutine.
    auto object = nlohmann::json::parse(reply.substr(open, close - open + 1), nullptr, false);
    if (object.is_discarded() || !object.is_object() || !object.contains("groups") || !object["groups"].is_array())
        return {};

    std::vector<bool> used(candidateCount, false);
    std::vector<OrganizerGroup> groups;
    for (const auto& group : object["groups"]) {
        if (!group.is_object())
            continue;
        std::vector<size_t> retained;
        if (auto tabs = group.find("tabs"); tabs != group.end() && tabs->is_array()) {
            for (const auto& entry : *tabs) {
                auto index = indexOf(entry);
                // The order of the tests matters: the sign before the cast to unsigned, and the
                // range before `used` is read, which would otherwise be indexed out of bounds.
                if (index && *index >= 0 && static_cast<unsigned long long>(*index) < candidateCount && !used[static_cast<size_t>(*index)])
                    retained.push_back(static_cast<size_t>(*index));
            }
        }
        // A group that falls below two is dropped before its tabs are marked, so they stay free
        // for later groups. With [0] followed by [0, 1], the first is dropped and the second keeps
        // both tabs.
        if (retained.size() < 2)
            continue;
        // Marking has to come before `retained` is moved into the result below.
        for (size_t index : retained)
            used[index] = true;
        auto title = group.find("title");
        // A missing title, or one that is not text, becomes "Fil"; the group is still used.
        groups.push_back({ title != group.end() && title->is_string() ? title->get<std::string>() : std::string("Fil"), std::move(retained) });
    }
    return groups;
}

std::vector<OrganizerGroup> siteGroups(const std::vector<std::shared_ptr<BrowserTab>>& candidates)
{
    // In the order in which each site first appears.
    std::vector<OrganizerGroup> groups;
    std::map<std::string, size_t> positions;
    for (size_t index = 0; index < candidates.size(); ++index) {
        std::string key = organizerHostKey(*candidates[index]);
        if (key.empty())
            continue;
        // Maps a host to its place in `groups`. try_emplace leaves a known host's place alone, so
        // only a new host appends a group. Hosts a, b, a give a with [0, 2] and b with [1].
        auto [found, inserted] = positions.try_emplace(key, groups.size());
        if (inserted)
            groups.push_back({ key, {} });
        groups[found->second].indices.push_back(index);
    }
    // Single-tab sites go only at the end: erasing earlier would shift the places stored in
    // `positions`. In the example above b disappears and a remains.
    std::erase_if(groups, [](const OrganizerGroup& group) { return group.indices.size() < 2; });
    return groups;
}

std::string threadsCreatedText(size_t count)
{
    return countedL(static_cast<int64_t>(count), "%d fil créé", "%d fils créés");
}

void AgentEngine::organizeTabs(BrowserStore& store)
{
    // One run at a time: a second request during a run is dropped without a toast.
    if (isOrganizing.get())
        return;
    auto candidates = organizerCandidates(store);
    if (candidates.size() < 2) {
        store.showToast(organizerToast(L("Rien à ranger"), std::string(L("Ouvrez au moins deux onglets")), Toast::Style::standard));
        return;
    }
    // Raised before the task starts and lowered at the end of organizeTask, so two runs cannot
    // overlap while the model is answering.
    isOrganizing.set(true);
    setAgent(AgentKind::zidore, AgentActivity::thinking);
    // The task gets a weak handle, so a long model call does not keep the store alive, but it owns
    // the candidates, whose positions must stay valid until the reply is applied.
    m_tasks.start(organizeTask(store.weakHandle(), std::move(candidates)));
}

Task<void> AgentEngine::organizeTask(std::weak_ptr<BrowserStore> weakStore, std::vector<std::shared_ptr<BrowserTab>> candidates)
{
    std::vector<OrganizerGroup> groups;
    auto backend = co_await quietBackend();
    // Without a backend the model step is skipped. That case, a failed request and a reply with no
    // usable group all leave `groups` empty and lead to the grouping by site.
    if (backend) {
        CallbackWait<AIResult<std::string>> call(
            [backend, list = organizerListText(candidates)](CallbackWait<AIResult<std::string>>::Deliver deliver) -> std::optional<Cancellation> {
                return backend->complete(organizerSystemText(), { ChatMessage { "user", list } }, deliver);
            });
        AIResult<std::string> reply = co_await call;
        if (reply)
            groups = modelGroups(reply.value(), candidates.size());
    }
    if (groups.empty())
        groups = siteGroups(candidates);

    size_t applied = 0;
    // Locked only after the last suspension. If the store has gone meanwhile nothing is applied,
    // but the flag and the agent's state are still reset below.
    if (auto store = weakStore.lock()) {
        for (const auto& group : groups) {
            auto thread = BrowserTab::create({ .title = group.title, .internalPage = InternalPage::thread, .isPrivate = store->privateMode.get(), .createdAt = store->currentTime() });
            thread->store = store->weakHandle();
            // The thread goes into the store before the tabs are moved, because moveTab is given
            // the thread only by its id.
            store->perform(BrowserStore::insertionSpring, [&] { store->insertTab(nullptr, thread); });
            store->scheduleSessionSave();
            for (size_t index : group.indices) {
                store->moveTab(candidates[index]->id, thread->id);
                store->scheduleSessionSave();
            }
            ++applied;
        }
        // Nothing applied means that neither the model nor the sites gave a group of two or more.
        if (applied == 0)
            store->showToast(organizerToast(L("Vos onglets sont déjà bien rangés"), std::nullopt, Toast::Style::standard));
        else
            store->showToast(organizerToast(L("Les Narvés ont rangé vos onglets"), threadsCreatedText(applied), Toast::Style::zelth));
    }
    isOrganizing.set(false);
    setAgent(AgentKind::zidore, AgentActivity::idle);
}

Task<std::shared_ptr<LLMBackend>> AgentEngine::quietBackend()
{
    // A null result means that no model may be used or none is available. organizeTask then groups
    // by site, and synthesizeThread shows a toast and stops.
    if (!m_settings.aiEnabled.get())
        co_return nullptr;
    // Prepared up front because it is also the fallback when Ollama does not answer or the cloud
    // key is missing; it may itself be null.
    std::shared_ptr<LLMBackend> onDevice = m_onDeviceReady() ? std::make_shared<AppleBackend>() : nullptr;
    switch (m_settings.aiBackend.get()) {
    case AIBackendKind::apple:
        co_return onDevice;
    case AIBackendKind::ollama: {
        using InstalledModels = std::optional<std::vector<std::string>>;
        CallbackWait<InstalledModels> probe([](CallbackWait<InstalledModels>::Deliver deliver) -> std::optional<Cancellation> { return OllamaBackend::probe(deliver); });
        InstalledModels installed = co_await probe;
        // Tests whether the probe gave a list at all, not whether the list has entries: an empty
        // list still selects Ollama.
        if (installed)
            co_return std::make_shared<OllamaBackend>(m_settings.ollamaModelAmong(*installed));
        co_return onDevice;
    }
    case AIBackendKind::openAICompatible: {
        auto made = makeBackend(m_settings);
        co_return made ? made.value() : nullptr;
    }
    case AIBackendKind::cloud: {
        auto provider = cloudProviderFromRawValue(m_settings.cloudProvider.get()).value_or(CloudProvider::openai);
        // The key is awaited before makeBackend is called, so a missing key can lead to the
        // on-device model instead.
        CallbackWait<std::optional<std::string>> keyWait([provider](CallbackWait<std::optional<std::string>>::Deliver deliver) -> std::optional<Cancellation> {
            Cancellation cancellation;
            loadCloudAPIKey(provider, deliver, cancellation);
            return cancellation;
        });
        std::optional<std::string> key = co_await keyWait;
        if (!key)
            co_return onDevice;
        auto made = makeBackend(m_settings);
        co_return made ? made.value() : nullptr;
    }
    }
    co_return nullptr;
}

}
