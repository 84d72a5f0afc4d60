/*
 * Checks how release answers and update manifests become an UpdateInfo. The parsing tests hand
 * in-memory records and JSON text straight to parseRelease and ReleaseRecord::decodeText, while
 * most of the feed tests talk to the HTTPS server of an UpdateWorld. In those, routes are set
 * before the fetch, because the feed walks its repositories in order and stops at the first usable
 * answer. The "updateRepo" default links one fetch to the next: it decides which repository is
 * asked first, and a successful fetch writes it.
 */
#include "UpdateTestSupport.h"

#include "platform/Http.h"
#include "updates/ReleaseFeed.h"
#include "updates/ReleaseRecord.h"

#include <gtest/gtest.h>

namespace vantrel {

namespace {

using test::HttpTestServer;
using test::UpdateWorld;

// Gives every asset the same digest, with a prefix and mixed-case digits, so a test can see that
// only the prefix goes and the case of the rest stays. The parsed Url is dereferenced unchecked,
// so asset names must form a valid address.
ReleaseRecord release(const std::string& tag, std::optional<std::string> name, std::optional<std::string> body, std::vector<std::string> assetNames = { "Vantrel.zip" })
{
    ReleaseRecord record;
    record.tagName = tag;
    record.name = std::move(name);
    record.body = std::move(body);
    for (const auto& asset : assetNames)
        record.assets.push_back({ asset, *Url::parse("https://github.com/quilm/vantrel/releases/download/" + asset), "sha256:ABCdef" });
    return record;
}

// The text is joined without JSON escaping, so version and url must not contain quotes or
// backslashes. The short sha256 is enough here because these tests stop at the decoded manifest
// and download nothing.
std::string manifest(const std::string& version, const std::string& url)
{
    return R"({"version":")" + version + R"(","url":")" + url + R"(","sha256":"00"})";
}

// Turns the callback into a return value: the queue is run until the answer arrives. Should none
// come, an error is returned instead, so callers can test hasValue() without first checking that
// there was an answer.
Expected<UpdateInfo> fetch(UpdateWorld& world, Updater& updater)
{
    std::optional<Expected<UpdateInfo>> result;
    updater.fetchLatestRelease([&](Expected<UpdateInfo> fetched) { result = std::move(fetched); });
    // An empty result at this point shows that the callback is delivered later, so callers may
    // finish their own setup after starting a fetch.
    EXPECT_FALSE(result) << "never inside the call";
    EXPECT_TRUE(test::runUntil([&] { return result.has_value(); }));
    (void)world;
    return result ? *result : Expected<UpdateInfo>(Error::make(0, "none"));
}

}

// Kind and severity are read from the title independently of each other. Matching ignores case and
// accents: "SÉCURITÉ" and "Securite" both give security. "urgent" is what lifts the first case to
// major, while the same title without it stays minor.
TEST(ReleaseParsing, titleWordsGiveKindAndSeverity)
{
    struct Case {
        std::optional<std::string> name;
        UpdateKind kind;
        UpdateSeverity severity;
        std::string title;
    };
    // A null name and an empty one behave alike: feature, minor, and a title built from the
    // cleaned version, "Vantrel 1.2".
    const Case cases[] = {
        { "Correctif de sécurité urgent", UpdateKind::security, UpdateSeverity::major, "Correctif de sécurité urgent" },
        { "CORRECTIF DE SÉCURITÉ", UpdateKind::security, UpdateSeverity::minor, "CORRECTIF DE SÉCURITÉ" },
        { "Securite", UpdateKind::security, UpdateSeverity::minor, "Securite" },
        { "Security fix (critical)", UpdateKind::security, UpdateSeverity::major, "Security fix (critical)" },
        { "Nouveau design", UpdateKind::design, UpdateSeverity::minor, "Nouveau design" },
        { "Version majeure", UpdateKind::feature, UpdateSeverity::major, "Version majeure" },
        { std::nullopt, UpdateKind::feature, UpdateSeverity::minor, "Vantrel 1.2" },
        { "", UpdateKind::feature, UpdateSeverity::minor, "Vantrel 1.2" },
    };
    for (const auto& item : cases) {
        // The tag has a capital V and a trailing space; both must go before the version is used,
        // so "V1.2 " gives "1.2".
        auto info = parseRelease(release("V1.2 ", item.name, std::nullopt));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->version, "1.2");
        EXPECT_EQ(info->kind, item.kind) << item.name.value_or("(none)");
        EXPECT_EQ(info->severity, item.severity) << item.name.value_or("(none)");
        EXPECT_EQ(info->title, item.title);
        // A release record carries no build number, and critical stays unset even for the title
        // that says "critical": here the urgency is carried by severity alone.
        EXPECT_FALSE(info->build);
        EXPECT_FALSE(info->critical);
    }
}

TEST(ReleaseParsing, bodyLinesBecomeHighlightsAndNotes)
{
    // One body with each kind of line: the heading is dropped, "- " and "* " both start a
    // highlight, the carriage return does no harm, the plain line is trimmed, and lines of nothing
    // but blanks add nothing to the notes.
    auto info = parseRelease(release("v2.0", "Nouveau design", "## Nouveautés\r\n- Onglets plus rapides\n* Barre latérale\n\n   Merci !  \n\t\n"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->highlights, (std::vector<std::string> { "Onglets plus rapides", "Barre latérale" }));
    EXPECT_EQ(info->notes, "Merci !");

    // Highlights stop at four. The surplus bullets "e" and "f" are dropped rather than moved to
    // the notes, and the two plain lines are joined with a space.
    auto six = parseRelease(release("2.0", std::nullopt, "- a\n- b\n- c\n- d\n- e\n- f\nUn\nDeux"));
    EXPECT_EQ(six->highlights, (std::vector<std::string> { "a", "b", "c", "d" }));
    EXPECT_EQ(six->notes, "Un Deux");
    // Exactly four bullets all fit. With no plain line the notes are absent, not an empty string.
    auto four = parseRelease(release("2.0", std::nullopt, "- a\n- b\n- c\n- d"));
    EXPECT_EQ(four->highlights->size(), 4u);
    EXPECT_FALSE(four->notes);
    auto none = parseRelease(release("2.0", std::nullopt, std::nullopt));
    EXPECT_FALSE(none->highlights);
    EXPECT_FALSE(none->notes);
    // A bullet's rest is not trimmed again.
    EXPECT_EQ(parseRelease(release("2.0", std::nullopt, "-  deux espaces"))->highlights, (std::vector<std::string> { " deux espaces" }));
}

TEST(ReleaseParsing, theFirstZipIsTheArchiveAndItsDigestLosesItsPrefix)
{
    // The extension is compared without regard to case, and order decides between several
    // archives: notes.txt is skipped, Build.ZIP is taken, other.zip is never reached.
    auto info = parseRelease(release("2.0", std::nullopt, std::nullopt, { "notes.txt", "Build.ZIP", "other.zip" }));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->url.absoluteString(), "https://github.com/quilm/vantrel/releases/download/Build.ZIP");
    EXPECT_EQ(info->sha256, "ABCdef");
    // A release without any .zip gives no update at all, rather than one with an empty address.
    EXPECT_FALSE(parseRelease(release("2.0", std::nullopt, std::nullopt, { "notes.txt", "Vantrel.tar.gz" })));

    auto record = release("2.0", std::nullopt, std::nullopt);
    record.assets[0].digest = std::nullopt;
    EXPECT_EQ(parseRelease(record)->sha256, "") << "the download refuses it later";
    // The prefix is removed wherever it occurs and in either case, not just at the start:
    // "SHA256:aa sha256:bb" becomes "aa bb".
    record.assets[0].digest = "SHA256:aa sha256:bb";
    EXPECT_EQ(parseRelease(record)->sha256, "aa bb");
}

TEST(ReleaseParsing, theReleaseAnswerIsDecodedStrictly)
{
    // tag_name and assets are required, while name, body and digest may be null or left out.
    // Unknown keys such as "size" and "id" are ignored. A value of the wrong type fails the whole
    // record, even inside a single asset, and a number does not pass for a boolean.
    const std::pair<const char*, bool> cases[] = {
        { R"({"tag_name":"v2","assets":[]})", true },
        { R"({"tag_name":"v2","name":null,"body":null,"draft":false,"prerelease":true,"assets":[{"name":"a.zip","browser_download_url":"https://github.com/a.zip","digest":null,"size":3}],"id":9})", true },
        { R"({"assets":[]})", false },
        { R"({"tag_name":"v2"})", false },
        { R"({"tag_name":"v2","assets":[],"draft":"no"})", false },
        { R"({"tag_name":"v2","assets":[],"prerelease":0})", false },
        { R"({"tag_name":"v2","assets":[{"name":"a.zip"}]})", false },
        { R"({"tag_name":"v2","assets":[{"name":"a.zip","browser_download_url":5}]})", false },
        { R"({"tag_name":"v2","assets":[{"name":"a.zip","browser_download_url":"https://github.com/a.zip","digest":1}]})", false },
        { R"({"tag_name":2,"assets":[]})", false },
    };
    for (const auto& [json, decodes] : cases)
        EXPECT_EQ(ReleaseRecord::decodeText(json).has_value(), decodes) << json;
}

TEST(ReleaseFeed, rawAddressesPointToTheRepositoryThatAnswered)
{
    const std::string host = "raw.githubusercontent.com";
    struct Case {
        std::string text;
        std::string rewritten;
    };
    // Only the two segments after the host are replaced; branch and file name stay, and every
    // match in the text is rewritten, not just the first. An empty segment does not match, and the
    // dots of the host are literal, so "rawX…" is left alone.
    const Case cases[] = {
        { R"({"url":"https://raw.githubusercontent.com/other/repo/main/Vantrel.zip"})", R"({"url":"https://raw.githubusercontent.com/quilm/vantrel/main/Vantrel.zip"})" },
        { "raw.githubusercontent.com/a/b/ raw.githubusercontent.com/c/d/x", "raw.githubusercontent.com/quilm/vantrel/ raw.githubusercontent.com/quilm/vantrel/x" },
        // A segment may not hold a quote, and each needs a closing slash.
        { R"("raw.githubusercontent.com/a"/b/")", R"("raw.githubusercontent.com/a"/b/")" },
        { "raw.githubusercontent.com/a/b", "raw.githubusercontent.com/a/b" },
        { "raw.githubusercontent.com//b/c/", "raw.githubusercontent.com//b/c/" },
        { "rawXgithubusercontent.com/a/b/", "rawXgithubusercontent.com/a/b/" },
        { "", "" },
    };
    for (const auto& item : cases)
        EXPECT_EQ(ReleaseFeed::rewriteRawAddresses(item.text, host, "quilm/vantrel"), item.rewritten) << item.text;
}

TEST(ReleaseFeed, theRepositoryThatAnsweredLastIsAskedFirst)
{
    UpdateWorld world;
    auto config = world.feed();
    using Order = std::vector<std::string>;
    // With nothing stored, the order of the configuration holds.
    EXPECT_EQ(ReleaseFeed::repositoryOrder(config, *world.defaults), (Order { "quilm-test/vantrel", "quilm-test/vantrel-old" }));
    world.defaults->setString("updateRepo", "quilm-test/vantrel-old");
    EXPECT_EQ(ReleaseFeed::repositoryOrder(config, *world.defaults), (Order { "quilm-test/vantrel-old", "quilm-test/vantrel" }));
    // A stored name that is not in the configuration is ignored, so the default can reorder the
    // list but never add a repository to it.
    world.defaults->setString("updateRepo", "someone/else");
    EXPECT_EQ(ReleaseFeed::repositoryOrder(config, *world.defaults), (Order { "quilm-test/vantrel", "quilm-test/vantrel-old" }));
}

TEST(ReleaseFeed, aManifestIsReadOverHttpsWithTheProgramsHeadersAndItsAddressesRewritten)
{
    UpdateWorld world;
    world.defaults->setString("updateRepo", "someone/else");
    // The manifest names a different account and repository on the same host. The fetched address
    // must point to the repository that served the manifest, with "/main/Vantrel.zip" unchanged.
    std::string other = "https://localhost:" + std::to_string(world.server.port()) + "/account/repository/main/Vantrel.zip";
    world.server.route("/quilm-test/vantrel/main/update.json", HttpTestServer::Reply::json(200, manifest("2.0", other)));
    auto updater = world.makeUpdater();
    auto fetched = fetch(world, *updater);
    ASSERT_TRUE(fetched.hasValue());
    EXPECT_EQ(fetched->version, "2.0");
    EXPECT_EQ(fetched->url.absoluteString(), "https://localhost:" + std::to_string(world.server.port()) + "/quilm-test/vantrel/main/Vantrel.zip");
    EXPECT_EQ(world.defaults->string("updateRepo"), "quilm-test/vantrel");
    // One request is enough: a usable manifest ends the walk, so neither the second repository nor
    // the releases are asked.
    ASSERT_EQ(world.server.requests().size(), 1u);
    const auto& request = world.server.requests()[0];
    EXPECT_EQ(request.header("User-Agent"), "Vantrel/1.0");
    EXPECT_FALSE(request.hasHeader("Cookie"));
    EXPECT_FALSE(request.hasHeader("Accept") && request.header("Accept") == "application/vnd.github+json");
}

TEST(ReleaseFeed, theSecondRepositorysManifestServesWhenTheFirstFails)
{
    UpdateWorld world;
    // Valid JSON with status 200, but without a sha256: an incomplete manifest counts as a failure
    // and the next repository is tried.
    world.server.route("/quilm-test/vantrel/main/update.json", HttpTestServer::Reply::json(200, R"({"version":"2.0","url":"https://github.com/a.zip"})"));
    world.server.route("/quilm-test/vantrel-old/main/update.json", HttpTestServer::Reply::json(200, manifest("2.1", "https://github.com/b.zip")));
    auto updater = world.makeUpdater();
    auto fetched = fetch(world, *updater);
    ASSERT_TRUE(fetched.hasValue());
    EXPECT_EQ(fetched->version, "2.1");
    EXPECT_EQ(world.defaults->string("updateRepo"), "quilm-test/vantrel-old");
    // A manifest from any repository comes before every release, so the first repository's release
    // is not asked even though its manifest was unusable.
    EXPECT_TRUE(world.server.requestsTo("/repos/quilm-test/vantrel/releases/latest").empty());

    // The next fetch starts there, and the key keeps its value.
    auto again = fetch(world, *updater);
    ASSERT_TRUE(again.hasValue());
    EXPECT_EQ(world.server.requests().back().path, "/quilm-test/vantrel-old/main/update.json");
    EXPECT_EQ(world.defaults->string("updateRepo"), "quilm-test/vantrel-old");
}

TEST(ReleaseFeed, withoutManifestsTheLatestReleaseIsAskedWithItsAcceptHeader)
{
    UpdateWorld world;
    // These two bytes are not valid UTF-8, so a 200 answer that cannot be read as text is passed
    // over like a missing manifest.
    world.server.route("/quilm-test/vantrel/main/update.json", HttpTestServer::Reply::text(200, std::string("\xff\xfe", 2)));
    // This release decodes but holds no .zip, so the walk has to go on to the second repository's
    // release.
    world.server.route("/repos/quilm-test/vantrel/releases/latest", HttpTestServer::Reply::json(200, R"({"tag_name":"v2.0","assets":[{"name":"notes.txt","browser_download_url":"https://github.com/n"}]})"));
    world.server.route("/repos/quilm-test/vantrel-old/releases/latest",
        HttpTestServer::Reply::json(200, R"({"tag_name":"v2.2","name":"Nouveau design","assets":[{"name":"Vantrel.zip","browser_download_url":"https://github.com/v.zip","digest":"sha256:ab"}]})"));
    auto updater = world.makeUpdater();
    auto fetched = fetch(world, *updater);
    ASSERT_TRUE(fetched.hasValue());
    EXPECT_EQ(fetched->version, "2.2");
    EXPECT_EQ(fetched->kind, UpdateKind::design);
    EXPECT_EQ(fetched->sha256, "ab");
    EXPECT_EQ(world.defaults->string("updateRepo"), "quilm-test/vantrel-old");
    auto asked = world.server.requestsTo("/repos/quilm-test/vantrel-old/releases/latest");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].header("Accept"), "application/vnd.github+json");
    EXPECT_EQ(asked[0].header("User-Agent"), "Vantrel/1.0");
    // Manifests of both repositories first, then both releases.
    std::vector<std::string> paths;
    // Requests are compared in order of arrival, which a count for each path would not show.
    for (const auto& request : world.server.requests())
        paths.push_back(request.path);
    EXPECT_EQ(paths, (std::vector<std::string> { "/quilm-test/vantrel/main/update.json", "/quilm-test/vantrel-old/main/update.json", "/repos/quilm-test/vantrel/releases/latest",
                         "/repos/quilm-test/vantrel-old/releases/latest" }));
}

TEST(ReleaseFeed, nothingUsefulAnywhereFails)
{
    UpdateWorld world;
    world.server.route("/repos/quilm-test/vantrel/releases/latest", HttpTestServer::Reply::json(304, R"({"tag_name":"v2","assets":[]})"));
    auto updater = world.makeUpdater();
    auto fetched = fetch(world, *updater);
    EXPECT_FALSE(fetched.hasValue());
    // Two manifests and two releases: each source is tried once, without a retry. The failure
    // stores no repository, so the next fetch starts in the configured order.
    EXPECT_EQ(world.server.requests().size(), 4u);
    EXPECT_FALSE(world.defaults->has("updateRepo"));
}

TEST(ReleaseFeed, aServerTheTestAuthorityDidNotCertifyIsNotTrusted)
{
    UpdateWorld world;
    // The route holds a complete manifest, so a missing answer cannot be what makes this fetch
    // fail.
    world.server.route("/quilm-test/vantrel/main/update.json", HttpTestServer::Reply::json(200, manifest("2.0", "https://github.com/a.zip")));
    // The same server without the test authority: the system's trust alone
    // refuses its certificate, and the feed gets nothing.
    auto config = world.feed();
    config.trustedCertificates = nullptr;
    std::optional<Expected<UpdateInfo>> result;
    // The feed is called directly because the changed configuration is a local copy that has to be
    // passed in.
    ReleaseFeed::fetchLatestRelease(config, *world.defaults, "1.0", [&](Expected<UpdateInfo> fetched) { result = std::move(fetched); });
    ASSERT_TRUE(test::runUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->hasValue());
    EXPECT_TRUE(world.server.requests().empty()) << "no request went over the refused connection";
}

}
