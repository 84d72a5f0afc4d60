// Counted French nouns agree with their number: singular for 0 and 1, plural
// from 2 on, and the same rule wherever a count is shown.
#include "platform/CountedText.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(CountedText, frenchTakesTheSingularForZeroAndOne)
{
    struct Case {
        int64_t count;
        const char* expected;
    };
    for (const auto& item : {
             Case { 0, "0 identifiant importé" },
             Case { 1, "1 identifiant importé" },
             Case { 2, "2 identifiants importés" },
             Case { 12000, "12000 identifiants importés" },
             Case { -1, "-1 identifiant importé" },
             Case { -2, "-2 identifiants importés" },
         })
        EXPECT_EQ(countedL(item.count, "%d identifiant importé", "%d identifiants importés"), item.expected) << item.count;
}

TEST(CountedText, theNumberGoesWhereTheTextSays)
{
    EXPECT_EQ(countedL(1, "il y a %d minute", "il y a %d minutes"), "il y a 1 minute");
    EXPECT_EQ(countedL(3, "il y a %d minute", "il y a %d minutes"), "il y a 3 minutes");
    EXPECT_EQ(countedL(1, "%d signet", "%d signets") + " · " + countedL(1, "%d page", "%d pages"), "1 signet · 1 page");
    // A text without a place for the number is shown as it is.
    EXPECT_EQ(countedL(5, "aucun", "plusieurs"), "plusieurs");
}

}
}
