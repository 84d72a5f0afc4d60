/*
 * Runs addresses through cleanTrackingParameters and compares the results with the expected text.
 * When there is nothing to remove the function must give no value instead of an unchanged copy, so
 * a caller can tell the two apart.
 */
#include "web/LinkCleaning.h"

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

struct CleaningCase {
    const char* address;
    const char* cleaned; // nullptr: nothing to remove.
};

TEST(LinkCleaning, removesTrackingItemsAndKeepsEverythingElseAsWritten)
{
    // Names match whatever their case and after percent-decoding, so utm%5Fmedium counts as
    // utm_medium. The si item goes on the YouTube and Spotify hosts but stays on news.example.
    // When the last item goes, the question mark goes with it, and text after # is not searched.
    const CleaningCase cases[] = {
        { "https://a.example/p?utm_source=x&id=7", "https://a.example/p?id=7" },
        { "https://a.example/p?utm_source=x", "https://a.example/p" },
        { "https://a.example/p?utm_source=x#part", "https://a.example/p#part" },
        { "https://a.example:8443/p?UTM_Source=x&FBCLID=y&Keep=Case&keep=2&keep=3", "https://a.example:8443/p?Keep=Case&keep=2&keep=3" },
        { "https://a.example/p?gclid=1&msclkid=2&_hsenc=3&mkt_tok=4&oly_anon_id=5&_openstat=6", "https://a.example/p" },
        { "https://a.example/p?utm%5Fmedium=mail&q=1", "https://a.example/p?q=1" },
        { "https://www.youtube.com/watch?v=abc&si=xyz", "https://www.youtube.com/watch?v=abc" },
        { "https://youtu.be/abc?si=xyz", "https://youtu.be/abc" },
        { "https://open.spotify.com/track/1?si=xyz", "https://open.spotify.com/track/1" },
        { "https://news.example/a?si=kept", nullptr },
        { "https://a.example/p?id=7&page=2", nullptr },
        { "https://a.example/p", nullptr },
        { "https://a.example/p?", nullptr },
        { "https://a.example/p#frag?utm_source=x", nullptr },
    };
    for (const auto& test : cases) {
        auto cleaned = cleanTrackingParameters(*Url::parse(test.address));
        if (!test.cleaned) {
            EXPECT_FALSE(cleaned) << test.address << " → " << (cleaned ? cleaned->absoluteString() : "");
            continue;
        }
        ASSERT_TRUE(cleaned) << test.address;
        EXPECT_EQ(cleaned->absoluteString(), test.cleaned) << test.address;
    }
}

}
