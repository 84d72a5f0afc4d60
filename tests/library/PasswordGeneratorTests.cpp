/*
 * Checks random output by sampling: one test holds each password against a fixed shape and looks
 * for repeats, the other compares the characters drawn with the whole pool.
 */
#include "library/PasswordGenerator.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace vantrel {
namespace {

const std::string pool = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";

TEST(PasswordGenerator, aPasswordIsThreeGroupsOfSixWithAnUpperCaseLetterAndADigit)
{
    // Three groups of six and two hyphens make 20 characters; the sure upper-case letter closes
    // the first group and the sure digit opens the third.
    const std::regex form("[" + pool + "]{5}[A-HJ-NP-Z]-[" + pool + "]{6}-[2-9][" + pool + "]{5}");
    std::set<std::string> seen;
    for (int round = 0; round < 200; ++round) {
        std::string password = generatePassword();
        ASSERT_EQ(password.size(), 20u);
        EXPECT_TRUE(std::regex_match(password, form)) << password;
        seen.insert(password);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(PasswordGenerator, everyCharacterOfThePoolIsDrawnAndNoOther)
{
    std::set<char> drawn;
    // 2000 passwords give 36000 characters for a pool of 57, so one left out by mere chance is
    // very unlikely.
    for (int round = 0; round < 2000; ++round) {
        for (char c : generatePassword()) {
            if (c != '-')
                drawn.insert(c);
        }
    }
    EXPECT_EQ(drawn, std::set<char>(pool.begin(), pool.end()));
}

}
}
