// The pure pieces: step parsing, the tool-to-agent map, script literals,
// public addresses, the risk test, routing and argument reading.
#include "AgentTestSupport.h"

#include "agents/AgentPrompts.h"
#include "agents/ParsedStep.h"
#include "agents/TextCut.h"
#include "agents/ToolArguments.h"
#include "agents/ToolSupport.h"
#include "platform/TextSearch.h"

using namespace vantrel;
using nlohmann::json;

namespace {

// "tool|args|thought" or "none".
std::string described(const std::optional<ParsedStep>& step)
{
    if (!step)
        return "none";
    return step->tool + "|" + step->args.dump() + "|" + step->thought.value_or("<none>");
}

}

// The rows fix three rules. The tool must be a string, and its spaces and case are kept (" Search
// "). Args that are not an object become {} instead of failing the step. A thought that is not a
// string is dropped. A brace only counts outside strings and think blocks, so "a } b { c" does not
// end the object early. Invalid JSON, such as a lone surrogate escape, gives no step at all.
TEST(StepFormat, parseStepFindsTheFirstWholeObjectOutsideStringsAndThinkBlocks)
{
    struct Case {
        const char* reply;
        const char* expected;
    } cases[] = {
        { "Je vais chercher.\n{\"thought\": \"Je cherche\", \"tool\": \"search\", \"args\": {\"query\": \"météo\"}}\nVoilà.",
            "search|{\"query\":\"météo\"}|Je cherche" },
        { "{\"tool\":\"answer\",\"args\":{\"text\":\"a } b { c\"}}", "answer|{\"text\":\"a } b { c\"}|<none>" },
        { "{\"tool\":\"answer\",\"args\":{\"text\":\"il dit \\\"}\\\" puis\"}} fin", "answer|{\"text\":\"il dit \\\"}\\\" puis\"}|<none>" },
        { "<think>{\"tool\":\"search\"} je pense {{</think>{\"tool\":\"page\"}", "page|{}|<none>" },
        { "```json\n{\"tool\":\"tabs\",\"args\":{}}\n```", "tabs|{}|<none>" },
        { "[{\"tool\":\"tabs\"}]", "tabs|{}|<none>" },
        { "{\"tool\":\"type\",\"args\":[1,2],\"thought\":3}", "type|{}|<none>" },
        { "{\"tool\":\"page\",\"args\":\"x\"}", "page|{}|<none>" },
        { "{\"tool\":\"page\",\"args\":null}", "page|{}|<none>" },
        { "{\"tool\":\" Search \"}", " Search |{}|<none>" },
        { "{\"tool\":\"a\"} {\"tool\":\"b\"}", "a|{}|<none>" },
        // No step.
        { "Bonjour, la réponse est 42.", "none" },
        { "{\"tool\": 3}", "none" },
        { "{}", "none" },
        { "[1, 2, 3]", "none" },
        { "{\"tool\": \"page\", \"args\": {}", "none" },
        { "{\"tool\": 'page'}", "none" },
        { "{\"thought\":\"x\"}", "none" },
        { "", "none" },
        { "</think>", "none" },
        { "{\"tool\":\"page\",\"args\":{\"x\":\"\\ud800\"}}", "none" },
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the reply is
    // printed to show which row it was.
    for (const auto& c : cases)
        EXPECT_EQ(described(parseStep(c.reply)), c.expected) << c.reply;
}

TEST(StepFormat, theLenientParserRepairsFencesTrailingCommasAndSingleQuotesOnly)
{
    // Fences alone do not need the lenient parser, since parseStep already reads through them. The
    // single quotes and the two ",}" pairs are what it repairs here, and the next line shows the
    // strict parser refusing the same text.
    EXPECT_EQ(described(parseStepLenient("```json\n{'tool': 'answer', 'args': {'text': 'ok',},}\n```")), "answer|{\"text\":\"ok\"}|<none>");
    EXPECT_EQ(described(parseStep("```json\n{'tool': 'answer', 'args': {'text': 'ok',},}\n```")), "none");
    // Swapping quotes blindly would turn "l'ami" into broken JSON. The trailing ",}" is still
    // repaired in this reply, so the two repairs are independent of each other.
    EXPECT_EQ(described(parseStepLenient("{\"tool\": \"answer\", \"args\": {\"text\": \"l'ami\"},}")), "answer|{\"text\":\"l'ami\"}|<none>")
        << "a reply with double quotes keeps its single quotes";
    // The space between the comma and the brace is enough to defeat the repair, while ",]" in the
    // next case is one of the repaired pairs.
    EXPECT_EQ(described(parseStepLenient("{\"tool\": \"page\", }")), "none") << "only the exact pairs are repaired";
    EXPECT_EQ(described(parseStepLenient("{\"tool\": \"tabs\", \"args\": {\"a\": [1,2,]}}")), "tabs|{\"a\":[1,2]}|<none>");
}

TEST(StepFormat, agentForToolMapsEveryToolAndLeavesOtherNamesToIvra)
{
    for (const char* tool : { "search", "read", "history" })
        EXPECT_EQ(agentForTool(tool), AgentKind::varuz) << tool;
    for (const char* tool : { "click", "type", "press", "scroll", "navigate", "back", "forward", "switch_tab", "close_tab", "new_tab", "open", "split", "find" })
        EXPECT_EQ(agentForTool(tool), AgentKind::brume) << tool;
    // Real tools and unknown names share this result, so it cannot tell a known tool from a
    // misspelt one. The comparison is exact: "search" maps to varuz, but "Search" lands here.
    for (const char* tool : { "page", "elements", "tabs", "keep", "wait", "answer", "Search", "", "serch" })
        EXPECT_EQ(agentForTool(tool), AgentKind::zidore) << tool;
    EXPECT_EQ(rawValue(AgentKind::varuz), "varuz");
    EXPECT_EQ(agentKindFromRawValue("brume"), AgentKind::brume);
    // An unknown raw value gives no kind instead of falling back to a default one, unlike
    // agentForTool with an unknown tool name.
    EXPECT_EQ(agentKindFromRawValue("glace"), std::nullopt);
}

// The literal brings its own double quotes, so a caller must not add any. Inside it, double
// quotes, backslashes and newlines are escaped, while an apostrophe can stay as it is. Bytes that
// are not UTF-8 yield the empty literal.
TEST(StepFormat, aScriptLiteralCarriesAnyTextIntoAScriptUnchanged)
{
    struct Case {
        std::string text;
        std::string literal;
    } cases[] = {
        { "Envoyer", "\"Envoyer\"" },
        { "l'été \"chaud\"", "\"l'été \\\"chaud\\\"\"" },
        { "a\\b\nc</script>", "\"a\\\\b\\nc</script>\"" },
        { "');alert(1);//", "\"');alert(1);//\"" },
        { "", "\"\"" },
        { std::string("\xff\xfe"), "\"\"" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jsStringLiteral(c.text), c.literal) << c.text;
        // Rows expecting the empty literal skip the round trip, because the invalid bytes were
        // replaced by an empty text and cannot come back. For the others, parsing the literal as
        // JSON must return the exact input.
        if (c.literal != "\"\"") {
            EXPECT_EQ(json::parse(jsStringLiteral(c.text)).get<std::string>(), c.text);
        }
    }
}

TEST(StepFormat, onlyHttpAndHttpsAddressesOutsideTheLocalNetworkArePublic)
{
    struct Case {
        const char* address;
        bool isPublic;
    } cases[] = {
        { "https://example.org/page", true },
        { "HTTPS://example.org/", true },
        { "http://fr.wikipedia.org/wiki/Lyon", true },
        { "http://127.0.0.1:8080/", false },
        { "http://localhost:11434/api/tags", false },
        { "http://[::1]/", false },
        { "http://192.168.1.10/admin", false },
        { "http://10.0.0.1/", false },
        { "http://printer.local/", false },
        { "http://2130706433/", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "ftp://example.org/", false },
        { "data:text/html,<b>x</b>", false },
        { "about:blank", false },
    };
    for (const auto& c : cases) {
        auto url = Url::parse(c.address);
        // Each address must parse first, even about:blank and the javascript one, so that a false
        // below comes from isPublicWebURL and not from the parser. ASSERT also protects the
        // dereference that follows.
        ASSERT_TRUE(url) << c.address;
        EXPECT_EQ(isPublicWebURL(*url), c.isPublic) << c.address;
    }
    // The filter drops the local address and keeps the order of the rest: three go in, two come
    // out, and b.org moves from index 2 to index 1. The size is asserted first because the next
    // check indexes the list.
    auto urls = publicWebURLs({ *Url::parse("https://a.org/"), *Url::parse("http://127.0.0.1/"), *Url::parse("https://b.org/") });
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[1].absoluteString(), "https://b.org/");
}

// A submission is risky whatever the label says: "Rechercher" changes from false to true with the
// flag, and even an empty label counts. Without a submission the label decides alone, and capitals
// make no difference.
TEST(StepFormat, riskyActionsAreSubmissionsOrLabelsThatSpeakOfConsequences)
{
    struct Case {
        const char* label;
        bool submit;
        bool risky;
    } cases[] = {
        { "Passer la commande", false, false },
        { "Rechercher", false, false },
        { "Rechercher", true, true },
        { "Commander maintenant", false, true },
        { "Postal code", false, true },
        { "Postuler", false, true },
        { "S’abonner", false, true },
        { "SUPPRIMER LE COMPTE", false, true },
        { "Effacer", false, true },
        { "Place Order", false, true },
        { "Sign up", false, true },
        { "", false, false },
        { "", true, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(isRisky(c.label, c.submit), c.risky) << c.label << " " << c.submit;
}

// Action words win over everything else: they lead to the agents with web search off, and also
// when the question mentions the open page. A page question needs an open page, or it becomes
// chat. A web question needs web search, so the weather goes to the agents with it and to chat
// without it.
TEST(StepFormat, questionsAreRoutedByActionPageAndWebWords)
{
    struct Case {
        const char* question;
        bool pageOpen;
        bool webSearch;
        QuestionRoute route;
    } cases[] = {
        { "Clique sur le bouton Envoyer", false, true, QuestionRoute::agents },
        { "Résume cette page", true, true, QuestionRoute::page },
        { "Résume cette page", false, true, QuestionRoute::chat },
        { "Résume cette page", false, false, QuestionRoute::chat },
        { "Quelle est la météo demain ?", false, true, QuestionRoute::agents },
        { "Quelle est la météo demain ?", false, false, QuestionRoute::chat },
        { "Écris dans le champ mon nom", false, false, QuestionRoute::agents },
        { "ouvre un onglet", false, true, QuestionRoute::agents },
        { "Combien font 2 + 2 ?", true, true, QuestionRoute::chat },
        { "Les meilleurs films de 2024", true, true, QuestionRoute::agents },
        { "Explique cette page et ouvre les liens", true, true, QuestionRoute::agents },
        { "Show me the table of contents", false, true, QuestionRoute::agents },
        { "TL;DR please", true, true, QuestionRoute::page },
        { "Réserve une table", false, false, QuestionRoute::agents },
        { "Bonjour !", true, true, QuestionRoute::chat },
    };
    // The two flags are adjacent bools, so swapping them would still compile. The order here must
    // stay page first, then web search.
    for (const auto& c : cases)
        EXPECT_EQ(routeQuestion(c.question, c.pageOpen, c.webSearch), c.route) << c.question << " page " << c.pageOpen << " web " << c.webSearch;
}

TEST(StepFormat, matchingFoldsCaseAndAccents)
{
    // Folding can shorten the text: "Météo" takes 7 bytes in UTF-8 and "meteo" takes 5. An offset
    // found in the folded text is therefore not an offset in the original.
    EXPECT_EQ(foldedForMatching("Écris ÇA, Noël à l'Hôtel"), "ecris ca, noel a l'hotel");
    EXPECT_EQ(foldedForMatching("Météo"), "meteo");
    EXPECT_EQ(foldedForMatching("plain ASCII"), "plain ascii");
    EXPECT_EQ(foldedForMatching(std::string("caf\xff")), std::string("caf\xff")) << "text that is not UTF-8 stays byte for byte";
}

TEST(StepFormat, argumentsCountOnlyWithTheirKindAndIndexAndSecondsGetASecondChance)
{
    using namespace ToolArguments;
    // Each key holds one kind or edge case, and the readers below share them. Note that "huge" is
    // a JSON number while "big" is a string of digits, so they reach the integer reader by
    // different ways.
    auto args = json::parse(R"({"s":"x","n":3,"f":1.5,"one":1.0,"neg":-2,"t":"1","bad":"1.5","sign":"+4","b":true,"list":["a","b"],"mixed":["a",1],
        "secs":"2.5","huge":1e300,"nan":"nan","big":"99999999999999999999"})");
    EXPECT_EQ(text(args, "s"), "x");
    EXPECT_EQ(text(args, "n"), std::nullopt);
    EXPECT_EQ(text(args, "missing"), std::nullopt);
    EXPECT_EQ(textList(args, "list"), (std::vector<std::string> { "a", "b" }));
    // One element of the wrong kind refuses the whole list; the valid "a" is not returned alone.
    EXPECT_EQ(textList(args, "mixed"), std::nullopt);
    EXPECT_EQ(textList(args, "s"), std::nullopt);
    struct IndexCase {
        const char* key;
        std::optional<long long> value;
    } indexes[] = { { "n", 3 }, { "one", 1 }, { "neg", -2 }, { "t", 1 }, { "sign", 4 }, { "f", std::nullopt }, { "bad", std::nullopt }, { "b", std::nullopt },
        { "list", std::nullopt }, { "missing", std::nullopt }, { "big", std::nullopt }, { "huge", std::nullopt } };
    // A whole number counts even when written as 1.0 or as the string "1" or "+4". A fraction is
    // refused, not rounded, and a bool is not read as 0 or 1. Values beyond long long give
    // nothing, for the string "big" as for the number "huge".
    for (const auto& c : indexes)
        EXPECT_EQ(integer(args, c.key), c.value) << c.key;
    EXPECT_EQ(number(args, "f"), 1.5);
    EXPECT_EQ(number(args, "secs"), 2.5);
    EXPECT_EQ(number(args, "s"), std::nullopt);
    // Many number parsers accept the word "nan", so it needs its own refusal; a NaN would make
    // later comparisons false.
    EXPECT_EQ(number(args, "nan"), std::nullopt);
    EXPECT_EQ(number(args, "b"), std::nullopt);
    // Whole values keep one decimal, so 2 is written "2.0", while 3.25 is written without padding.
    EXPECT_EQ(decimalText(2), "2.0");
    EXPECT_EQ(decimalText(0.5), "0.5");
    EXPECT_EQ(decimalText(3.25), "3.25");
    EXPECT_EQ(decimalText(5), "5.0");
}

TEST(StepFormat, textsAreCutByCharactersNeverInsideOne)
{
    EXPECT_EQ(characterCount("abc"), 3u);
    EXPECT_EQ(characterCount("é"), 1u);
    // Six bytes, four code points, three characters: e with its combining accent, t, and the
    // precomposed é. Counting bytes or code points would give another result.
    EXPECT_EQ(characterCount("e\xcc\x81t\xc3\xa9"), 3u) << "a letter and its combining accent are one character";
    EXPECT_EQ(prefixCharacters("e\xcc\x81t", 1), "e\xcc\x81");
    EXPECT_EQ(characterCount("\r\n"), 1u);
    EXPECT_EQ(prefixCharacters("été comme hiver", 3), "été");
    EXPECT_EQ(prefixCharacters("👨‍👩‍👧 famille", 1), "👨‍👩‍👧");
    EXPECT_EQ(suffixCharacters("abcdé", 2), "dé");
    EXPECT_EQ(truncatedWithEllipsis(std::string(1200, 'a'), 1200), std::string(1200, 'a'));
    // The ellipsis comes on top of the limit: 1201 letters become 1200 letters plus "…", which is
    // again 1201 characters. A text of exactly 1200 is left alone.
    EXPECT_EQ(truncatedWithEllipsis(std::string(1201, 'a'), 1200), std::string(1200, 'a') + "…");
}

namespace {

// The pieces' texts, joined by "|".
std::string piecesText(std::string_view text, size_t bound)
{
    std::string joined;
    for (const auto& piece : boundedPieces(text, bound)) {
        if (!joined.empty())
            joined += '|';
        // A piece holds byte offsets into the text, with end one past its last byte, even though
        // the bound counts characters.
        joined += text.substr(piece.begin, piece.end - piece.begin);
    }
    return joined;
}

}

TEST(StepFormat, aLongTextIsCutIntoBoundedPiecesAtLinesSentencesSpacesThenCharacters)
{
    // In "ab\ncd\nef" with bound 6, the first two lines take 5 characters and the third would
    // exceed 6, so the pieces are bytes 0 to 5 and 6 to 8, without the break at 5. In "Oui. Non
    // merci bien" with bound 12, the sentence ends before the half, so the last space is used. A
    // space carrying an accent is no longer a place to cut. The accented literals are split
    // because a hex escape would otherwise swallow the following "e".
    struct Case {
        const char* text;
        size_t bound;
        const char* pieces;
    } cases[] = {
        { "", 4, "" },
        { "abcd", 4, "abcd" },
        { "ab\ncd", 5, "ab\ncd" },
        // Whole lines where they fit; the break between two pieces is in
        // neither.
        { "ab\ncd\nef", 6, "ab\ncd|ef" },
        { "ab\r\ncd\r\nef", 7, "ab\r\ncd|ef" },
        // An empty line between paragraphs stays in the piece before.
        { "ab\n\ncdefgh", 5, "ab\n|cdefg|h" },
        { "\nabcdefg", 4, "\nabc|defg" },
        // A line longer than the bound: after a sentence in the second half,
        // else after the last space, else between characters.
        { "Oui. Non merci bien", 12, "Oui. Non |merci bien" },
        { "Il fait beau. Oui merci bien", 20, "Il fait beau. |Oui merci bien" },
        { "un deux trois", 9, "un deux |trois" },
        { "abcdefghij", 4, "abcd|efgh|ij" },
        { " abcdef", 3, " ab|cde|f" },
        // Characters, not bytes: an accent stays on its letter.
        { "ééééé", 2, "éé|éé|é" },
        { "e\xcc\x81" "e\xcc\x81" "e\xcc\x81", 2, "e\xcc\x81" "e\xcc\x81|e\xcc\x81" },
        { "a \xcc\x81" "bcd", 3, "a \xcc\x81" "b|cd" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(piecesText(c.text, c.bound), c.pieces) << c.text;

    // A reply at its kept length, made of words thousands of letters long:
    // every piece within the bound, the text whole, and the pieces already
    // followed by another unchanged as the reply grows.
    std::string reply;
    // Words run from 2500 to 3399 letters, so each is longer than the bound and must be cut
    // inside. Every fifth word ends with a newline and the others with a space, which exercises
    // both kinds of boundary.
    for (int word = 0; reply.size() < 60'000; ++word)
        reply += std::string(2500 + word * 37 % 900, static_cast<char>('a' + word % 26)) + (word % 5 == 4 ? "\n" : " ");
    auto pieces = boundedPieces(reply, 800);
    std::string joined;
    for (size_t index = 0; index < pieces.size(); ++index) {
        // Comparing bytes with a bound in characters works only because this reply is plain ASCII.
        EXPECT_LE(pieces[index].end - pieces[index].begin, 800u);
        // At this point joined holds everything before the piece, gaps included, so its size must
        // equal the piece's start. This catches overlaps and pieces out of order.
        EXPECT_EQ(pieces[index].begin, joined.size());
        joined += reply.substr(pieces[index].begin, pieces[index].end - pieces[index].begin);
        // A line break between two pieces belongs to neither, so the gap is copied back from the
        // reply before the whole is compared.
        if (index + 1 < pieces.size())
            joined += reply.substr(pieces[index].end, pieces[index + 1].begin - pieces[index].end);
    }
    EXPECT_EQ(joined, reply);
    auto shorter = boundedPieces(std::string_view(reply).substr(0, 30'000), 800);
    ASSERT_LT(shorter.size(), pieces.size());
    // The last piece of the shorter text is left out, since it may end only because the text stops
    // there and would grow with the reply.
    for (size_t index = 0; index + 1 < shorter.size(); ++index)
        EXPECT_EQ(shorter[index], pieces[index]) << index;
}

TEST(StepFormat, historyAndBookmarkLinesNameTitleAndFullAddress)
{
    // The random id and the current time do not appear in the line, so the expected text stays
    // fixed. The query string does appear.
    HistoryEntry entry { Uuid::random(), *Url::parse("https://lyon.fr/visite?jour=1"), "Visiter Lyon", now() };
    Bookmark bookmark { Uuid::random(), "Musées", *Url::parse("https://musees.lyon.fr/"), "Vantrel", "Vantrel" };
    EXPECT_EQ(historyLines({ entry }), std::vector<std::string> { "- Visiter Lyon — https://lyon.fr/visite?jour=1" });
    EXPECT_EQ(bookmarkLines({ bookmark }), std::vector<std::string> { "- [signet] Musées — https://musees.lyon.fr/" });
    auto sources = sourcesFromURLs({ *Url::parse("https://a.org/x") });
    ASSERT_EQ(sources.size(), 1u);
    // The title of a source made from an address alone is its host, without scheme or path.
    EXPECT_EQ(sources[0].title, "a.org");
}

TEST(StepFormat, theCursorPointOfAPagePositionFollowsThePageZoom)
{
    EXPECT_EQ(agentCursorPoint(100, 40, 1.0), (AgentCursor::Point { 100, 40 }));
    EXPECT_EQ(agentCursorPoint(100, 40, 1.5), (AgentCursor::Point { 150, 60 }));
    // Multiplying by a zoom of 0 would send every position to the corner (0, 0), so 0 is treated
    // as 1.0.
    EXPECT_EQ(agentCursorPoint(100, 40, 0), (AgentCursor::Point { 100, 40 })) << "no zoom reads as 100 %";
}
