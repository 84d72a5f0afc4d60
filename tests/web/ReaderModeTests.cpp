// The reader mode on real pages served on 127.0.0.1: which pages have an
// article, what the overlay shows, and the toasts when there is none.
#include "WebTestSupport.h"

#include "browser/BrowserTab.h"
#include "platform/FileSystem.h"
#include "web/ReaderMode.h"

#include <gtest/gtest.h>

namespace vantrel::test {
namespace {

// Joins `count` copies with single spaces, so words(3) gives "mot mot mot" and words(0) an empty
// string. The reading time test relies on the count being exact.
std::string words(int count, const std::string& word = "mot")
{
    std::string text;
    for (int index = 0; index < count; ++index)
        text += (index ? " " : "") + word;
    return text;
}

std::string paragraph(const std::string& text)
{
    return "<p>" + text + "</p>";
}

// A long sentence (over 60 characters) ending with a full stop.
std::string sentence(int index)
{
    return "Voici la phrase numéro " + std::to_string(index) + " de cet article, assez longue pour compter.";
}

// Holds the server and the shortcut label that the tests below share. The tests drive the reader
// mode through its script, except the one about toasts, which calls the whole command.
class ReaderModeTest : public WebTest {
protected:
    ReaderModeTest()
    {
        // The label is static and so outlives a test: it is set here for a known exit text and
        // emptied in the destructor, so that no other test inherits it.
        ReaderMode::shortcutLabel = [] { return std::optional<std::string>("Ctrl+Maj+R"); };
    }
    ~ReaderModeTest() override { ReaderMode::shortcutLabel = {}; }

    // Serves `html` under a fixed title and returns a selected tab that has loaded it. A failed
    // load is reported but does not stop the test, since an EXPECT is used in a function that
    // returns a value.
    std::shared_ptr<BrowserTab> page(const std::string& path, const std::string& html)
    {
        server.page(path, "<!doctype html><meta charset='utf-8'><title>Titre de la page</title>" + html);
        auto tab = openTab();
        store().select(tab);
        EXPECT_TRUE(loadAndWait(tab, server.url(path)));
        return tab;
    }

    // Runs the reader script once and returns its answer: "on" when it opened the overlay, "off"
    // when it removed one, "empty" when it found no article.
    std::optional<std::string> toggle(const std::shared_ptr<BrowserTab>& tab)
    {
        return evaluateInProgramWorld(tab, ReaderMode::script(ReaderMode::exitLabel(), "min de lecture"));
    }

    // Text of the first element matching `selector` inside the overlay. "(rien)" tells a missing
    // element from an empty one. The selector is pasted between single quotes, so it must not
    // contain any itself.
    std::optional<std::string> overlayText(const std::shared_ptr<BrowserTab>& tab, const std::string& selector)
    {
        return evaluate(tab, "(() => { const e = document.querySelector('#zelth-reader " + selector + "'); return e ? e.textContent : '(rien)'; })()");
    }

    TestServer server;
};

TEST_F(ReaderModeTest, anArticleNeedsThreeParagraphs)
{
    struct Case {
        const char* what;
        std::string body;
        const char* answer;
    };
    // Each "empty" case is one counted paragraph short of the three needed. "Photo : Agence" and
    // "C'est tout !" are both short: only the end mark makes the second count.
    const Case cases[] = {
        { "two paragraphs", paragraph(sentence(1)) + paragraph(sentence(2)), "empty" },
        { "three paragraphs", paragraph(sentence(1)) + paragraph(sentence(2)) + paragraph(sentence(3)), "on" },
        { "short lines without a full stop do not count",
            paragraph(sentence(1)) + paragraph(sentence(2)) + paragraph("Photo : Agence") + paragraph("Par Jeanne Martin"), "empty" },
        { "a short line ending a sentence counts", paragraph(sentence(1)) + paragraph(sentence(2)) + paragraph("C'est tout !"), "on" },
        { "paragraphs in a navigation or a form are left out",
            paragraph(sentence(1)) + paragraph(sentence(2)) + "<nav>" + paragraph(sentence(3)) + "</nav><form>" + paragraph(sentence(4)) + "</form>", "empty" },
    };
    int index = 0;
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        // Each case has a path and a tab of its own, /cas1 to /cas5, so no overlay is carried over
        // from the case before.
        auto tab = page("/cas" + std::to_string(++index), "<body>" + item.body + "</body>");
        EXPECT_EQ(toggle(tab), item.answer);
        // The answer and the page must agree: "empty" may leave no overlay behind.
        EXPECT_EQ(evaluate(tab, "String(!!document.getElementById('zelth-reader'))"), std::string(item.answer) == "on" ? "true" : "false");
    }
}

// The expected values fit 230 words a minute: 344 / 230 is just under 1.5 and gives 1, 345 / 230
// is exactly 1.5 and gives 2, 805 / 230 is 3.5 and gives 4. 100 words would round to 0, yet one
// minute is shown.
TEST_F(ReaderModeTest, theReadingTimeRoundsHalvesUp)
{
    struct Case {
        int words;
        const char* meta;
    };
    // Three paragraphs of long words; the rest of the text pads the count.
    for (auto item : { Case { 100, "127.0.0.1 · 1 min de lecture" }, Case { 344, "127.0.0.1 · 1 min de lecture" },
             Case { 345, "127.0.0.1 · 2 min de lecture" }, Case { 805, "127.0.0.1 · 4 min de lecture" } }) {
        // The three fixed paragraphs hold 60 words and the last one the other item.words - 60, so
        // 345 becomes 60 + 285. A case must therefore have more than 60 words. The full stop
        // sticks to the last word and adds none.
        SCOPED_TRACE(item.words);
        // Each paragraph: 20 words of "article" (over 60 characters).
        std::string body = "<article>" + paragraph(words(20, "article")) + paragraph(words(20, "article")) + paragraph(words(20, "article"))
            + paragraph(words(item.words - 60, "mot") + ".") + "</article>";
        auto tab = page("/temps" + std::to_string(item.words), "<body>" + body + "</body>");
        ASSERT_EQ(toggle(tab), "on");
        EXPECT_EQ(overlayText(tab, ".m"), item.meta);
    }
}

// A file address has no host, so the line under the title holds neither a host nor the dot that
// would separate it from the time.
TEST_F(ReaderModeTest, aLocalFileShowsItsReadingTimeAlone)
{
    TemporaryFolder folder;
    std::string file = folder.file("article.html");
    ASSERT_TRUE(writeAtomically("<!doctype html><meta charset='utf-8'><title>Local</title><body>" + paragraph(sentence(1)) + paragraph(sentence(2))
            + paragraph(sentence(3)) + "</body>",
        file));
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, "file://" + file));
    ASSERT_EQ(toggle(tab), "on");
    EXPECT_EQ(overlayText(tab, ".m"), "1 min de lecture");
    EXPECT_EQ(overlayText(tab, "h1"), "Local") << "without a heading, the document's title";
}

// One page goes through the whole life of the overlay: opened, compared with its source, closed by
// the command, opened again and closed by its own control.
TEST_F(ReaderModeTest, theOverlayShowsPageTextAsTextAndOnlyLargeImages)
{
    // The heading has a nested tag and the navigation a sentence long enough to count. The
    // entities in the first paragraph are text that looks like markup, which must not turn into
    // elements when it is copied.
    std::string body = "<h1>Le <b>vrai</b> titre</h1><nav><p>" + sentence(0) + "</p></nav><article>"
        + paragraph("Un texte avec &lt;script&gt;alert(1)&lt;/script&gt; &amp; des &lt;b&gt;balises&lt;/b&gt; écrites, visible tel quel.")
        + paragraph(sentence(2)) + "<h2>Une partie</h2>" + paragraph(sentence(3))
        + "<figure><img id='grande' src=\"data:image/svg+xml,<svg xmlns='http://www.w3.org/2000/svg' width='400' height='20'/>\"></figure>"
        + "<figure><img id='petite' src=\"data:image/svg+xml,<svg xmlns='http://www.w3.org/2000/svg' width='200' height='20'/>\"></figure>"
        + "<blockquote>Une citation.</blockquote><ul><li>Un point</li></ul><pre>code();</pre></article>";
    auto tab = page("/article", "<body>" + body + "</body>");
    // An image's naturalWidth is 0 until it has loaded, so toggling earlier could leave the large
    // image out.
    ASSERT_TRUE(runUntil([&] { return evaluate(tab, "String(document.getElementById('grande').naturalWidth)") == "400"; }, pageTimeout));
    ASSERT_EQ(toggle(tab), "on");
    EXPECT_EQ(overlayText(tab, "h1"), "Le vrai titre");
    EXPECT_EQ(overlayText(tab, ".x"), "Quitter la lecture · Ctrl+Maj+R");
    // The first paragraph of the overlay is the article's, which also shows that the sentence in
    // the navigation was not taken.
    EXPECT_EQ(overlayText(tab, "p"), "Un texte avec <script>alert(1)</script> & des <b>balises</b> écrites, visible tel quel.");
    EXPECT_EQ(evaluate(tab, "String(document.querySelectorAll('#zelth-reader script, #zelth-reader b').length)"), "0");
    EXPECT_EQ(evaluate(tab, "String(document.querySelectorAll('#zelth-reader img').length)"), "1") << "an image of 200 pixels or less is left out";
    // The blocks keep the order of the page but lose their wrappers: the image and the list item
    // are direct children, without their figure and ul.
    EXPECT_EQ(evaluate(tab, "Array.from(document.querySelectorAll('#zelth-reader .w > *')).map(e => e.tagName.toLowerCase()).join(' ')"),
        "h1 div p p h2 p img blockquote li pre");
    // The page behind must not scroll while the overlay covers it.
    EXPECT_EQ(evaluate(tab, "document.documentElement.style.overflow"), "hidden");

    // The same command again removes the overlay and the page scrolls again.
    EXPECT_EQ(toggle(tab), "off");
    EXPECT_EQ(evaluate(tab, "String(!!document.getElementById('zelth-reader'))"), "false");
    EXPECT_EQ(evaluate(tab, "document.documentElement.style.overflow"), "");

    // The exit control, clicked for real, does the same.
    ASSERT_EQ(toggle(tab), "on");
    ASSERT_TRUE(clickElement(tab, "#zelth-reader .x"));
    // The click is handled by the page in its own time, so the removal is waited for, unlike after
    // toggle(), whose answer comes once the script has run.
    EXPECT_TRUE(runUntil([&] { return evaluate(tab, "String(!!document.getElementById('zelth-reader'))") == "false"; }, 5));
    EXPECT_EQ(evaluate(tab, "document.documentElement.style.overflow"), "");
}

TEST_F(ReaderModeTest, aPageWithoutAnArticleOrWithoutAViewSaysSo)
{
    auto tab = page("/vide", "<body><p>Trop court.</p></body>");
    // The whole command this time: the script's "empty" answer has to come back from the page
    // before the toast appears, hence the wait below.
    toggleReaderMode(tab.get());
    ASSERT_TRUE(runUntil([&] { return !store().notices.get().empty(); }, pageTimeout));
    auto toast = store().notices.get().back().toast;
    EXPECT_EQ(toast.title, "Rien à lire ici");
    EXPECT_EQ(toast.subtitle, "Le mode lecture sert aux articles : cette page n'en contient pas.");
    EXPECT_EQ(toast.icon, "book");
    EXPECT_EQ(toast.tint, "orange");
    EXPECT_EQ(evaluate(tab, "String(!!document.getElementById('zelth-reader'))"), "false");

    struct Case {
        const char* what;
        std::shared_ptr<BrowserTab> tab;
    };
    // Three ways to have no web page to read: no tab, a tab created without an address, and a tab
    // that has an address but was never given a view.
    auto internal = BrowserTab::create({});
    internal->store = store().weakHandle();
    auto asleep = BrowserTab::create({ .url = Url::parse(server.url("/vide")) });
    // Without an internal page set, this tab can only be refused for its missing view.
    asleep->internalPage.set(std::nullopt);
    asleep->store = store().weakHandle();
    for (const auto& item : { Case { "no tab", nullptr }, Case { "an internal page", internal }, Case { "no view yet", asleep } }) {
        SCOPED_TRACE(item.what);
        size_t before = store().notices.get().size();
        // The store is passed along because a null tab has none to offer. The notice is expected
        // at once, without a wait, as no script has to run.
        toggleReaderMode(item.tab.get(), &store());
        ASSERT_EQ(store().notices.get().size(), before + 1);
        EXPECT_EQ(store().notices.get().back().toast.title, "Ouvrez d'abord une page web.");
    }
}

// A label without a value and no label function at all must both give the bare text, without a
// dangling separator.
TEST_F(ReaderModeTest, theExitLabelFollowsTheShortcut)
{
    EXPECT_EQ(ReaderMode::exitLabel(), "Quitter la lecture · Ctrl+Maj+R");
    ReaderMode::shortcutLabel = [] { return std::optional<std::string>(); };
    EXPECT_EQ(ReaderMode::exitLabel(), "Quitter la lecture");
    ReaderMode::shortcutLabel = {};
    EXPECT_EQ(ReaderMode::exitLabel(), "Quitter la lecture");
}

}
}
