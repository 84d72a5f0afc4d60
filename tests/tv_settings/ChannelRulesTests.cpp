// The channel editor's rules and the grid's drag reordering, without a
// window.
#include "settings/ChannelEditorRules.h"
#include "settings/ChannelList.h"
#include "TestSupport.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "platform/Uuid.h"
#include "tv/TVStore.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace ChannelEditorRules;

// Feeds typed addresses, names and colours to the rule functions that turn an editor's text into a
// channel, then drives ChannelDrag through begin, enter and finish over a ChannelList.
// RecordingChannels stands behind most drag tests: it reorders a list in memory and logs each move
// it is asked for, so a test can tell "nothing was asked" from "nothing changed". The last test
// puts TVStoreChannels and a TVStore in its place and reads the order back from the saved file. An
// enter counts only between a begin and the finish that ends it.
TEST(ChannelEditorRules, normalizedURLAcceptsOnlyWebAddressesWithADottedHost)
{
    // std::nullopt as the expected value means the text must be refused.
    struct Case {
        const char* typed;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        { "youtube.com", "http://youtube.com" },
        { "  youtube.com\t", "http://youtube.com" },
        { "\u00A0arte.tv\u2003", "http://arte.tv" },
        { "http://example.org/tv", "http://example.org/tv" },
        { "https://www.netflix.com/browse", "https://www.netflix.com/browse" },
        // A host that starts with "http" is still a host.
        { "httpbin.org", "http://httpbin.org" },
        // A scheme in capitals is a scheme.
        { "HTTPS://Example.com", "https://Example.com" },
        { "Http://example.com", "http://example.com" },
        { "example.com:8080/live", "http://example.com:8080/live" },
        { "127.0.0.1:8722/chaine.html", "http://127.0.0.1:8722/chaine.html" },
        { "", std::nullopt },
        { "   ", std::nullopt },
        { "localhost", std::nullopt },
        { "http://intranet", std::nullopt },
        { "httpx://a.b", std::nullopt },
        { "ftp://files.example.com", std::nullopt },
        { "javascript:alert(1)", std::nullopt },
        { "file:///etc/passwd", std::nullopt },
        { "exa mple.com", std::nullopt },
        { "youtube.com\n", std::nullopt },
    };
    for (const auto& c : cases) {
        auto url = normalizedURL(c.typed);
        if (c.expected) {
            // The assertion ends the test here, so the next line never dereferences an empty
            // optional.
            ASSERT_TRUE(url) << c.typed;
            EXPECT_EQ(url->absoluteString(), *c.expected) << c.typed;
        } else {
            EXPECT_FALSE(url) << c.typed << " → " << (url ? url->absoluteString() : "");
        }
    }
}

TEST(ChannelEditorRules, theDefaultNameDropsOneLeadingWww)
{
    const std::pair<const char*, const char*> cases[] = {
        { "www.youtube.com", "youtube.com" },
        { "WWW.Arte.tv", "Arte.tv" },
        { "www.www.example.com", "www.example.com" },
        { "tv.www.example.com", "tv.www.example.com" },
        { "twitch.tv", "twitch.tv" },
        { "www.", "" },
    };
    for (const auto& [typed, name] : cases) {
        auto url = normalizedURL(typed);
        ASSERT_TRUE(url) << typed;
        EXPECT_EQ(defaultName(*url), name) << typed;
    }
}

TEST(ChannelEditorRules, thePreviewAndTheSavedChannelNameANamelessChannel)
{
    TVChannel channel = newChannel();
    EXPECT_EQ(previewName(channel, ""), "Nouvelle chaîne");
    EXPECT_EQ(previewName(channel, "www.arte.tv"), "arte.tv");
    channel.name = "  ";
    // The preview shows spaces as typed; saving replaces them.
    EXPECT_EQ(previewName(channel, "www.arte.tv"), "  ");
    auto saved = finishedChannel(channel, " www.arte.tv ");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, "arte.tv");
    EXPECT_EQ(saved->url.absoluteString(), "http://www.arte.tv");
    EXPECT_EQ(saved->id, channel.id);

    channel.name = " Arte ";
    saved = finishedChannel(channel, "arte.tv");
    ASSERT_TRUE(saved);
    // A name with any visible character is stored untouched, outer spaces included; only a blank
    // one is replaced.
    EXPECT_EQ(saved->name, " Arte ");
    // "arte" has no dot, so the address is refused and no channel comes back, however good the
    // name is.
    EXPECT_FALSE(finishedChannel(channel, "arte"));
}

TEST(ChannelEditorRules, aCustomColourEndsAQuarterAsBright)
{
    // Each component is divided by four and rounded down: FF is 255 and gives 63 (3F), 80 is 128
    // and gives 32 (20), 40 is 64 and gives 16 (10).
    EXPECT_EQ(endColorFor("#FF8040"), "#3F2010");
    EXPECT_EQ(endColorFor("#000000"), "#000000");
    EXPECT_EQ(endColorFor("#FFFFFF"), "#3F3F3F");
}

TEST(ChannelEditorRules, aNewChannelAndItsSwatch)
{
    TVChannel channel = newChannel();
    EXPECT_EQ(channel.id.size(), 36u);
    // Parsing the id and writing it out again must give the same text, so a new id is already in
    // the form Uuid itself writes.
    EXPECT_EQ(channel.id, Uuid::parse(channel.id)->text());
    EXPECT_TRUE(channel.enabled);
    EXPECT_EQ(channel.name, "");
    EXPECT_EQ(initialAddress(channel, true), "");
    EXPECT_FALSE(channel.logoPath || channel.backdropPath);
    // Counting over the whole palette proves that no two swatches light up for the same channel.
    int selected = 0;
    for (const auto& swatch : channelSwatches)
        selected += isSelected(channel, swatch) ? 1 : 0;
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(isSelected(channel, channelSwatches[8]));
    // Changing the end colour alone deselects the swatch, so both colours of the pair have to
    // match.
    channel.end = "#1e1b4b";
    EXPECT_FALSE(isSelected(channel, channelSwatches[8]));
}

// A channel list in memory that records what it is asked to do.
class RecordingChannels : public ChannelList {
public:
    // Makes one channel per character, which serves as both id and name; order() can then spell
    // the list as a string such as "ABCD".
    explicit RecordingChannels(const std::string& ids)
    {
        for (char id : ids)
            m_channels.push_back(TVChannel { .id = std::string(1, id), .name = std::string(1, id), .enabled = true });
    }
    const std::vector<TVChannel>& channels() const override { return m_channels; }
    sigc::signal<void()>& changed() override { return m_changed; }
    void updateChannel(const TVChannel& channel) override
    {
        for (auto& stored : m_channels) {
            if (stored.id == channel.id)
                stored = channel;
        }
        // Emitted even when no stored id matched.
        m_changed.emit();
    }
    void removeChannel(const TVChannel& channel) override
    {
        std::erase_if(m_channels, [&](const TVChannel& stored) { return stored.id == channel.id; });
        m_changed.emit();
    }
    void moveChannel(const std::string& from, const std::string& to) override
    {
        // Logged before the checks below, so a request that changes nothing still leaves a trace.
        moves.push_back(from + ">" + to);
        if (from == to)
            return;
        auto source = std::find_if(m_channels.begin(), m_channels.end(), [&](const TVChannel& channel) { return channel.id == from; });
        if (source == m_channels.end())
            return;
        // The channel is copied before the erase destroys it, and the target is looked up only
        // afterwards, because erasing invalidates iterators from that point on. For "A>C" in ABCD,
        // the erase leaves BCD and the insert before C gives BACD. An unknown target yields end(),
        // which puts the channel last.
        TVChannel moved = *source;
        m_channels.erase(source);
        auto target = std::find_if(m_channels.begin(), m_channels.end(), [&](const TVChannel& channel) { return channel.id == to; });
        m_channels.insert(target, moved);
        m_changed.emit();
    }
    bool appendChannel(const TVChannel& channel) override
    {
        m_channels.push_back(channel);
        m_changed.emit();
        return true;
    }
    std::string order() const
    {
        std::string ids;
        for (const auto& channel : m_channels)
            ids += channel.id;
        return ids;
    }

    std::vector<std::string> moves;

private:
    std::vector<TVChannel> m_channels;
    sigc::signal<void()> m_changed;
};

TEST(ChannelDrag, enteringCellsMovesTheDraggedChannelBeforeThem)
{
    struct Case {
        char dragged;
        std::string entered; // Cells entered in turn.
        std::string order;
    };
    // The dragged channel lands before each cell entered, one after the other. For A over "BCD":
    // before B leaves ABCD, before C gives BACD, before D gives BCAD.
    const Case cases[] = {
        { 'A', "C", "BACD" },
        { 'A', "B", "ABCD" },
        { 'A', "BC", "BACD" },
        { 'D', "A", "DABC" },
        { 'C', "B", "ACBD" },
        { 'B', "B", "ABCD" },
        { 'A', "BCD", "BCAD" },
    };
    for (const auto& c : cases) {
        RecordingChannels channels("ABCD");
        ChannelDrag drag(channels);
        drag.begin(std::string(1, c.dragged));
        for (char target : c.entered)
            drag.enter(std::string(1, target));
        drag.finish();
        EXPECT_EQ(channels.order(), c.order) << c.dragged << " over " << c.entered;
        EXPECT_FALSE(drag.dragging());
    }
}

TEST(ChannelDrag, textFromElsewhereMovesNothingAndAnEndedDragClearsTheFade)
{
    RecordingChannels channels("ABCD");
    ChannelDrag drag(channels);
    int changes = 0;
    drag.changed().connect([&] { ++changes; });
    // Plain text dragged in from outside: no channel is being dragged.
    drag.enter("B");
    drag.finish();
    EXPECT_TRUE(channels.moves.empty());
    EXPECT_EQ(channels.order(), "ABCD");
    EXPECT_EQ(changes, 0);

    drag.begin("C");
    EXPECT_EQ(drag.dragging(), std::optional<std::string>("C"));
    // Cancelled, or dropped outside any cell.
    drag.finish();
    EXPECT_FALSE(drag.dragging());
    // One change for begin and one for finish; the stray finish above, with no drag under way,
    // emitted none.
    EXPECT_EQ(changes, 2);
    drag.enter("A");
    EXPECT_TRUE(channels.moves.empty());
}

TEST(ChannelDrag, theStoreSavesTheOrderReachedDuringADrag)
{
    test::TemporaryFolder folder;
    TVStore store({ folder.path() });
    std::vector<TVChannel> list;
    for (char id : std::string("ABCD"))
        list.push_back(TVChannel { .id = std::string(1, id), .name = std::string(1, id), .url = *Url::parse("https://a.example.com/"), .enabled = true });
    store.channels.set(list);
    TVStoreChannels channels(store);
    ChannelDrag drag(channels);
    drag.begin("A");
    drag.enter("C");
    drag.finish();
    std::string order;
    for (const auto& channel : store.channels.get())
        order += channel.id;
    EXPECT_EQ(order, "BACD");
    // The file is written on the disk queue, so it has to be emptied before the file is read.
    SerialQueue::disk().drain();
    auto saved = readFile(store.channelsFilePath()).value_or("");
    // If the file were missing, both searches would return npos, and npos is not less than itself,
    // so the check would fail rather than pass on empty text.
    EXPECT_LT(saved.find("\"B\""), saved.find("\"A\""));
}

}
}
