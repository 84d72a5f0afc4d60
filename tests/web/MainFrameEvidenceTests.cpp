/*
 * Checks how MainFrameEvidence tells the main frame's navigations from those of subframes. The
 * program's own loads, link reports and form reports are noted beforehand, and
 * isMainFrameNavigation answers from these notes; without one the answer is no. A note that
 * matches is used up, so asking changes the state and the order of the calls matters.
 */
#include "web/MainFrameEvidence.h"

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

using Kind = MainFrameEvidence::NavigationKind;

TEST(MainFrameEvidence, aNavigationWithoutEvidenceIsASubframes)
{
    MainFrameEvidence evidence;
    EXPECT_FALSE(evidence.isMainFrameNavigation(Kind::other, "https://frame.example/?utm_source=x"));
    EXPECT_FALSE(evidence.isMainFrameNavigation(Kind::linkActivated, "https://a.example/"));
    EXPECT_FALSE(evidence.isMainFrameNavigation(Kind::formSubmitted, "https://a.example/"));
}

TEST(MainFrameEvidence, theProgramsOwnLoadsAreTheMainFramesOnce)
{
    MainFrameEvidence evidence;
    evidence.expectOwnNavigation("https://a.example/");
    // Asking about another address does not use up the expectation, so the next question still
    // finds it.
    EXPECT_FALSE(evidence.isMainFrameNavigation(Kind::other, "https://b.example/"));
    EXPECT_TRUE(evidence.isMainFrameNavigation(Kind::other, "https://a.example/"));
    EXPECT_FALSE(evidence.isMainFrameNavigation(Kind::other, "https://a.example/")) << "used up";
}

TEST(MainFrameEvidence, aLinkReportCountsOnlyForTheSameAddressAndSaysWhichFrame)
{
    MainFrameEvidence evidence;
    evidence.noteLinkActivation("https://a.example/next", true);
    EXPECT_FALSE(evidence.isMainFrameNavigation(Kind::linkActivated, "https://other.example/"));
    EXPECT_TRUE(evidence.isMainFrameNavigation(Kind::linkActivated, "https://a.example/next"));
    EXPECT_FALSE(evidence.isMainFrameNavigation(Kind::linkActivated, "https://a.example/next"));

    // The address and the kind match here, but the report names a subframe, and that decides the
    // answer.
    evidence.noteLinkActivation("https://a.example/inner", false);
    EXPECT_FALSE(evidence.isMainFrameNavigation(Kind::linkActivated, "https://a.example/inner"));
    evidence.noteLinkActivation("https://a.example/script", true);
    EXPECT_FALSE(evidence.isMainFrameNavigation(Kind::other, "https://a.example/script")) << "a script's navigation is no link";
}

TEST(MainFrameEvidence, aFormReportCountsForTheNextSubmission)
{
    MainFrameEvidence evidence;
    // A form report carries no address, so the next submission takes it wherever it goes: q=1 uses
    // it up and q=2 finds nothing.
    evidence.noteFormSubmission(true);
    EXPECT_TRUE(evidence.isMainFrameNavigation(Kind::formSubmitted, "https://a.example/search?q=1"));
    EXPECT_FALSE(evidence.isMainFrameNavigation(Kind::formSubmitted, "https://a.example/search?q=2"));
    evidence.noteFormSubmission(false);
    EXPECT_FALSE(evidence.isMainFrameNavigation(Kind::formSubmitted, "https://a.example/search?q=3"));
}

}
