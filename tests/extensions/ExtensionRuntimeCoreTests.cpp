// The runtime's parts that need no display: site patterns, manifests, the
// files an extension's address may reach, grants, stored areas and the
// warning about missing functions.
#include "ExtensionStoreWorld.h"
#include "ExtensionTestSupport.h"
#include "TestSupport.h"

#include "extensions/ExtensionCompatibility.h"
#include "extensions/ExtensionGrants.h"
#include "extensions/ExtensionManifest.h"
#include "extensions/ExtensionResources.h"
#include "extensions/ExtensionStorageArea.h"
#include "extensions/MatchPattern.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "platform/Url.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

// Each row parses its pattern afresh and tests one address, so rows don't depend on each other and
// SCOPED_TRACE names the pair that fails.
TEST(MatchPattern, matchesAddressesAsExtensionsExpect)
{
    // The rows fix these rules. <all_urls> takes http, https and file but neither about: nor the
    // extension scheme, and a * scheme means http or https only. "*.example.org" includes the bare
    // domain and deeper names, but needs a dot boundary, so badexample.org stays out. A pattern
    // without a port accepts port 41234, while one naming 8080 refuses 8081. Host case is ignored.
    struct Case {
        const char* pattern;
        const char* address;
        bool matches;
    } cases[] = {
        { "<all_urls>", "https://example.org/", true },
        { "<all_urls>", "http://127.0.0.1:8080/a?b", true },
        { "<all_urls>", "file:///etc/hosts", true },
        { "<all_urls>", "about:blank", false },
        { "<all_urls>", "vantrel-extension://abc/page.html", false },
        { "*://*/*", "https://a.b.example/", true },
        { "*://*/*", "http://example.org/x", true },
        { "*://*/*", "file:///etc/hosts", false },
        { "*://*/*", "ftp://example.org/", false },
        { "https://*.example.org/*", "https://example.org/", true },
        { "https://*.example.org/*", "https://deep.a.example.org/x", true },
        { "https://*.example.org/*", "https://badexample.org/", false },
        { "https://*.example.org/*", "http://example.org/", false },
        { "http://127.0.0.1/*", "http://127.0.0.1:41234/page", true },
        { "https://127.0.0.1:8080/app/*", "https://127.0.0.1:8080/app/x", true },
        { "https://127.0.0.1:8080/app/*", "https://127.0.0.1:8081/app/x", false },
        { "https://127.0.0.1:8080/app/*", "https://127.0.0.1:8080/other", false },
        { "https://example.org/a*b", "https://example.org/a/x/b", true },
        { "https://example.org/a*b", "https://example.org/a/x/c", false },
        { "https://example.org/*", "https://EXAMPLE.org/", true },
        { "file:///*", "file:///home/x.html", true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.pattern) + " ~ " + test.address);
        auto pattern = MatchPattern::parse(test.pattern);
        // Stops the test here, since the next line dereferences the result.
        ASSERT_TRUE(pattern);
        EXPECT_EQ(pattern->matches(std::string_view(test.address)), test.matches);
    }
}

TEST(MatchPattern, refusesMalformedPatterns)
{
    for (const char* text : { "", "http://", "http:/x/", "*://*", "https://*foo/*", "https://a.*/*", "https://exa*mple.org/*",
             "chrome://settings/*", "https://:80/*", "https://example.org:99999/*", "https://example.org:x/*", "*://", "<all>",
             "https://example.org" }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(MatchPattern::parse(text));
    }
}

TEST(MatchPattern, coversNarrowerPatternsOnly)
{
    struct Case {
        const char* narrow;
        const char* broad;
        bool covered;
    } cases[] = {
        { "https://a.example.org/*", "https://*.example.org/*", true },
        { "https://example.org/x/*", "*://*/*", true },
        { "*://*/*", "<all_urls>", true },
        { "<all_urls>", "*://*/*", false },
        { "https://*.example.org/*", "https://a.example.org/*", false },
        { "http://example.org/*", "https://example.org/*", false },
        { "https://example.org:8080/*", "https://example.org/*", true },
        { "https://example.org/*", "https://example.org:8080/*", false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.narrow) + " in " + test.broad);
        // Both results are dereferenced unchecked, so a new row must use patterns that parse.
        EXPECT_EQ(MatchPattern::parse(test.narrow)->isCoveredBy(*MatchPattern::parse(test.broad)), test.covered);
    }
}

TEST(MatchPattern, globsMatchTheWholeText)
{
    struct Case {
        const char* glob;
        const char* text;
        bool matches;
    } cases[] = {
        { "*example*", "https://www.example.org/", true },
        { "https://???.org/*", "https://abc.org/x", true },
        { "https://???.org/*", "https://abcd.org/x", false },
        { "*.pdf", "https://a.org/doc.pdf", true },
        { "*.pdf", "https://a.org/doc.pdf?x", false },
        { "", "", true },
        { "a", "", false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.glob) + " ~ " + test.text);
        EXPECT_EQ(globMatches(test.glob, test.text), test.matches);
    }
}

TEST(ExtensionManifest, readsWhatTheRuntimeNeeds)
{
    // Valid entries are mixed with ones to be dropped, so the checks below also show that a bad
    // entry does not spoil its neighbours.
    auto manifest = ExtensionManifest::parse(R"({
        "manifest_version": 3, "name": "Essai", "version": "2.1",
        "background": {"service_worker": "sw.js", "type": "module"},
        "content_scripts": [
            {"matches": ["https://*.example.org/*"], "js": ["a.js", "b.js"], "css": ["a.css"], "run_at": "document_start", "all_frames": true},
            {"matches": [], "js": ["ignored.js"]},
            {"matches": ["<all_urls>"]},
            "not an object"
        ],
        "action": {"default_popup": "popup.html", "default_title": "Titre", "default_icon": {"19": "i19.png", "38": "i38.png"}},
        "icons": {"16": "i16.png", "48": "i48.png", "128": "i128.png", "big": "x.png"},
        "options_ui": {"page": "options.html"}, "options_page": "old.html",
        "permissions": ["storage", "https://a.test/*", "tabs"], "optional_permissions": ["bookmarks", "*://b.test/*"],
        "host_permissions": ["https://c.test/*"],
        "web_accessible_resources": [{"resources": ["img/*"], "matches": ["https://*.example.org/*"]}, {"resources": ["x"], "matches": []}],
        "content_security_policy": {"extension_pages": "script-src 'self'"}
    })");
    ASSERT_TRUE(manifest) << manifest.error().message;
    EXPECT_EQ(manifest->manifestVersion, 3);
    EXPECT_EQ(manifest->backgroundScripts, std::vector<std::string>({ "sw.js" }));
    EXPECT_TRUE(manifest->backgroundIsModule);
    // One script is left of four entries: the second has no site to match, the third has no file
    // to inject and the last is not an object.
    ASSERT_EQ(manifest->contentScripts.size(), 1u);
    const auto& script = manifest->contentScripts.front();
    EXPECT_EQ(script.js, std::vector<std::string>({ "a.js", "b.js" }));
    EXPECT_EQ(script.runAt, ContentScript::RunAt::documentStart);
    EXPECT_TRUE(script.allFrames);
    EXPECT_TRUE(manifest->hasAction);
    EXPECT_EQ(manifest->defaultPopup, "popup.html");
    // The page in options_ui wins over the older options_page when both are given.
    EXPECT_EQ(manifest->optionsPage, "options.html");
    // Of the sizes 16, 48 and 128, the first two are equally far from 32, and the larger is taken,
    // so the icon is scaled down rather than up. A request beyond all sizes gets the largest, 128.
    // The key "big" is not a size and plays no part.
    EXPECT_EQ(manifest->iconNearest(32), "i48.png");
    EXPECT_EQ(manifest->iconNearest(16), "i16.png");
    EXPECT_EQ(manifest->iconNearest(1000), "i128.png");
    EXPECT_EQ(manifest->apiPermissions(), std::vector<std::string>({ "storage", "tabs" }));
    EXPECT_EQ(manifest->optionalApiPermissions(), std::vector<std::string>({ "bookmarks" }));
    // Order matters in this comparison: patterns from permissions come first, then
    // host_permissions, then the sites of the content scripts. The dropped script's <all_urls>
    // must not appear, or an entry that injects nothing would widen the extension's reach to every
    // site.
    EXPECT_EQ(manifest->requiredHostPatterns(), std::vector<std::string>({ "https://a.test/*", "https://c.test/*", "https://*.example.org/*" }));
    EXPECT_EQ(manifest->optionalHostPatterns(), std::vector<std::string>({ "*://b.test/*" }));
    // The second entry names no site that may load its resources, so it is left out.
    ASSERT_EQ(manifest->webAccessibleResources.size(), 1u);
    EXPECT_EQ(manifest->contentSecurityPolicy, "script-src 'self'");
}

TEST(ExtensionManifest, toleratesOddFieldsAndRefusesWhatCannotRun)
{
    // Two kinds of trouble are told apart. Text that is no JSON object, or a manifest_version that
    // is not an accepted whole number (4, "3" and 3.5), refuses the manifest. A known field of the
    // wrong type is only ignored, and so is a missing version, as the row with a numeric name
    // shows.
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        { "", false },
        { "[]", false },
        { "{\"manifest_version\": 4, \"name\": \"x\"}", false },
        { "{\"manifest_version\": \"3\"}", false },
        { "{\"manifest_version\": 3.5}", false },
        { "{\"name\": 5, \"version\": [], \"permissions\": \"tabs\", \"icons\": 3, \"background\": 1}", true },
        { "{\"content_scripts\": {\"matches\": 1}, \"action\": [], \"options_ui\": \"x\"}", true },
        { "{\"manifest_version\": 2, \"browser_action\": {\"default_popup\": 7}}", true },
        { "{\"web_accessible_resources\": [1, null, {\"resources\": 1}]}", true },
        { "{\"name\": \"a\\u0000b\"}", true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        auto manifest = ExtensionManifest::parse(test.text);
        EXPECT_EQ(static_cast<bool>(manifest), test.valid);
        // A refusal must carry a message, since that is what the caller has to show.
        if (!manifest) {
            EXPECT_FALSE(manifest.error().message.empty());
        }
    }
    // The number given as popup is dropped, but the action itself stays: a button without a popup
    // is still a button.
    auto lenient = ExtensionManifest::parse("{\"manifest_version\": 2, \"browser_action\": {\"default_popup\": 7}}");
    ASSERT_TRUE(lenient);
    EXPECT_TRUE(lenient->hasAction);
    EXPECT_FALSE(lenient->defaultPopup);
}

TEST(ExtensionManifest, aMissingOrDamagedFileIsAnError)
{
    TemporaryFolder folder;
    // The folder is still empty, so this is the case of a missing manifest.json.
    EXPECT_FALSE(ExtensionManifest::read(folder.path()));
    writeBytes(joinPath(folder.path(), "manifest.json"), "{\"name\": ");
    auto damaged = ExtensionManifest::read(folder.path());
    ASSERT_FALSE(damaged);
    // The message has to name the file, so that a JSON error can be traced to the manifest.
    EXPECT_NE(damaged.error().message.find("manifest.json"), std::string::npos);
}

TEST(ExtensionResources, servesOnlyFilesInsideTheExtension)
{
    // The extension lives one level down in "ext", which leaves room beside it for a file that
    // must stay out of reach.
    TemporaryFolder root;
    std::string folder = joinPath(root.path(), "ext");
    ensureDirectory(joinPath(folder, "sub"));
    writeBytes(joinPath(folder, "page.html"), "<p>");
    writeBytes(joinPath(folder, "sub/a b.js"), "1");
    writeBytes(joinPath(root.path(), "secret.txt"), "secret");
    // The links are asserted because without them the two link rows would pass merely for naming
    // files that don't exist. The first link leads to a file outside, the second to the whole
    // parent folder.
    ASSERT_EQ(symlink(joinPath(root.path(), "secret.txt").c_str(), joinPath(folder, "link.txt").c_str()), 0);
    ASSERT_EQ(symlink(root.path().c_str(), joinPath(folder, "up").c_str()), 0);

    // Paths are percent-decoded, as "a%20b.js" shows, so encoded dots count as dots. A path with
    // ".." is refused even where it would end at page.html inside the folder. A decoded %00 would
    // cut a C path short at "page.html", so it is refused as well. Links are judged by where they
    // lead, not by where they lie, and a folder is never served as a file.
    struct Case {
        const char* path;
        bool served;
    } cases[] = {
        { "/page.html", true },
        { "page.html", true },
        { "/./sub/../page.html", false },
        { "/sub/a%20b.js", true },
        { "/../secret.txt", false },
        { "/%2e%2e/secret.txt", false },
        { "/sub/%2E%2E/%2E%2E/secret.txt", false },
        { "/link.txt", false },
        { "/up/secret.txt", false },
        { "/sub", false },
        { "/", false },
        { "/page.html%00.png", false },
        { "/missing.html", false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        auto file = resolveExtensionResource(folder, test.path);
        EXPECT_EQ(file.has_value(), test.served);
    }
}

TEST(ExtensionResources, aPagePathIsOneOfTheExtensionsOwn)
{
    // No file exists here: the answer comes from the text alone. A query or fragment doesn't count
    // against a path, and a "." segment is harmless. Any ".." is refused, plain or encoded, even
    // in "a/%2E%2E/b.html", which would stay inside. Encoded slashes and backslashes are refused
    // because they could be read as separators later. A scheme or a leading "//" would lead to
    // another origin.
    struct Case {
        const char* path;
        bool own;
    } cases[] = {
        { "panel.html", true },
        { "/views/panel.html?vue=1#haut", true },
        { "a/./b.html", true },
        { "..", false },
        { "../panel.html", false },
        { "a/../../panel.html", false },
        { "a/%2E%2E/b.html", false },
        { "a%2fb.html", false },
        { "a\\b.html", false },
        { "https://example.org/panel.html", false },
        { "javascript:alert(1)", false },
        { "data:text/html,x", false },
        { "//example.org/panel.html", false },
        { "", false },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(isOwnPagePath(entry.path), entry.own) << entry.path;
    // A side panel's default path is read from the manifest as a plain relative path, the form
    // accepted in the first row above.
    auto manifest = ExtensionManifest::parse(R"({"side_panel": {"default_path": "panel.html"}})");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->sidePanelPath, "panel.html");
}

TEST(ExtensionResources, namesContextsAndFoldersOfAnExtension)
{
    EXPECT_EQ(extensionContextIdentifier("bgbfmmmgabgdbikgdlhjhohnhfhgaell"), "studio.quilm.vantrel.ext.bgbfmmmgabgdbikgdlhjhohnhfhgaell");
    // Each space turns into a hyphen while the accented letter is kept, so the identifier stays
    // readable.
    EXPECT_EQ(extensionContextIdentifier("local-mon extension à moi"), "studio.quilm.vantrel.ext.local-mon-extension-à-moi");
    // A store id is its own host; any other id becomes 32 letters a to p,
    // the same on every run.
    EXPECT_EQ(extensionURLHost(helloExtensionID), helloExtensionID);
    std::string host = extensionURLHost("local-Mon Extension");
    EXPECT_EQ(host.size(), 32u);
    EXPECT_EQ(host.find_first_not_of("abcdefghijklmnop"), std::string::npos);
    EXPECT_EQ(host, extensionURLHost("local-Mon Extension"));
    // Two ids that differ only at their end must not share a host, since the host is part of a
    // page's origin and separates one extension's pages from another's.
    EXPECT_NE(host, extensionURLHost("local-Mon Extension 2"));
    // Data lies beside the installed copies, never inside one.
    EXPECT_EQ(extensionDataFolder("/d", "abc"), "/d/ExtensionData/abc");
    // The address carries the derived host, not the raw id: "local-x" never appears in it.
    EXPECT_EQ(extensionResourceURL("local-x", "popup.html"), "vantrel-extension://" + extensionURLHost("local-x") + "/popup.html");
}

TEST(ExtensionCompatibility, warnsAboutMissingFunctionsInManifestOrder)
{
    auto manifest = ExtensionManifest::parse(R"({"permissions": ["storage", "tabCapture", "tabs", "debugger"],
        "optional_permissions": ["webRequestBlocking", "activeTab"]})");
    ASSERT_TRUE(manifest);
    // The supported storage, tabs and activeTab are filtered out. The rest keep the manifest's
    // order, with the required permissions ahead of the optional ones.
    EXPECT_EQ(unsupportedPermissionsOf(*manifest), std::vector<std::string>({ "tabCapture", "debugger", "webRequestBlocking" }));
    // The text lists the names it is given, in the order given, and does not filter them:
    // nativeMessaging appears here although the runtime provides it, as the list further down
    // shows.
    EXPECT_EQ(unsupportedFunctionsText("Essai", { "nativeMessaging", "debugger" }),
        "« Essai » utilise des fonctions de Chrome que Linux ne fournit pas encore (nativeMessaging, debugger) : elle risque de ne pas marcher entièrement.");
    // The last loop walks this list. There value_or turns an absent reason into an empty one, so a
    // permission added without a reason fails just like one whose reason is blank.
    const auto& list = unsupportedChromePermissions();
    // What WebKitGTK cannot carry stays in the warning.
    for (const char* missing : { "vpnProvider", "debugger", "webRequestBlocking", "processes", "tabCapture" })
        EXPECT_TRUE(isUnsupportedChromePermission(missing)) << missing;
    // What the runtime provides is never in the warning.
    for (const char* provided : { "storage", "unlimitedStorage", "tabs", "activeTab", "scripting", "declarativeNetRequest",
             "declarativeNetRequestWithHostAccess", "contextMenus", "menus", "alarms", "cookies", "notifications", "webNavigation",
             "offscreen", "bookmarks", "downloads", "downloads.open", "downloads.ui", "favicon", "history", "topSites", "sessions",
             "browsingData", "idle", "power", "system.cpu", "system.memory", "system.storage", "system.display", "tts",
             "clipboardRead", "clipboardWrite", "geolocation", "management", "search", "privacy", "declarativeContent", "userScripts",
             "nativeMessaging", "identity", "webRequest", "proxy", "pageCapture", "sidePanel", "fontSettings", "contentSettings", "ttsEngine" })
        EXPECT_FALSE(isUnsupportedChromePermission(provided)) << provided;
    // Every one left has its reason.
    for (const auto& permission : list)
        EXPECT_FALSE(unsupportedPermissionReason(permission).value_or("").empty()) << permission;
}

TEST(ExtensionGrants, grantsOnlyWhatWasConfirmedOrAskedFor)
{
    TemporaryFolder folder;
    auto manifest = ExtensionManifest::parse(R"({"manifest_version": 3, "permissions": ["storage"],
        "optional_permissions": ["tabs"], "host_permissions": ["https://a.test/*"],
        "optional_host_permissions": ["https://*.b.test/*"]})");
    ASSERT_TRUE(manifest);
    std::string file = joinPath(folder.path(), "permissions.json");
    {
        // The inner block ends this object's life before the file is read again, as happens
        // between two runs.
        ExtensionGrants grants(*manifest, file);
        // Required permissions and sites are held from the start, with no file saved yet. The
        // optional ones, "tabs" and the b.test sites, have to be granted first.
        EXPECT_TRUE(grants.hasPermission("storage"));
        EXPECT_FALSE(grants.hasPermission("tabs"));
        EXPECT_TRUE(grants.allowsSite(*Url::parse("https://a.test/x")));
        EXPECT_FALSE(grants.allowsSite(*Url::parse("https://x.b.test/")));
        // Anything outside the manifest's lists cannot even be asked for.
        EXPECT_FALSE(grants.missing({ { "bookmarks" }, {} }));
        EXPECT_FALSE(grants.missing({ {}, { "https://c.test/*" } }));
        auto missing = grants.missing({ { "tabs", "storage" }, { "https://x.b.test/*" } });
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->permissions, std::vector<std::string>({ "tabs" }));
        EXPECT_EQ(missing->origins, std::vector<std::string>({ "https://x.b.test/*" }));
        // Granting exactly what missing() returned is the intended sequence: check the request
        // against the manifest, have it confirmed, then grant the remainder.
        grants.grant(*missing);
        EXPECT_TRUE(grants.hasPermission("tabs"));
        EXPECT_TRUE(grants.allowsSite(*Url::parse("https://x.b.test/")));
        // The call returns true, yet a permission the manifest requires stays in force; revoking
        // affects only later grants.
        EXPECT_TRUE(grants.revoke({ { "storage" }, {} }));
        EXPECT_TRUE(grants.hasPermission("storage"));
    }
    // Grants are written on the disk queue, so it must be empty before a new object reads the
    // file.
    SerialQueue::disk().drain();
    // The later grants are kept for the next run; a damaged file grants
    // nothing more.
    EXPECT_TRUE(ExtensionGrants(*manifest, file).hasPermission("tabs"));
    // The closing brace is missing, so the text does not parse and nothing in it counts, not even
    // the well-formed "bookmarks".
    writeBytes(file, "{\"permissions\": [\"bookmarks\", 3], \"origins\": \"x\"");
    ExtensionGrants damaged(*manifest, file);
    EXPECT_FALSE(damaged.hasPermission("tabs"));
    EXPECT_FALSE(damaged.hasPermission("bookmarks"));
    // Required permissions come from the manifest and not from the file, so damage to the file
    // can't take them away.
    EXPECT_TRUE(damaged.hasPermission("storage"));
    // ...and is moved aside before a later grant could save over it.
    EXPECT_FALSE(fileExists(file));
}

TEST(ExtensionStorageArea, keepsItsItemsForTheNextRunWithinItsQuota)
{
    TemporaryFolder folder;
    // The two folders in this path don't exist yet, so the first save has to create them.
    std::string file = joinPath(folder.path(), "ExtensionData/x/storage-local.json");
    {
        ExtensionStorageArea area(file, ExtensionStorageArea::localQuota(false));
        auto changes = area.set({ { "a", 1 }, { "b", { { "c", "d" } } } });
        ASSERT_TRUE(changes);
        // Both set and remove report their changes by key, with newValue for what was written and
        // oldValue for what was taken away.
        EXPECT_EQ((*changes)["a"]["newValue"], 1);
        EXPECT_EQ(area.remove("a")["a"]["oldValue"], 1);
        EXPECT_TRUE(area.set({ { "e", "é" } }));
    }
    // Saving happens on the disk queue; without this wait the reopened area could read the file
    // too early.
    SerialQueue::disk().drain();
    ExtensionStorageArea reopened(file, ExtensionStorageArea::localQuota(false));
    // A null query returns every item. "a" was removed before the save, so only "b" and "e" come
    // back, the accented text intact.
    EXPECT_EQ(reopened.get(nullptr), json({ { "b", { { "c", "d" } } }, { "e", "é" } }));
    // With an object, the keys are the items wanted and the values their defaults: "zz" is not
    // stored, so its default 5 is returned.
    EXPECT_EQ(reopened.get(json { { "zz", 5 } }), json({ { "zz", 5 } }));
    // With an array there are no defaults, so an unknown name is simply absent from the answer.
    EXPECT_EQ(reopened.get(json::array({ "b", "none" })), json({ { "b", { { "c", "d" } } } }));

    // Over the quota: refused, nothing changes.
    ExtensionStorageArea sync(std::nullopt, ExtensionStorageArea::syncQuota());
    // A refused set gives a false result, which the caller has to check.
    EXPECT_FALSE(sync.set({ { "big", std::string(9000, 'x') } }));
    EXPECT_EQ(sync.get(nullptr), json::object());

    // A damaged file: the area starts empty and the file is set aside.
    writeBytes(file, "{\"b\": ");
    ExtensionStorageArea damaged(file, ExtensionStorageArea::localQuota(false));
    EXPECT_EQ(damaged.get(nullptr), json::object());
    EXPECT_FALSE(fileExists(file));

    // The area never writes a file larger than it reads back: within the
    // 100 KB quota but past the file's bound, refused.
    ExtensionStorageArea::Quota small = ExtensionStorageArea::syncQuota();
    // Stored compactly, {"a":"..."} with 40 letters takes 48 bytes and fits into 64. Adding "b"
    // with as many letters would bring the file to 95 bytes, so the second set is refused and "a"
    // stays as it was.
    small.fileBytes = 64;
    // The damaged file was moved away above, so this area starts empty at the same path.
    ExtensionStorageArea bounded(file, small);
    EXPECT_TRUE(bounded.set({ { "a", std::string(40, 'x') } }));
    EXPECT_FALSE(bounded.set({ { "b", std::string(40, 'x') } }));
    EXPECT_EQ(bounded.get(nullptr), json({ { "a", std::string(40, 'x') } }));
    // A file past the bound is moved aside unread.
    SerialQueue::disk().drain();
    // This is valid JSON of 108 bytes, so only its size can be the reason for refusing it. The
    // drain before it keeps the bounded area's pending save from overwriting it.
    writeBytes(file, "{\"a\":\"" + std::string(100, 'x') + "\"}");
    ExtensionStorageArea reread(file, small);
    EXPECT_EQ(reread.get(nullptr), json::object());
    EXPECT_FALSE(fileExists(file));
}

TEST(ExtensionStoreData, aRemovalDeletesTheExtensionsDataAndSwitchingOffKeepsIt)
{
    ExtensionStoreWorld world;
    auto& store = world.open();
    std::string folder = joinPath(world.extensionsFolder(), "local-essai");
    ensureDirectory(folder);
    writeBytes(joinPath(folder, "manifest.json"), "{}");
    // The record's folder lies inside the extensions folder, as an installed copy does, while its
    // data folder lies elsewhere and needs its own deletion.
    InstalledExtension record { "local-essai", "Essai", true, folder };
    store.items.set({ record });
    std::string data = extensionDataFolder(world.folder.path(), record.id);
    ensureDirectory(data);
    writeBytes(joinPath(data, "storage-local.json"), "{\"kept\": 1}");
    // Another extension's data stays.
    std::string other = extensionDataFolder(world.folder.path(), "local-autre");
    ensureDirectory(other);
    writeBytes(joinPath(other, "storage-local.json"), "{}");

    store.setEnabled(record, false);
    world.settle();
    EXPECT_TRUE(fileExists(joinPath(data, "storage-local.json")));
    // The record is fetched from the list again because the local copy still says enabled, which
    // is no longer its state.
    store.remove(store.items.get().front());
    world.settle();
    // The disk queue is emptied as well, so that a deletion still waiting there is done before the
    // folders are checked.
    SerialQueue::disk().drain();
    EXPECT_FALSE(directoryExists(data));
    EXPECT_TRUE(fileExists(joinPath(other, "storage-local.json")));
}

}
}
