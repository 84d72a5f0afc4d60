/*
 * Checks that zooms are saved per host in the defaults, that values close to 1 are dropped, and
 * how a host becomes its key.
 */
#include "TestSupport.h"

#include "browser/SiteZoom.h"

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

class SiteZoomTest : public ::testing::Test {
protected:
    test::TemporaryFolder folder;
    Defaults defaults { folder.file("preferences.json") };
};

TEST_F(SiteZoomTest, aZoomNearOneForgetsTheHostAndOthersAreKept)
{
    saveSiteZoom(std::string("a.example"), 1.02, defaults);
    EXPECT_EQ(readSiteZoom(std::string("a.example"), defaults), 1.02);
    // 1.02 is far enough from 1 to be kept, 1.005 is not. The dictionary itself stays after its
    // last host goes.
    saveSiteZoom(std::string("a.example"), 1.005, defaults);
    EXPECT_FALSE(readSiteZoom(std::string("a.example"), defaults));
    EXPECT_TRUE(defaults.has("siteZoom"));
    saveSiteZoom(std::nullopt, 2.0, defaults);
    EXPECT_FALSE(readSiteZoom(std::nullopt, defaults));
}

TEST_F(SiteZoomTest, aDictionaryWithAnythingButNumbersCountsAsEmpty)
{
    // One text value voids the whole dictionary, so even 1.5 is lost and the next save starts
    // afresh.
    defaults.setObject("siteZoom", { { "a.example", 1.5 }, { "b.example", "grand" } });
    EXPECT_FALSE(readSiteZoom(std::string("a.example"), defaults));
    saveSiteZoom(std::string("c.example"), 0.9, defaults);
    EXPECT_EQ(defaults.object("siteZoom"), nlohmann::json({ { "c.example", 0.9 } }));
}

TEST(SiteZoom, theKeyOfAHostIsItsSiteHost)
{
    EXPECT_EQ(siteZoomKey("www.a.example"), "a.example");
    EXPECT_EQ(siteZoomKey("shop.www.a.example"), "shop.www.a.example");
    EXPECT_EQ(siteZoomKey("WWW.A.example"), "a.example");
    EXPECT_EQ(siteZoomKey("a.example"), "a.example");
}

}
