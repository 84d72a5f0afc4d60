/*
 * Checks that lowercasedForSearch agrees with GLib's lowercasing for every valid character in
 * three positions, and pins its result for chosen texts, malformed UTF-8 included.
 */
#include "platform/TextSearch.h"

#include <gtest/gtest.h>

#include <glib.h>

namespace vantrel {

namespace {

std::string glibLowercased(const std::string& text)
{
    char* lowered = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    // Copies up to the first NUL, so the text given must hold none; the loop over characters
    // starts at 1.
    std::string result(lowered);
    g_free(lowered);
    return result;
}

std::string encoded(gunichar character)
{
    // Six bytes is the most g_unichar_to_utf8 writes. It adds no terminator, so its returned
    // length sets the string's size.
    char buffer[6];
    return std::string(buffer, static_cast<size_t>(g_unichar_to_utf8(character, buffer)));
}

}

// The search keys are folded character by character without GLib's whole
// string pass; for every character, alone and between letters, the result
// must be GLib's.
TEST(TextSearch, everyCharacterFoldsAsGLibFoldsIt)
{
    for (gunichar character = 1; character <= 0x10FFFF; ++character) {
        // Surrogates have no valid UTF-8 form.
        if (character >= 0xD800 && character <= 0xDFFF)
            continue;
        std::string alone = encoded(character);
        // Neighbours can change a fold: in the Greek row below the last Σ becomes ς, the others σ.
        std::string between = "Aé" + alone + "Zü";
        std::string before = alone + "x";
        ASSERT_EQ(lowercasedForSearch(alone), glibLowercased(alone)) << std::hex << character;
        ASSERT_EQ(lowercasedForSearch(between), glibLowercased(between)) << std::hex << character;
        ASSERT_EQ(lowercasedForSearch(before), glibLowercased(before)) << std::hex << character;
    }
}

TEST(TextSearch, foldsTextOfEveryKind)
{
    struct Case {
        std::string text;
        std::string folded;
    };
    const Case cases[] {
        { "", "" },
        { "HTTPS://WWW.Example.COM/Path?Q=A", "https://www.example.com/path?q=a" },
        { "MÉTÉO Éditions Noël ZÜRICH", "météo éditions noël zürich" },
        { "ΟΔΥΣΣΕΥΣ", "οδυσσευς" },
        { "İSTANBUL", "i\u0307stanbul" },
        { "日本語 ÆØÅ", "日本語 æøå" },
        // Not UTF-8: folded as ASCII, the other bytes kept.
        { "Caf\xC3 X", "caf\xC3 x" },
        { std::string("A\0É", 4), std::string("a\0\xC3\x89", 4) },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(lowercasedForSearch(testCase.text), testCase.folded) << testCase.text;
}

}
