// Inline Markdown to Pango markup: the spans it reads, the markers it
// leaves as written, and text from a model or a page that must show as
// characters rather than become markup.
#include "design/InlineMarkdown.h"

#include <gtest/gtest.h>
#include <pango/pango.h>

using namespace vantrel;

TEST(InlineMarkdown, spansEscapesAndUnclosedMarkers)
{
    // Several cases pin down which markers stay as written: a star with a space on both sides,
    // underscores inside a word, a pair that is not closed, a link without its closing bracket,
    // and block marks such as # and -. A backslash before a star is dropped and the star is kept.
    struct Case {
        const char* text;
        const char* markup;
    } cases[] = {
        { "Un **résumé** et *un* `mot`", "Un <b>résumé</b> et <i>un</i> <tt>mot</tt>" },
        { "<b>gras</b> & \"guillemets\" 'x'", "&lt;b&gt;gras&lt;/b&gt; &amp; &quot;guillemets&quot; &apos;x&apos;" },
        { "`<i>` reste du code", "<tt>&lt;i&gt;</tt> reste du code" },
        { "**gras *et italique* ici**", "<b>gras <i>et italique</i> ici</b>" },
        { "~~barré~~ et __fort__", "<s>barré</s> et <b>fort</b>" },
        { "[le site](https://lyon.test/a?b=1&c=2) ici", "<u>le site</u> ici" },
        { "2 * 3 * 4", "2 * 3 * 4" },
        { "**pas fermé", "**pas fermé" },
        { "snake_case_name", "snake_case_name" },
        { "\\*littéral\\*", "*littéral*" },
        { "# Titre\n- point\n\nfin  ", "# Titre\n- point\n\nfin  " },
        { "[lien sans fin](https://a", "[lien sans fin](https://a" },
    };
    for (const auto& c : cases) {
        std::string markup = inlineMarkdownToPango(c.text);
        EXPECT_EQ(markup, c.markup) << c.text;
        // A length of -1 reads up to the terminating zero, and the null results are thrown away:
        // only whether Pango accepts the markup counts.
        EXPECT_TRUE(pango_parse_markup(markup.c_str(), -1, 0, nullptr, nullptr, nullptr, nullptr)) << c.text;
    }
}

TEST(InlineMarkdown, hostileTextAlwaysGivesValidMarkup)
{
    const char* texts[] = {
        "**<span foreground='red'>**", "*&*", "`", "[](", "[a](b)c)", "***", "__<__>__", "~~~~", "\\", "&#0;", "]]]((((",
    };
    for (const char* text : texts) {
        std::string markup = inlineMarkdownToPango(text);
        EXPECT_TRUE(pango_parse_markup(markup.c_str(), -1, 0, nullptr, nullptr, nullptr, nullptr)) << text << " → " << markup;
    }
}

TEST(InlineMarkdown, everyMixOfMarkersGivesValidMarkup)
{
    // Every text of a small alphabet of markers, up to a few characters,
    // walked in a fixed pseudo-random order.
    const std::string alphabet = "*_`~[]()\\<>&a \n";
    // The fixed start value and the wrap-around of 32-bit unsigned arithmetic give the same 20000
    // texts on each run, so a failure can be repeated.
    uint32_t state = 12345;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        state = state * 1664525 + 1013904223;
        // Upper bits are used because the low bits of such a generator repeat after short cycles.
        // The shift leaves 0 to 255 and the remainder 0 to 13, so a text has 1 to 14 characters: a
        // shifted value of 30 gives 1 + 2 = 3.
        size_t length = 1 + (state >> 24) % 14;
        for (size_t index = 0; index < length; ++index) {
            state = state * 1664525 + 1013904223;
            text += alphabet[(state >> 16) % alphabet.size()];
        }
        std::string markup = inlineMarkdownToPango(text);
        // Stops at the first text that fails, so that one broken rule does not print thousands of
        // failures.
        ASSERT_TRUE(pango_parse_markup(markup.c_str(), -1, 0, nullptr, nullptr, nullptr, nullptr)) << text << " → " << markup;
    }
}

TEST(InlineMarkdown, onlyWebAddressesBecomeLinks)
{
    struct Case {
        const char* text;
        const char* markup;
    } cases[] = {
        { "**a**", "<b>a</b>" },
        { "# T\n- x", "# T\n- x" },
        { "<b> & </b>", "&lt;b&gt; &amp; &lt;/b&gt;" },
        { "[site](https://lyon.test/a?b=1&c=\"2\")", "<a href=\"https://lyon.test/a?b=1&amp;c=&quot;2&quot;\">site</a>" },
        { "[SITE](HTTP://lyon.test/)", "<a href=\"HTTP://lyon.test/\">SITE</a>" },
        { "[**gras**](http://a.test/)", "<a href=\"http://a.test/\"><b>gras</b></a>" },
        { "[x](javascript:alert(1))", "<u>x</u>)" },
        { "[x](javascript:void)", "<u>x</u>" },
        { "[x](file:///etc/passwd)", "<u>x</u>" },
        { "[x](https://)", "<u>x</u>" },
        { "[x](//evil.test/)", "<u>x</u>" },
    };
    for (const auto& c : cases) {
        // Here an address becomes a link when it has http or https, capitals allowed, and
        // something after the slashes; the others fall back to the underline. The address ends at
        // the first closing bracket, so javascript:alert(1) leaves its second one behind as text.
        std::string markup = inlineMarkdownToPango(c.text, MarkdownLinks::web);
        EXPECT_EQ(markup, c.markup) << c.text;
        // Links are the label's, not Pango's: the underlined form checks the rest.
        std::string underlined = inlineMarkdownToPango(c.text);
        EXPECT_TRUE(pango_parse_markup(underlined.c_str(), -1, 0, nullptr, nullptr, nullptr, nullptr)) << c.text;
    }
    // The underlined form stays the default.
    EXPECT_EQ(inlineMarkdownToPango("[site](https://lyon.test/)"), "<u>site</u>");
}
