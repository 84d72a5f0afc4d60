/*
 * Pins down the JSON in which workspaces, tab trees and favorites are stored, by comparing encoded
 * text exactly and by decoding both good and damaged input. Decoding is all or nothing: one bad
 * record, at whatever depth these tests place it, gives an empty result instead of a partial list.
 * A change to key order, escaping or required fields shows up here as a failure.
 */
#include "browser/Favorite.h"
#include "browser/SessionWorkspace.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// Dereferences the parse result directly, so the text must be a valid id.
Uuid uuid(const char* text)
{
    return *Uuid::parse(text);
}

// The comparison is on the exact text, so key order counts. Ids given in lower case are written in
// upper case, slashes are escaped, and empty optionals such as the first tint or the thread's
// address are left out, while empty lists are still written.
TEST(SessionCodec, writesTheCompactStoredForm)
{
    SessionTab child { Url::parse("https://b.test/x?y=1"), "B", std::nullopt, true, {} };
    SessionTab thread { std::nullopt, "best pizza", InternalPage::thread, false, { child } };
    std::vector<SessionWorkspace> spaces {
        { uuid("0a1b2c3d-0000-4000-8000-00000000000a"), "Perso", "ill-maison", std::nullopt, { thread } },
        { uuid("0a1b2c3d-0000-4000-8000-00000000000b"), "Travail", "briefcase.fill", "murel", {} },
    };
    EXPECT_EQ(encodeJSON(spaces),
        R"([{"id":"0A1B2C3D-0000-4000-8000-00000000000A","name":"Perso","icon":"ill-maison","tabs":[)"
        R"({"title":"best pizza","internalPage":"thread","expanded":false,"children":[)"
        R"({"url":"https:\/\/b.test\/x?y=1","title":"B","expanded":true,"children":[]}]}]},)"
        R"({"id":"0A1B2C3D-0000-4000-8000-00000000000B","name":"Travail","icon":"briefcase.fill","tint":"murel","tabs":[]}])");
}

// Covers values the exact-text test leaves out: an emoji icon, an empty title, a file address and
// a collapsed tab with a child.
TEST(SessionCodec, readsBackWhatItWrites)
{
    std::vector<SessionWorkspace> spaces {
        { Uuid::random(), "Perso", "\U0001F3E0", std::nullopt,
            { { Url::parse("file:///tmp/a.html"), "", std::nullopt, false, { { std::nullopt, "Notes", InternalPage::notebook, true, {} } } } } },
    };
    EXPECT_EQ(decodeSessionWorkspaces(*encodeJSON(spaces)), spaces);
}

// A null optional reads the same as an absent one, and the extra "color" and "zoom" keys are
// ignored.
TEST(SessionCodec, acceptsLowerCaseIdsNullOptionalsAndUnknownKeys)
{
    auto decoded = decodeSessionWorkspaces(
        R"([{"id":"0a1b2c3d-0000-4000-8000-00000000000a","name":"P","icon":"x","tint":null,"color":3,)"
        R"("tabs":[{"url":null,"title":"T","internalPage":null,"expanded":true,"children":[],"zoom":2}]}])");
    ASSERT_TRUE(decoded);
    EXPECT_EQ((*decoded)[0].id, uuid("0A1B2C3D-0000-4000-8000-00000000000A"));
    EXPECT_FALSE((*decoded)[0].tint);
    EXPECT_EQ((*decoded)[0].tabs[0], (SessionTab { std::nullopt, "T", std::nullopt, true, {} }));
}

TEST(SessionCodec, rejectsTheWholeFileForOneBadRecord)
{
    // The space is valid apart from the "%", which each bad tab replaces in turn, so a refusal can
    // only come from the tab.
    const std::string space = R"({"id":"0A1B2C3D-0000-4000-8000-00000000000A","name":"P","icon":"x","tabs":[%]})";
    // In order: no title, no expanded, no children, a wrong type, an unknown page, an unreadable
    // address, a child without its own children list, and a tab that is not an object.
    const char* badTabs[] = {
        R"({"expanded":true,"children":[]})",
        R"({"title":"T","children":[]})",
        R"({"title":"T","expanded":true})",
        R"({"title":"T","expanded":"yes","children":[]})",
        R"({"title":"T","internalPage":"settings","expanded":true,"children":[]})",
        R"({"url":"not a url","title":"T","expanded":true,"children":[]})",
        R"({"title":"T","expanded":true,"children":[{"title":"C","expanded":true}]})",
        R"("T")",
    };
    for (const char* tab : badTabs) {
        SCOPED_TRACE(tab);
        std::string text = "[" + space + "]";
        text.replace(text.find('%'), 1, tab);
        EXPECT_FALSE(decodeSessionWorkspaces(text));
    }
    // The same rule one level up: text that is not a JSON array, then spaces with a bad id, a
    // missing name, icon or tabs, or tabs of the wrong type.
    const char* badFiles[] = {
        "",
        "{}",
        "[{]",
        R"([{"id":"nope","name":"P","icon":"x","tabs":[]}])",
        R"([{"id":"0A1B2C3D-0000-4000-8000-00000000000A","icon":"x","tabs":[]}])",
        R"([{"id":"0A1B2C3D-0000-4000-8000-00000000000A","name":"P","tabs":[]}])",
        R"([{"id":"0A1B2C3D-0000-4000-8000-00000000000A","name":"P","icon":"x"}])",
        R"([{"id":"0A1B2C3D-0000-4000-8000-00000000000A","name":"P","icon":"x","tabs":{}}])",
    };
    for (const char* file : badFiles) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(decodeSessionWorkspaces(file));
    }
}

TEST(SessionCodec, readsATreeDownToItsDepthLimitAndNoDeeper)
{
    // Nests one tab per level, each the only child of the one above; tree(2) is a tab holding a
    // single childless tab.
    auto tree = [](int levels) {
        std::string text = "[";
        for (int level = 0; level < levels; ++level)
            text += R"({"title":"T","expanded":true,"children":[)";
        for (int level = 0; level < levels; ++level)
            text += "]}";
        return text + "]";
    };
    // Follows the first child at each level, which is enough because these trees never branch.
    auto depth = [](const std::vector<SessionTab>& tabs) {
        int levels = 0;
        for (const auto* level = &tabs; !level->empty(); level = &level->front().children)
            ++levels;
        return levels;
    };
    // The boundary is checked on both sides: 1001 nested tabs decode in full, and one more makes
    // the whole text fail.
    auto deepest = decodeSessionTabs(tree(1001));
    ASSERT_TRUE(deepest);
    EXPECT_EQ(depth(*deepest), 1001);
    EXPECT_FALSE(decodeSessionTabs(tree(1002)));
}

// Far past the limit, the decoder must still return an empty result; a crash or an exception would
// fail the test.
TEST(SessionCodec, treatsAnAbsurdlyDeepTreeAsDamaged)
{
    std::string text = "[";
    for (int level = 0; level < 5000; ++level)
        text += R"({"title":"T","expanded":true,"children":[)";
    for (int level = 0; level < 5000; ++level)
        text += "]}";
    text += "]";
    EXPECT_FALSE(decodeSessionTabs(text));
}

TEST(FavoriteCodec, roundTripsAndRejectsIncompleteRecords)
{
    std::vector<Favorite> favorites { { uuid("0A1B2C3D-0000-4000-8000-00000000000A"), "Wiki", *Url::parse("https://wiki.test/") } };
    auto text = encodeJSON(favorites);
    EXPECT_EQ(text, R"([{"id":"0A1B2C3D-0000-4000-8000-00000000000A","title":"Wiki","url":"https:\/\/wiki.test\/"}])");
    EXPECT_EQ(decodeFavorites(*text), favorites);
    // A missing address and a title of the wrong type each reject the list.
    EXPECT_FALSE(decodeFavorites(R"([{"id":"0A1B2C3D-0000-4000-8000-00000000000A","title":"Wiki"}])"));
    EXPECT_FALSE(decodeFavorites(R"([{"id":"0A1B2C3D-0000-4000-8000-00000000000A","title":1,"url":"https://w.test/"}])"));
}

}
}
