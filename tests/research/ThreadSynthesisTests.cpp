// The synthesis of a research thread with real pages: awake sub-tabs read
// in their own view, sleeping ones in the hidden browser through the fixture
// proxy, internal pages skipped, each section capped, and the model's
// answer (or its failure) stored on the thread.
#include "ResearchTestSupport.h"

#include "browser/BrowserTab.h"

using namespace vantrel;
using namespace vantrel::test;
using nlohmann::json;

namespace {

// Builds threads by hand: a child is put in the store without being loaded, so it sleeps until a
// test loads it.
class ThreadSynthesis : public ResearchTest {
protected:
    std::shared_ptr<BrowserTab> child(const std::shared_ptr<BrowserTab>& thread, const std::optional<std::string>& address, std::optional<std::string> title,
        std::optional<InternalPage> page = std::nullopt)
    {
        // Without an address the tab has no URL, as for the notebook page below.
        auto tab = BrowserTab::create({ .url = address ? Url::parse(*address) : std::nullopt, .title = title, .internalPage = page, .createdAt = store().currentTime() });
        tab->store = store().weakHandle();
        tab->parent = thread;
        store().appendChild(thread, tab);
        return tab;
    }
    // True means that the synthesis ended within the limit, not that it succeeded: a model
    // answering 500 still gives true, with the failure text on the thread.
    bool synthesize(const std::shared_ptr<BrowserTab>& thread) { return complete(engine->synthesizeThread(thread, store().weakHandle()), 120); }
};

}

TEST_F(ThreadSynthesis, sectionsFollowTheSubTabsFromTheirPagesOrTheHiddenBrowser)
{
    local.page("/eveille", "<title>Éveillé</title><main>Texte éveillé</main>");
    proxy.page("dort.test", "<title>Dort</title><main>Texte endormi</main>");
    proxy.page("long.test", "<title>Long</title><main>" + std::string(6000, 'L') + "</main>");
    local.page("/local", "<title>Local</title><main>secret local</main>");

    auto thread = store().openThread("Fil d'essai", std::nullopt);
    auto awake = child(thread, local.url("/eveille"), std::nullopt);
    // Loading gives this sub-tab a controller of its own; the other children are left asleep.
    ASSERT_TRUE(loadAndWait(awake, local.url("/eveille")));
    child(thread, std::nullopt, std::nullopt, InternalPage::notebook);
    child(thread, "http://dort.test/", "Dort");
    child(thread, "http://long.test/", "Long");
    // A sleeping sub-tab on this computer is not read, not even as whatever
    // the hidden browser still shows.
    child(thread, local.url("/local"), "Local");
    ASSERT_TRUE(awake->controller);

    ollama.reply("- point\nConclusion.");
    ASSERT_TRUE(synthesize(thread));
    EXPECT_EQ(thread->threadAnswer.get(), "- point\nConclusion.");
    ASSERT_EQ(ollama.chatCount(), 1u);
    EXPECT_EQ(ollama.systemOf(0), "Tu fais la synthèse d'un fil de recherche. Réponds en français, en markdown léger : 3 à 6 points clés, puis une conclusion d'une phrase.");
    auto messages = ollama.conversationOf(0);
    ASSERT_EQ(messages.size(), 1u);
    const std::string& request = messages[0].content;
    // This sub-tab was created without a title, so its heading comes from the loaded page.
    ASSERT_TRUE(request.starts_with("Fil : Fil d'essai\n\n\n### Éveillé\n{\"title\":\"Éveillé\"")) << request.substr(0, 120);
    size_t awakeAt = request.find("Texte éveillé");
    size_t sleepingAt = request.find("\n\n### Dort\n{\"title\":\"Dort\"");
    size_t longAt = request.find("\n\n### Long\n");
    size_t localAt = request.find("\n\n### Local\nPage illisible.");
    // npos is the largest size_t, so a strictly rising chain that ends in a localAt other than
    // npos also proves that the earlier pieces were found.
    EXPECT_TRUE(awakeAt < sleepingAt && sleepingAt < longAt && longAt < localAt && localAt != std::string::npos) << awakeAt << " " << sleepingAt << " " << longAt << " " << localAt << request.substr(longAt + 2600);
    EXPECT_EQ(request.find("Notebook"), std::string::npos);
    EXPECT_EQ(request.find("secret local"), std::string::npos);
    // Cuts out the text between two headings: the start skips the 11 characters of the Long
    // heading, and the length is the distance between the headings less those 11.
    std::string longSection = request.substr(longAt + std::string("\n\n### Long\n").size(), localAt - longAt - std::string("\n\n### Long\n").size());
    // The page holds 6000 letters; the cap of 2500 covers the whole body of the section, not
    // counting its heading.
    EXPECT_EQ(longSection.size(), 2500u);
    // "Page illisible." alone would not show that no request was made, so the server is asked as
    // well.
    EXPECT_TRUE(local.requestsFor("/local").empty());
    EXPECT_EQ(engine->activeAgent.get(), AgentKind::zidore);
    EXPECT_EQ(engine->activity.get(), AgentActivity::done);
}

TEST_F(ThreadSynthesis, aSubTabShowingAnErrorPageIsNoSource)
{
    local.page("/eveille", "<title>Éveillé</title><main>Texte éveillé</main>");
    // A server that has gone: its port refuses the connection.
    std::string refused;
    {
        TestServer gone;
        refused = gone.url("/parti");
    }
    auto thread = store().openThread("Fil", std::nullopt);
    auto awake = child(thread, local.url("/eveille"), std::nullopt);
    ASSERT_TRUE(loadAndWait(awake, local.url("/eveille")));
    auto failed = child(thread, refused, "Parti");
    failed->load(*Url::parse(refused));
    // The failed sub-tab has a controller, like an awake one, so the words of its error page could
    // be taken for a source. The wait makes sure that page is up before the synthesis starts.
    ASSERT_TRUE(runUntil([&] { return failed->controller && failed->controller->showsErrorPage(); }, 30));

    ollama.reply("- point\nConclusion.");
    ASSERT_TRUE(synthesize(thread));
    ASSERT_EQ(ollama.chatCount(), 1u);
    const std::string request = ollama.conversationOf(0)[0].content;
    EXPECT_NE(request.find("Texte éveillé"), std::string::npos);
    EXPECT_EQ(request.find("Connexion refusée"), std::string::npos) << request;
    // Unlike the unread local sub-tab of the test above, which keeps its heading with "Page
    // illisible.", this one leaves no section.
    EXPECT_EQ(request.find("### Parti"), std::string::npos) << request;
}

TEST_F(ThreadSynthesis, aFailedModelAndAMissingModelAreSaid)
{
    auto thread = store().openThread("Fil", std::nullopt);
    proxy.page("dort.test", "<main>x</main>");
    child(thread, "http://dort.test/", "Dort");
    ollama.failWith(500);
    ASSERT_TRUE(synthesize(thread));
    EXPECT_EQ(thread->threadAnswer.get(), "Synthèse impossible.");

    m_settings.aiEnabled.set(false);
    // The first synthesis may already have fetched this page, so the later count is compared with
    // this value rather than with zero.
    size_t before = proxy.requestsFor("dort.test").size();
    ASSERT_TRUE(synthesize(thread));
    ASSERT_FALSE(store().toasts.get().empty());
    EXPECT_EQ(store().toasts.get().back().title, "Aucun modèle local");
    EXPECT_EQ(store().toasts.get().back().subtitle, "Installez Ollama depuis le panneau Narvés");
    EXPECT_EQ(proxy.requestsFor("dort.test").size(), before) << "no page read without a model";
    // Without a model the thread keeps the answer stored by the run before.
    EXPECT_EQ(thread->threadAnswer.get(), "Synthèse impossible.");
}
