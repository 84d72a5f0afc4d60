/*
 * Checks how an extension's shown name and the access it asks for are read from its manifest. The
 * name tests write small extension folders to disk, or use a checked-in one, and compare the
 * localized name for a given system language; a separate table covers how that language is cut out
 * of a locale string. The access test needs no files: it passes manifest text straight in and
 * compares the gathered permissions and site patterns, order included.
 */
#include "ExtensionTestSupport.h"
#include "TestSupport.h"

#include "extensions/ExtensionPermissions.h"
#include "extensions/ManifestName.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <map>

namespace vantrel {
namespace {

using namespace test;

// A folder with a manifest and message files ("fr" → its text).
std::string makeExtension(TemporaryFolder& folder, const std::string& name, const std::string& manifest, const std::map<std::string, std::string>& locales)
{
    // Only the locales given get a folder, so an empty map leaves the extension without
    // "_locales". The returned path is the extension's own folder, which is what the name lookup
    // takes.
    std::string path = joinPath(folder.path(), name);
    ensureDirectory(path);
    writeBytes(joinPath(path, "manifest.json"), manifest);
    for (const auto& [locale, messages] : locales) {
        ensureDirectory(joinPath(path, "_locales/" + locale));
        writeBytes(joinPath(path, "_locales/" + locale + "/messages.json"), messages);
    }
    return path;
}

TEST(ManifestName, resolvesMessageReferencesInTheOrderOfLanguages)
{
    TemporaryFolder folder;
    // The keys differ in capitals, "appname" against "appName", so one reference finds both only
    // if the lookup ignores case.
    const std::map<std::string, std::string> frenchAndEnglish {
        { "fr", R"({"appname":{"message":"Bonjour"}})" },
        { "en", R"({"appName":{"message":"Hello"}})" },
    };
    struct Case {
        const char* what;
        std::string manifest;
        std::map<std::string, std::string> locales;
        std::string language;
        std::optional<std::string> name;
    };
    // The rows fix the order: the system language, then the manifest's default locale, then
    // English. A file that is missing, broken or without a usable message passes the search on;
    // when nothing answers, the reference itself is the name. For "__MSG___", the prefix "__MSG_"
    // and the suffix "__" use up all eight characters, which leaves an empty key. A manifest
    // without a text name gives no value at all.
    const Case cases[] = {
        { "a plain name, whatever the files", R"({"name":"Plain"})", frenchAndEnglish, "fr", "Plain" },
        { "capitals in the manifest, small letters in the file", R"({"name":"__MSG_AppName__"})", frenchAndEnglish, "fr", "Bonjour" },
        { "a German system falls back to the default locale", R"({"name":"__MSG_appName__","default_locale":"en"})", frenchAndEnglish, "de", "Hello" },
        { "a German system without a default locale uses English", R"({"name":"__MSG_appName__"})", frenchAndEnglish, "de", "Hello" },
        { "a default locale with a region", R"({"name":"__MSG_appName__","default_locale":"en_US"})",
            { { "en_US", R"({"appName":{"message":"Howdy"}})" } }, "de", "Howdy" },
        { "a message in no file gives the reference", R"({"name":"__MSG_missing__"})", frenchAndEnglish, "fr", "__MSG_missing__" },
        { "the bare wrapper gives the empty key", R"({"name":"__MSG___"})", frenchAndEnglish, "fr", "__MSG___" },
        { "an empty message name matches the empty key", R"({"name":"__MSG___"})", { { "fr", R"({"":{"message":"Vide"}})" } }, "fr", "Vide" },
        { "placeholders are not expanded", R"({"name":"__MSG_n__"})", { { "fr", R"({"n":{"message":"$NAME$ et 5 $"}})" } }, "fr", "$NAME$ et 5 $" },
        { "a broken French file moves on", R"({"name":"__MSG_appName__"})", { { "fr", "{not json" }, { "en", R"({"appName":{"message":"Hello"}})" } }, "fr", "Hello" },
        { "a message that is not an object moves on", R"({"name":"__MSG_appName__"})", { { "fr", R"({"appName":"Bonjour"})" }, { "en", R"({"appName":{"message":"Hello"}})" } }, "fr", "Hello" },
        { "a byte order mark is read through", R"({"name":"__MSG_appName__"})", { { "fr", "\xEF\xBB\xBF" R"({"appName":{"message":"Bonjour"}})" } }, "fr", "Bonjour" },
        { "a default locale that climbs out is not read", R"({"name":"__MSG_appName__","default_locale":"../../x"})", {}, "de", "__MSG_appName__" },
        { "a name that is a number", R"({"name":42})", {}, "fr", std::nullopt },
        { "a manifest that is an array", R"(["name"])", {}, "fr", std::nullopt },
        { "an empty manifest", "{}", {}, "fr", std::nullopt },
        { "a manifest that is not JSON", "name: x", {}, "fr", std::nullopt },
    };
    // What a default locale climbing out of "_locales" would reach.
    ensureDirectory(joinPath(folder.path(), "x"));
    // From "_locales", "../../x" leads up past the extension's folder to this one. "Dehors" as a
    // name would show that this file was read; the row expects the bare reference.
    writeBytes(joinPath(folder.path(), "x/messages.json"), R"({"appName":{"message":"Dehors"}})");
    int index = 0;
    for (const auto& example : cases) {
        // A new folder for each row, so that no message file of an earlier row can answer for a
        // later one.
        std::string path = makeExtension(folder, "ext" + std::to_string(index++), example.manifest, example.locales);
        EXPECT_EQ(localizedExtensionName(path, example.language), example.name) << example.what;
    }
    EXPECT_EQ(localizedExtensionName(joinPath(folder.path(), "nowhere"), "fr"), std::nullopt);
}

TEST(ManifestName, readsTheLanguageOfTheLocale)
{
    // The language ends at the first "_", "-", "." or "@". "C" and "POSIX" name no language and
    // give an empty text.
    const std::pair<const char*, const char*> cases[] = {
        { "fr_FR.UTF-8", "fr" },
        { "de_DE@euro", "de" },
        { "en", "en" },
        { "pt-BR", "pt" },
        { "C", "" },
        { "POSIX", "" },
        { "", "" },
    };
    for (const auto& [locale, language] : cases)
        EXPECT_EQ(languageOfLocale(locale), language) << locale;
}

TEST(ManifestName, theCheckedInExtensionIsNamedInFrench)
{
    EXPECT_EQ(localizedExtensionName(fixturePath("hello-extension"), "fr"), "Bonjour le monde");
    // Italian ends at the fallback name, not at the French one.
    EXPECT_EQ(localizedExtensionName(fixturePath("hello-extension"), "it"), "Hello world");
}

TEST(RequestedAccess, gathersPermissionsAndSitesFromEveryPlace)
{
    auto access = requestedAccessOfManifest(R"({
        "permissions": ["storage", "<all_urls>", "tabs", 3, "storage"],
        "optional_permissions": ["history", "https://opt.example/*"],
        "host_permissions": ["https://*.example.org/*"],
        "optional_host_permissions": ["*://*.test/*"],
        "content_scripts": [ { "matches": ["https://news.example.com/*", "https://*.example.org/*"] }, "junk", { "matches": "x" } ]
    })");
    // Site patterns listed among the permissions move to the host patterns, the number 3 is
    // skipped, and the second "storage" is dropped.
    EXPECT_EQ(access.permissions, (std::vector<std::string> { "storage", "tabs", "history" }));
    EXPECT_EQ(access.hostPatterns,
        (std::vector<std::string> { "<all_urls>", "https://opt.example/*", "https://*.example.org/*", "*://*.test/*", "https://news.example.com/*" }));
    EXPECT_TRUE(requestedAccessOfManifest("[]").empty());
    EXPECT_TRUE(requestedAccessOfManifest("not json").empty());
    // A single text in place of the array is not taken as one permission.
    EXPECT_TRUE(requestedAccessOfManifest(R"({"permissions":"storage"})").empty());
}

}
}
