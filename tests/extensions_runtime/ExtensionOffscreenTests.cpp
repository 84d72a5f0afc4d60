// chrome.offscreen: one hidden page of the extension's own, made only at its
// own resources, reached by its runtime messages, listed by
// runtime.getContexts, with chrome.runtime alone; closed when asked or when
// the extension is unloaded.
#include "RuntimeTestFixture.h"

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

constexpr const char* offscreenID = "local-cache";

class ExtensionOffscreenTest : public ExtensionRuntimeTest {
protected:
    InstalledExtension offscreen { offscreenID, "Presse-papiers caché", true, fixture("offscreen-extension") };

    bool start()
    {
        extensions->items.set({ record, offscreen });
        return loadExtension(offscreen) && backgroundReady(offscreenID, "typeof globalThis.openDocument === 'function'");
    }

    // Runs `call` (a promise) in the background and answers
    // ["ok", value] or ["error", message].
    json settle(const std::string& call)
    {
        evaluateIn(runtime->backgroundView(offscreenID), "globalThis.settled = undefined; (" + call
                + ").then((v) => { globalThis.settled = ['ok', v === undefined ? null : v]; }, (e) => { globalThis.settled = ['error', e.message]; }); 0");
        if (!backgroundReady(offscreenID, "globalThis.settled !== undefined"))
            return json();
        return backgroundValue(offscreenID, "globalThis.settled");
    }
};

TEST_F(ExtensionOffscreenTest, aDocumentAnswersTheBackgroundIsSingleAndCloses)
{
    ASSERT_TRUE(start());
    std::string base = *runtime->baseURL(offscreenID);
    EXPECT_EQ(settle("chrome.offscreen.hasDocument()"), json::array({ "ok", false }));
    EXPECT_EQ(settle("openDocument()"), json::array({ "ok", nullptr }));
    ASSERT_NE(runtime->offscreenView(offscreenID), nullptr);
    EXPECT_EQ(settle("chrome.offscreen.hasDocument()"), json::array({ "ok", true }));

    // Once loaded it told the background what it has: chrome.runtime alone,
    // though the extension may use storage.
    ASSERT_TRUE(backgroundReady(offscreenID, "globalThis.heard.length === 1"));
    EXPECT_EQ(backgroundValue(offscreenID, "globalThis.heard[0].namespaces"), json::array({ "runtime" }));

    // It reads what the background sends and answers.
    EXPECT_EQ(settle("ask('<p>Bonjour <b>le monde</b></p>')"),
        json::array({ "ok", json { { "text", "Bonjour le monde" }, { "fromOwn", true } } }));

    // The contexts: the worker and the document.
    json contexts = settle("chrome.runtime.getContexts({}).then((list) => list.map((c) => [c.contextType, c.documentUrl, c.tabId, c.frameId]))");
    EXPECT_EQ(contexts, json::array({ "ok", json::array({ json::array({ "BACKGROUND", base + "background.js", -1, -1 }),
                                                    json::array({ "OFFSCREEN_DOCUMENT", base + "offscreen.html", -1, 0 }) }) }));
    EXPECT_EQ(settle("chrome.runtime.getContexts({ contextTypes: [chrome.runtime.ContextType.OFFSCREEN_DOCUMENT] }).then((l) => l.length)"),
        json::array({ "ok", 1 }));
    EXPECT_EQ(settle("chrome.runtime.getContexts({ contextTypes: ['TAB', 'POPUP'] }).then((l) => l.length)"), json::array({ "ok", 0 }));
    EXPECT_EQ(settle("chrome.runtime.getContexts({ contextTypes: 'TAB' })"),
        json::array({ "error", "Error in invocation of runtime.getContexts: 'contextTypes' must be an array of strings." }));

    // A second one is refused, and so is every address outside the
    // extension or a call without its reason.
    struct Case {
        const char* details;
        const char* error;
    } cases[] = {
        { "{ url: 'offscreen.html', reasons: ['CLIPBOARD'], justification: 'x' }", "Only a single offscreen document may be created." },
        { "{ url: 'https://example.com/', reasons: ['CLIPBOARD'], justification: 'x' }", "Invalid URL." },
        { "{ url: 'vantrel-extension://autre/offscreen.html', reasons: ['CLIPBOARD'], justification: 'x' }", "Invalid URL." },
        { "{ url: 'offscreen.html', reasons: [], justification: 'x' }", "A `reason` must be provided." },
        { "{ url: 'offscreen.html', reasons: ['NAPPING'], justification: 'x' }",
            "Error in invocation of offscreen.createDocument: 'reasons' must be an array of offscreen.Reason." },
        { "{ url: 7, reasons: ['CLIPBOARD'], justification: 'x' }", "Error in invocation of offscreen.createDocument: 'url' must be a string." },
        { "{ url: 'offscreen.html', reasons: ['CLIPBOARD'] }", "Error in invocation of offscreen.createDocument: 'justification' is required." },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(settle(std::string("chrome.offscreen.createDocument(") + entry.details + ")"), json::array({ "error", entry.error })) << entry.details;
    EXPECT_EQ(backgroundValue(offscreenID, "globalThis.heard.length"), 1);

    EXPECT_EQ(settle("chrome.offscreen.closeDocument()"), json::array({ "ok", nullptr }));
    EXPECT_EQ(runtime->offscreenView(offscreenID), nullptr);
    EXPECT_EQ(settle("chrome.offscreen.hasDocument()"), json::array({ "ok", false }));
    EXPECT_EQ(settle("chrome.offscreen.closeDocument()"), json::array({ "error", "No current offscreen document." }));
    EXPECT_EQ(settle("ask('<p>x</p>')"), json::array({ "error", "Could not establish connection. Receiving end does not exist." }));

    // An absolute address of its own is taken; the document goes with the
    // extension.
    EXPECT_EQ(settle("chrome.offscreen.createDocument({ url: chrome.runtime.getURL('offscreen.html'), reasons: ['WORKERS', 'BLOBS'], justification: 'x' })"),
        json::array({ "ok", nullptr }));
    gpointer document = runtime->offscreenView(offscreenID);
    ASSERT_NE(document, nullptr);
    g_object_add_weak_pointer(G_OBJECT(document), &document);
    runtime->unload(offscreenID);
    EXPECT_EQ(runtime->offscreenView(offscreenID), nullptr);
    EXPECT_TRUE(runUntil([&] { return document == nullptr; }, pageTimeout));
    if (document)
        g_object_remove_weak_pointer(G_OBJECT(document), &document);
}

}
}
