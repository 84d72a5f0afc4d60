// chrome.pageCapture: a tab's page comes back as an MHTML Blob of Chrome's
// type, in the promise form and the callback form; a private tab, a page
// that is not a web page and a wrong argument are refused; an extension
// without the permission has no such functions.
#include "RuntimeTestFixture.h"

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

constexpr const char* captureID = "local-archiviste";

class ExtensionPageCaptureTest : public ExtensionRuntimeTest {
protected:
    ExtensionPageCaptureTest()
    {
        server.page("/article", "<!DOCTYPE html><html><head><title>Article</title></head><body><p>Un texte a garder</p></body></html>");
    }

    bool start()
    {
        extensions->items.set({ record, capture });
        return loadExtension(capture) && backgroundReady(captureID, "typeof globalThis.save === 'function'");
    }

    // What the background noted of saving the tab: the blob, or the error.
    json save(const std::string& tabID, const std::string& form)
    {
        evaluateIn(runtime->backgroundView(captureID), "globalThis.save(" + tabID + ", " + json(form).dump() + "); 0");
        EXPECT_TRUE(backgroundReady(captureID, "globalThis.saved !== undefined"));
        return backgroundValue(captureID, "globalThis.saved");
    }

    InstalledExtension capture { captureID, "Archiviste", true, fixture("capture-extension") };
};

TEST_F(ExtensionPageCaptureTest, aTabsPageComesBackAsAnMhtmlBlobInBothForms)
{
    auto tab = openTab();
    ASSERT_TRUE(start());
    ASSERT_TRUE(loadAndWait(tab, server.url("/article")));
    runtime->syncTabs();
    std::string tabID = std::to_string(runtime->tabSync().identifierOf(tab->id));
    for (const char* form : { "promise", "callback" }) {
        json saved = save(tabID, form);
        ASSERT_TRUE(saved.contains("text")) << form << ": " << saved.dump();
        EXPECT_EQ(saved["isBlob"], true) << form;
        EXPECT_EQ(saved["type"], "multipart/related") << form;
        std::string text = saved["text"].get<std::string>();
        EXPECT_EQ(saved["size"], text.size()) << form;
        EXPECT_NE(text.find("multipart/related"), std::string::npos) << text.substr(0, 400);
        EXPECT_NE(text.find("boundary="), std::string::npos) << text.substr(0, 400);
        // The page is quoted-printable: its soft line breaks ("=" at a
        // line's end) are not part of the text.
        std::string body;
        for (size_t at = 0; at < text.size(); ++at) {
            if (text[at] == '=' && text.compare(at + 1, 2, "\r\n") == 0)
                at += 2;
            else if (text[at] == '=' && text.compare(at + 1, 1, "\n") == 0)
                at += 1;
            else
                body += text[at];
        }
        EXPECT_NE(body.find("Un texte a garder"), std::string::npos) << text;
        EXPECT_NE(text.find(server.url("/article")), std::string::npos) << text.substr(0, 400);
    }
}

TEST_F(ExtensionPageCaptureTest, aPrivateTabAPageThatIsNotAWebPageAndWrongArgumentsAreRefused)
{
    auto tab = openTab();
    auto secret = openTab(Kind::isPrivate);
    ASSERT_TRUE(start());
    ASSERT_TRUE(loadAndWait(secret, server.url("/article")));
    ASSERT_TRUE(loadAndWait(tab, "about:blank"));
    runtime->syncTabs();
    int secretID = runtime->tabSync().identifierOf(secret->id);
    std::string tabID = std::to_string(runtime->tabSync().identifierOf(tab->id));
    struct Case {
        std::string tabID;
        std::string error;
    };
    const Case cases[] = {
        // A private tab is not among the tabs an extension sees.
        { std::to_string(secretID), "No tab with id: " + std::to_string(secretID) + "." },
        { tabID, "Don't have permissions required to capture this page." },
        { "'un'", "Error in invocation of pageCapture.saveAsMHTML: 'tabId' must be an integer." },
        { "undefined", "Error in invocation of pageCapture.saveAsMHTML: 'tabId' is required." },
    };
    for (const auto& entry : cases) {
        for (const char* form : { "promise", "callback" })
            EXPECT_EQ(save(entry.tabID, form), (json { { "error", entry.error } })) << entry.tabID << " " << form;
    }
    EXPECT_EQ(server.requestsFor("/article").size(), 1u);
}

TEST_F(ExtensionPageCaptureTest, anExtensionWithoutThePermissionHasNoPageCaptureNorProxy)
{
    InstalledExtension navigation { "local-parcours", "Parcours", true, fixture("navigation-extension") };
    extensions->items.set({ record, navigation });
    ASSERT_TRUE(loadExtension(navigation));
    ASSERT_TRUE(backgroundReady("local-parcours", "Array.isArray(globalThis.steps)"));
    EXPECT_EQ(backgroundValue("local-parcours", "[typeof chrome.pageCapture, typeof chrome.proxy]"), json::array({ "undefined", "undefined" }));
}

}
}
