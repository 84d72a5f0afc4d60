// A content script that messages its extension while the background is
// still starting: the message waits for the background instead of failing,
// as Chrome wakes its worker for it.
#include "RuntimeTestFixture.h"

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

// Checks that a message sent too early is held until its receiver listens. The fixture writes a
// small extension to a temporary folder: a background that stays busy for three seconds before
// adding its listener, and a content script that sends at document start. The answer, or the
// error, ends up in an attribute of the page, which the test polls.
class EarlyMessageTest : public ExtensionRuntimeTest {
protected:
    EarlyMessageTest()
    {
        std::string folder = m_extension.path();
        json manifest = {
            { "manifest_version", 3 }, { "name", "Lent" }, { "version", "1.0" },
            { "background", { { "service_worker", "background.js" } } },
            { "content_scripts", json::array({ { { "matches", json::array({ "http://127.0.0.1/*" }) }, { "js", json::array({ "content.js" }) },
                                                   { "run_at", "document_start" } } }) },
        };
        EXPECT_TRUE(writeAtomically(manifest.dump(), joinPath(folder, "manifest.json")));
        // The background takes its time before it listens.
        EXPECT_TRUE(writeAtomically("const until = Date.now() + 3000; while (Date.now() < until) {}\n"
                                    "chrome.runtime.onMessage.addListener((message, sender, reply) => { reply({ seen: message.hello }); });\n",
            joinPath(folder, "background.js")));
        // Success and failure both set the attribute, so a rejected message shows up as a wrong
        // answer with its error text instead of a timeout.
        EXPECT_TRUE(writeAtomically("chrome.runtime.sendMessage({ hello: 'bonjour' }).then("
                                    "(answer) => document.documentElement.setAttribute('data-answer', answer ? answer.seen : 'rien'),"
                                    "(error) => document.documentElement.setAttribute('data-answer', 'erreur: ' + error.message));\n",
            joinPath(folder, "content.js")));
    }

    // Declared before the extension record, whose initialiser reads this folder's path; members
    // are built in declaration order.
    TemporaryFolder m_extension;
    InstalledExtension slow { "local-lent", "Lent", true, m_extension.path() };
};

TEST_F(EarlyMessageTest, aMessageSentWhileTheBackgroundStartsIsAnsweredOnceItHas)
{
    extensions->items.set({ record, slow });
    bool loaded = false;
    // Only the load callback is awaited. Waiting for the background as well would let its busy
    // loop finish before the page sends anything.
    runtime->load(slow, [&] { loaded = true; });
    ASSERT_TRUE(runUntil([&] { return loaded; }, pageTimeout));
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    std::string answer;
    ASSERT_TRUE(runUntil([&] {
        // Until the script has its answer the attribute is missing, which String() turns into
        // "null"; polling goes on past that and past an evaluation without result.
        answer = evaluate(tab, "String(document.documentElement.getAttribute('data-answer'))").value_or("");
        return answer != "null" && !answer.empty();
    }, pageTimeout));
    EXPECT_EQ(answer, "bonjour");
}

}
}
