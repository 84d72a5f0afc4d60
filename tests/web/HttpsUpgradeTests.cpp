/*
 * Checks the decisions behind the https upgrade on their own, without a browser. httpsUpgradeOf
 * picks the addresses to rewrite, classifyLoadFailure sorts an error by its domain and code, and
 * shouldFallBackToHttp uses that kind, together with two addresses, to decide whether http may be
 * tried. Hosts in the exception set are left on http.
 */
#include "web/HttpsUpgrade.h"

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

TEST(HttpsUpgrade, onlyPlainHttpOnHostsThatAreNotLocalIsUpgraded)
{
    struct Case {
        const char* address;
        const char* upgraded; // nullptr: never upgraded.
    };
    const Case cases[] = {
        { "http://a.example/p?q=1#f", "https://a.example/p?q=1#f" },
        { "http://a.example:8080/", "https://a.example:8080/" },
        { "http://user@a.example/", "https://user@a.example/" },
        { "http://10.0.0.4/", "https://10.0.0.4/" },
        { "http://[::1]:8000/", "https://[::1]:8000/" },
        { "http://localhost/", nullptr },
        { "http://localhost:3000/", nullptr },
        { "http://127.0.0.1/", nullptr },
        { "http://192.168.1.20/", nullptr },
        { "http://printer.local/", nullptr },
        { "http://failed.example/", nullptr },
        { "https://a.example/", nullptr },
        { "ftp://a.example/", nullptr },
    };
    // Nothing else about failed.example keeps it from being upgraded the way a.example is, so its
    // null row rests on this set.
    std::set<std::string> exceptions { "failed.example" };
    for (const auto& test : cases) {
        auto upgraded = httpsUpgradeOf(*Url::parse(test.address), exceptions);
        if (!test.upgraded) {
            EXPECT_FALSE(upgraded) << test.address;
            continue;
        }
        ASSERT_TRUE(upgraded) << test.address;
        EXPECT_EQ(upgraded->absoluteString(), test.upgraded);
    }
}

TEST(HttpsUpgrade, failuresAreToldApartByTheirDomainAndCode)
{
    struct Case {
        const char* domain;
        int code;
        LoadFailureKind kind;
    };
    // The domain alone does not settle the kind: code 302 of WebKitNetworkError is a cancellation,
    // while 300 and 399 of the same domain count as network failures.
    const Case cases[] = {
        { "WebKitNetworkError", 302, LoadFailureKind::cancelled },
        { "WebKitNetworkError", 399, LoadFailureKind::network },
        { "WebKitNetworkError", 300, LoadFailureKind::network },
        { "WebKitPolicyError", 102, LoadFailureKind::policy },
        { "WebKitPolicyError", 101, LoadFailureKind::policy },
        { "g-io-error-quark", 39, LoadFailureKind::network },
        { "g-io-error-quark", 44, LoadFailureKind::network },
        // What a secure attempt on a plain HTTP server fails with.
        { "g-io-error-quark", 19, LoadFailureKind::network },
        { "g-tls-error-quark", 1, LoadFailureKind::tls },
        { "g-resolver-error-quark", 0, LoadFailureKind::network },
        { "WebKitDownloadError", 400, LoadFailureKind::other },
    };
    for (const auto& test : cases)
        EXPECT_EQ(classifyLoadFailure(test.domain, test.code), test.kind) << test.domain << " " << test.code;
}

TEST(HttpsUpgrade, onlyANetworkOrTlsFailureOfTheUpgradedAddressFallsBack)
{
    const std::string upgraded = "https://a.example/";
    EXPECT_TRUE(shouldFallBackToHttp(upgraded, upgraded, LoadFailureKind::network));
    EXPECT_TRUE(shouldFallBackToHttp(upgraded, upgraded, LoadFailureKind::tls));
    EXPECT_FALSE(shouldFallBackToHttp(upgraded, upgraded, LoadFailureKind::cancelled));
    EXPECT_FALSE(shouldFallBackToHttp(upgraded, upgraded, LoadFailureKind::policy));
    EXPECT_FALSE(shouldFallBackToHttp(upgraded, upgraded, LoadFailureKind::other));
    // The kind would allow a fallback in these last two calls, yet the answer is no because the
    // two addresses differ.
    EXPECT_FALSE(shouldFallBackToHttp("https://elsewhere.example/", upgraded, LoadFailureKind::network));
    EXPECT_FALSE(shouldFallBackToHttp(upgraded, "", LoadFailureKind::network));
}

}
