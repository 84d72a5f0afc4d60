// chrome.fontSettings from an extension written like a store one, on real
// WebKit views: the font and size it sets reach the pages of ordinary tabs
// (never a private one) and go back to the browser's own when it clears
// them or is unloaded; levels of control, events, the font list and the
// checks of what it passes.
#include "RuntimeTestFixture.h"

#include "design/Fonts.h"

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

constexpr const char* typefaceID = "local-typographe";
constexpr const char* otherTypefaceID = "local-typographe-bis";

class ExtensionFontSettingsTest : public ExtensionRuntimeTest {
protected:
    ExtensionFontSettingsTest()
    {
        server.page("/texte", "<!DOCTYPE html><html><head><title>Texte</title></head><body><p id=\"t\">Un texte sans style.</p></body></html>");
    }

    InstalledExtension typeface { typefaceID, "Typographe", true, fixture("typeface-extension") };
    InstalledExtension otherTypeface { otherTypefaceID, "Typographe bis", true, fixture("typeface-extension") };

    bool start(const InstalledExtension& which)
    {
        return loadExtension(which) && backgroundReady(which.id, "typeof globalThis.ask === 'function'");
    }

    // Runs `call` (a promise-returning expression) in the extension's
    // background and answers {ok: value} or {error: message}.
    json ask(const std::string& id, const std::string& call)
    {
        std::string name = "call" + std::to_string(++m_calls);
        evaluateIn(runtime->backgroundView(id), "ask(" + json(name).dump() + ", () => " + call + "); 0");
        std::string key = "globalThis.answers[" + json(name).dump() + "]";
        if (!backgroundReady(id, key + " !== undefined"))
            return json();
        return backgroundValue(id, key);
    }

    // The standard family the tab's view is given, and the size its page's
    // paragraph is computed at. A page's computed style names the standard
    // family "-webkit-standard" whatever it is, so the family is read
    // where WebKit takes it.
    std::string computed(const std::shared_ptr<BrowserTab>& tab)
    {
        WebKitWebView* view = viewOf(tab);
        const char* family = view ? webkit_settings_get_default_font_family(webkit_web_view_get_settings(view)) : nullptr;
        return std::string(family ? family : "?") + "|"
            + evaluate(tab, "getComputedStyle(document.getElementById('t')).fontSize").value_or("?");
    }

    [[nodiscard]] bool computedBecomes(const std::shared_ptr<BrowserTab>& tab, const std::string& wanted)
    {
        return runUntil([&] { return computed(tab) == wanted; }, pageTimeout);
    }

private:
    int m_calls { 0 };
};

TEST_F(ExtensionFontSettingsTest, theFontAndSizeReachOrdinaryPagesAndComeBackWhenClearedOrUnloaded)
{
    extensions->items.set({ record, typeface, otherTypeface });
    ASSERT_TRUE(start(typeface));
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/texte")));
    std::string own = computed(tab);
    ASSERT_TRUE(own.ends_with("|16px")) << own;
    json standard = ask(typefaceID, "chrome.fontSettings.getFont({ genericFamily: 'standard' })");
    ASSERT_TRUE(standard.contains("ok")) << standard.dump();
    EXPECT_EQ(standard["ok"]["levelOfControl"], "controllable_by_this_extension");
    std::string ownFamily = standard["ok"]["fontId"].get<std::string>();

    EXPECT_EQ(ask(typefaceID, "chrome.fontSettings.setFont({ genericFamily: 'standard', fontId: 'Geist' })"), (json { { "ok", nullptr } }));
    EXPECT_EQ(ask(typefaceID, "chrome.fontSettings.setDefaultFontSize({ pixelSize: 22 })"), (json { { "ok", nullptr } }));
    // The open page follows at once.
    EXPECT_TRUE(computedBecomes(tab, "Geist|22px")) << computed(tab);
    EXPECT_EQ(ask(typefaceID, "chrome.fontSettings.getFont({ genericFamily: 'standard', script: 'Zyyy' })"),
        (json { { "ok", { { "fontId", "Geist" }, { "levelOfControl", "controlled_by_this_extension" } } } }));
    EXPECT_TRUE(backgroundReady(typefaceID, "globalThis.heard.length >= 2"));
    EXPECT_EQ(backgroundValue(typefaceID, "globalThis.heard"),
        json::parse(R"([{"font": {"fontId": "Geist", "genericFamily": "standard", "script": "Zyyy", "levelOfControl": "controlled_by_this_extension"}},
                         {"size": {"pixelSize": 22, "levelOfControl": "controlled_by_this_extension"}}])"));

    // A page of a tab made later gets them too; a private tab never.
    auto later = openTab();
    ASSERT_TRUE(loadAndWait(later, server.url("/texte")));
    EXPECT_EQ(computed(later), "Geist|22px");
    auto hidden = openTab(Kind::isPrivate);
    ASSERT_TRUE(loadAndWait(hidden, server.url("/texte")));
    EXPECT_EQ(computed(hidden), own);

    // Another extension sees who controls the size; when it sets its own,
    // the last one wins, and its clearing gives the first one's back.
    ASSERT_TRUE(start(otherTypeface));
    EXPECT_EQ(ask(otherTypefaceID, "chrome.fontSettings.getDefaultFontSize()"),
        (json { { "ok", { { "pixelSize", 22 }, { "levelOfControl", "controlled_by_other_extensions" } } } }));
    EXPECT_EQ(ask(otherTypefaceID, "chrome.fontSettings.setDefaultFontSize({ pixelSize: 30 })"), (json { { "ok", nullptr } }));
    EXPECT_TRUE(computedBecomes(tab, "Geist|30px")) << computed(tab);
    EXPECT_EQ(ask(otherTypefaceID, "chrome.fontSettings.clearDefaultFontSize()"), (json { { "ok", nullptr } }));
    EXPECT_TRUE(computedBecomes(tab, "Geist|22px")) << computed(tab);

    // clear() gives the browser's own font back.
    EXPECT_EQ(ask(typefaceID, "chrome.fontSettings.clearFont({ genericFamily: 'standard' })"), (json { { "ok", nullptr } }));
    EXPECT_TRUE(computedBecomes(tab, own.substr(0, own.find('|')) + "|22px")) << computed(tab);
    EXPECT_EQ(ask(typefaceID, "chrome.fontSettings.getFont({ genericFamily: 'standard' })"),
        (json { { "ok", { { "fontId", ownFamily }, { "levelOfControl", "controllable_by_this_extension" } } } }));

    // Unloading does the same for what it still set.
    runtime->unload(typefaceID);
    EXPECT_TRUE(computedBecomes(tab, own)) << computed(tab);
    EXPECT_TRUE(computedBecomes(later, own)) << computed(later);
}

TEST_F(ExtensionFontSettingsTest, wrongValuesAndOtherScriptsAreRefusedAndTheListHasTheProgramsFonts)
{
    registerAppFonts();
    extensions->items.set({ record, typeface });
    ASSERT_TRUE(start(typeface));
    struct Case {
        const char* call;
        const char* error;
    };
    const Case refused[] = {
        { "chrome.fontSettings.setDefaultFontSize({ pixelSize: 200 })", "must be between 6 and 72" },
        { "chrome.fontSettings.setMinimumFontSize({ pixelSize: 30 })", "must be between 0 and 24" },
        { "chrome.fontSettings.setDefaultFixedFontSize({ pixelSize: '13' })", "'pixelSize' must be an integer" },
        { "chrome.fontSettings.setFont({ genericFamily: 'serif', fontId: 'Geist', script: 'Arab' })", "one font serves every script" },
        { "chrome.fontSettings.setFont({ genericFamily: 'math', fontId: 'Geist' })", "math font cannot be set" },
        { "chrome.fontSettings.setFont({ genericFamily: 'gothic', fontId: 'Geist' })", "'genericFamily' must be one of" },
        { "chrome.fontSettings.setFont({ genericFamily: 'serif', fontId: 'a\\nb' })", "'fontId' must be the name of a font family" },
        { "chrome.fontSettings.getFont({ genericFamily: 'serif', script: 'not a script' })", "'script' must be an ISO 15924" },
    };
    for (const auto& entry : refused) {
        json answer = ask(typefaceID, entry.call);
        ASSERT_TRUE(answer.contains("error")) << entry.call << " " << answer.dump();
        EXPECT_NE(answer["error"].get<std::string>().find(entry.error), std::string::npos) << entry.call << " " << answer.dump();
    }
    // Nothing refused changed a setting.
    EXPECT_EQ(ask(typefaceID, "chrome.fontSettings.getDefaultFontSize()"),
        (json { { "ok", { { "pixelSize", 16 }, { "levelOfControl", "controllable_by_this_extension" } } } }));
    // Another script follows the common one.
    EXPECT_EQ(ask(typefaceID, "chrome.fontSettings.getFont({ genericFamily: 'serif', script: 'Arab' })"),
        (json { { "ok", { { "fontId", "" }, { "levelOfControl", "not_controllable" } } } }));

    json list = ask(typefaceID, "chrome.fontSettings.getFontList()");
    ASSERT_TRUE(list.contains("ok") && list["ok"].is_array()) << list.dump();
    for (const char* family : { "Geist", "Unbounded" }) {
        json entry = { { "fontId", family }, { "displayName", family } };
        EXPECT_NE(std::find(list["ok"].begin(), list["ok"].end(), entry), list["ok"].end()) << family;
    }
}

}
}
