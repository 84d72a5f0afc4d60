/*
 * Checks the text forms of ids, dates and web addresses: what the parsers accept, what they refuse
 * with an empty result, and what is written back. Addresses get the widest check: splitsLikeGUri
 * parses one text with both Url and GLib's GUri and compares the parts, first over a fixed table,
 * then over 20000 generated addresses. Site hosts and query encoding are pinned by examples.
 */
#include "platform/Date.h"
#include "platform/Url.h"
#include "platform/Uuid.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>

namespace vantrel {

TEST(Uuid, readsEitherCaseAndWritesUpperCase)
{
    auto lower = Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->text(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(Uuid::parse(lower->text()), lower);
    // In turn: empty, a last group one digit short, a letter where the first hyphen belongs, a
    // digit that is not hexadecimal, and braces.
    for (const char* bad : { "", "0f8fad5b-d9cb-469f-a165-70867728950", "0f8fad5bxd9cb-469f-a165-70867728950e", "0f8fad5b-d9cb-469f-a165-70867728950g", "{0f8fad5b-d9cb-469f-a165-70867728950}" })
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
}

TEST(Uuid, randomIdsAreVersionFourAndDistinct)
{
    auto a = Uuid::random();
    auto b = Uuid::random();
    EXPECT_NE(a, b);
    // The version digit opens the third group: 8 digits, a hyphen, 4 digits and a hyphen put it at
    // index 14.
    EXPECT_EQ(a.text()[14], '4');
}

// Reading is strict, while making a date from seconds clamps. The last loop gives 6.5e10 seconds,
// some 2060 years after 1970 and beyond what a Date holds: the result must still fall after 1970,
// where a wrapped number could land before it.
TEST(Date, writesWholeSecondUtcAndReadsOnlyThatForm)
{
    // The fraction is dropped, not rounded: 47.75 is written as 47, and reading that text back
    // equals the date cut to whole seconds.
    Date date = dateFromSecondsSince1970(1781270687.75); // 2026-06-12T13:24:47.75Z
    EXPECT_EQ(iso8601(date), "2026-06-12T13:24:47Z");
    EXPECT_EQ(parseIso8601("2026-06-12T13:24:47Z"), wholeSeconds(date));
    EXPECT_EQ(iso8601(dateFromSecondsSince1970(0)), "1970-01-01T00:00:00Z");
    // A leap day that exists; the same day in 2025 is among the refused texts below.
    EXPECT_EQ(iso8601(*parseIso8601("2024-02-29T23:59:59Z")), "2024-02-29T23:59:59Z");
    EXPECT_EQ(iso8601(*parseIso8601("1678-01-01T00:00:00Z")), "1678-01-01T00:00:00Z");
    EXPECT_EQ(iso8601(*parseIso8601("2261-12-31T23:59:59Z")), "2261-12-31T23:59:59Z");
    // Well-formed, but outside the years a Date can hold (1678 to 2261).
    for (const char* bad : { "2026-06-12T13:24:47.750Z", "2026-06-12T13:24:47+00:00", "2026-06-12 13:24:47Z", "2026-13-01T00:00:00Z", "2025-02-29T00:00:00Z", "2026-06-12T24:00:00Z", "",
             "4052-01-02T03:04:05Z", "2263-01-01T00:00:00Z", "9999-12-31T23:59:59Z", "1677-01-01T00:00:00Z", "0000-01-01T00:00:00Z" })
        EXPECT_FALSE(parseIso8601(bad)) << bad;
    // Seconds beyond that range give the nearest date that can be held.
    for (double far : { 1e300, -1e300, 6.5e10 })
        EXPECT_EQ(dateFromSecondsSince1970(far) > dateFromSecondsSince1970(0), far > 0) << far;
}

TEST(Url, keepsTheGivenTextAndReadsComponents)
{
    auto url = Url::parse("HTTPS://www.Example.com:8443/a%20b?q=1#top");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "HTTPS://www.Example.com:8443/a%20b?q=1#top");
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->host(), "www.Example.com");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/a%20b");
    EXPECT_EQ(url->query(), "q=1");
    EXPECT_EQ(url->fragment(), "top");
    EXPECT_EQ(siteHost(*url), "example.com");
}

TEST(Url, emptyHostCountsAsNone)
{
    auto about = Url::parse("about:blank");
    ASSERT_TRUE(about);
    // This address has no host part at all, while the file address below has an empty one; both
    // must read as no host.
    EXPECT_FALSE(about->host());
    auto file = Url::parse("file:///tmp/x.html");
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->host());
    EXPECT_EQ(file->filePath(), "/tmp/x.html");
    EXPECT_FALSE(siteHost(*file));
}

namespace {

// What GUri makes of an address, in Url's terms: the reference the quick
// split of plain web addresses must match.
testing::AssertionResult splitsLikeGUri(const std::string& text)
{
    auto url = Url::parse(text);
    // Escapes stay undecoded, so "%7e" is compared as written, and the scheme's own rules turn an
    // empty web path into "/".
    GUri* uri = g_uri_parse(text.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), nullptr);
    // Url must refuse these even where GUri accepts them. The unsigned type matters: as signed
    // values, the bytes of "é" would be negative and pass for controls.
    bool spacesOrControls = std::any_of(text.begin(), text.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; });
    if (!uri || spacesOrControls) {
        if (uri)
            g_uri_unref(uri);
        if (url)
            return testing::AssertionFailure() << text << " was accepted";
        // Both sides refusing the text counts as agreement.
        return testing::AssertionSuccess();
    }
    auto optionalText = [](const char* value) { return value ? std::optional<std::string>(value) : std::nullopt; };
    std::string scheme = g_uri_get_scheme(uri);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
    const char* host = g_uri_get_host(uri);
    std::optional<std::string> expectedHost = host && *host ? std::optional<std::string>(host) : std::nullopt;
    std::optional<int> expectedPort;
    // GUri gives -1 when there is no port.
    if (int port = g_uri_get_port(uri); port >= 0)
        expectedPort = port;
    std::string path = g_uri_get_path(uri);
    auto query = optionalText(g_uri_get_query(uri));
    auto fragment = optionalText(g_uri_get_fragment(uri));
    // The getters return pointers into the GUri, so every part has been copied by now; the failure
    // message below uses the copies.
    g_uri_unref(uri);
    if (!url)
        return testing::AssertionFailure() << text << " was refused";
    if (url->absoluteString() != text || url->scheme() != scheme || url->host() != expectedHost || url->port() != expectedPort
        || url->path() != path || url->query() != query || url->fragment() != fragment)
        return testing::AssertionFailure() << text << " split as " << url->scheme() << " | " << url->host().value_or("-") << " | "
                                           << url->port().value_or(-1) << " | " << url->path() << " | " << url->query().value_or("-")
                                           << " | " << url->fragment().value_or("-") << "; GUri: " << scheme << " | "
                                           << expectedHost.value_or("-") << " | " << expectedPort.value_or(-1) << " | " << path
                                           << " | " << query.value_or("-") << " | " << fragment.value_or("-");
    return testing::AssertionSuccess();
}

}

// Plain web addresses are split without GUri; whatever road an address
// takes, its components are GUri's.
TEST(Url, everyAddressSplitsAsGUriSplitsIt)
{
    const char* const table[] {
        "https://a.example/x?y=1#z", "https://a.example", "https://a.example?x", "https://a.example/?", "https://a.example/#",
        "https://a.example/a/../b", "https://a.example/a/./b", "https://a.example/.", "https://a.example/..", "https://a.example/a/..",
        "https://a.example/.a", "https://a.example/..a/b.", "https://a.example/%7e%41", "https://a.example/%zz", "https://A.Example/",
        "https://a.example:443/", "https://a.example:8443/", "http://a.example:80/", "https://a..b/", "https://-a.b/", "https://a.b./",
        "https://a_b.c/", "https://a.example/a//b", "https://a.example/x?a/b?c", "https://a.example/x#a#b", "https://a.example/x#a?b",
        "https://a.example/x'(*)!$&+,;=:@~", "http://127.0.0.1:8080/", "https://user@a.example/", "https://a.example/|",
        "https://a.example/x?q=é", "https:///x", "https://", "http://a/", "HTTP://a.example/", "Https://a.example/",
        "https://a.example/\\", "https://a.example/\"", "https://a.example/x y", "https://[::1]/", "https://a.example:/",
        "ftp://a.example/", "https:a.example/", "https://a.example/?#", "https://a.example/?q#f?g", "https://ünï.example/",
    };
    for (const char* text : table)
        EXPECT_TRUE(splitsLikeGUri(text));

    // Random addresses over an alphabet rich in the characters that matter.
    const std::string alphabet = "ab.-_/?#:@%7eAZ09!$&'()*+,;=~ \"|\\[]";
    const char* const starts[] { "https://", "http://", "https://a.example", "http://a.example/", "https://a.b/c" };
    // A fixed seed gives the same addresses on every run, so a failing one comes back. The
    // unsigned product wraps by definition.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245 + 12345;
        // Takes the upper bits, because the low bits of such a generator repeat after short
        // cycles.
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 20000; ++round) {
        std::string text = starts[next() % std::size(starts)];
        // Adds 0 to 15 characters, so a bare start is tried as well.
        size_t length = next() % 16;
        for (size_t i = 0; i < length; ++i)
            text.push_back(alphabet[next() % alphabet.size()]);
        ASSERT_TRUE(splitsLikeGUri(text));
    }
}

TEST(Url, rejectsTextThatIsNotAnAbsoluteUrl)
{
    for (const char* bad : { "", "not a url", "example.com/path", "http://exa mple.com/" })
        EXPECT_FALSE(Url::parse(bad)) << bad;
}

TEST(Url, siteHostRemovesOnlyOneLeadingWww)
{
    EXPECT_EQ(siteHostOfHost("WWW.Example.COM"), "example.com");
    EXPECT_EQ(siteHostOfHost("www.www.example.com"), "www.example.com");
    EXPECT_EQ(siteHostOfHost("shop.www.example.com"), "shop.www.example.com");
    // The dot is part of what is removed, so a name that merely begins with "www" stays whole.
    EXPECT_EQ(siteHostOfHost("wwwexample.com"), "wwwexample.com");
}

TEST(Url, searchQueriesKeepWhatWasTyped)
{
    // Each UTF-8 byte is encoded by itself: "é" is C3 A9 and becomes "%C3%A9". A space becomes
    // "%20", not "+".
    EXPECT_EQ(percentEncodeQuery("café au lait"), "caf%C3%A9%20au%20lait");
    // Left bare, a plus would be read as a space by servers that decode form data.
    EXPECT_EQ(percentEncodeQuery("c++"), "c%2B%2B");
    EXPECT_EQ(percentEncodeQuery("rock & roll"), "rock%20%26%20roll");
    EXPECT_EQ(percentEncodeQuery("a-b._~"), "a-b._~");
    EXPECT_EQ(percentEncodeQuery("50%=x?#/"), "50%25%3Dx%3F%23%2F");
}

}
