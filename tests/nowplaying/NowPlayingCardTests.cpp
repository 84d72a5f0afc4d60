// The now-playing card in the sidebar's activity area, over a real page
// playing a tone served on 127.0.0.1: the card follows the page's media
// session (title, artist), a real click on play/pause pauses the page, a
// click on the card goes to the tab, and "Masquer" (shown while the pointer
// is over the card) hides it for that tab. A cover the page names on a
// public https host (a made-up name the test resolves) shows as the
// artwork. Without a page the card falls back to a symbol and its buttons
// do nothing.
#include "ArtworkTestSupport.h"
#include "MediaFixture.h"
#include "RealInput.h"
#include "TestWaits.h"
#include "WebTestSupport.h"

#include "browser/BrowserTab.h"
#include "design/Stylesheets.h"
#include "design/SymbolImage.h"
#include "platform/FileSystem.h"
#include "sidebar/SidebarActivity.h"
#include "updates/EqualizerBars.h"
#include "updates/NowPlayingArtwork.h"
#include "updates/NowPlayingCard.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <cmath>

namespace vantrel {
namespace {

using NowPlaying::Transport;
using test::runPast;
using test::runUntil;

// The test machine has no sound card: the pages' sound goes to GStreamer's
// fake audio sink, which plays in real time, before any web process starts.
const bool fakeAudioOutput = [] {
    g_setenv("GST_PLUGIN_FEATURE_RANK", "fakeaudiosink:MAX", TRUE);
    return true;
}();

// A quiet 440 Hz tone, 16-bit mono PCM at 8000 Hz, in a WAV file.
std::string toneWAV(double seconds)
{
    const uint32_t rate = 8000;
    const uint32_t samples = static_cast<uint32_t>(seconds * rate);
    std::string data;
    data.reserve(samples * 2);
    for (uint32_t index = 0; index < samples; ++index) {
        auto value = static_cast<int16_t>(std::lround(std::sin(2 * M_PI * 440 * index / rate) * 3000));
        data.push_back(static_cast<char>(value & 0xFF));
        data.push_back(static_cast<char>((value >> 8) & 0xFF));
    }
    auto u32 = [](uint32_t v) { return std::string { char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF) }; };
    auto u16 = [](uint16_t v) { return std::string { char(v & 0xFF), char((v >> 8) & 0xFF) }; };
    return "RIFF" + u32(36 + static_cast<uint32_t>(data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) + u32(rate * 2) + u16(2) + u16(16)
        + "data" + u32(static_cast<uint32_t>(data.size())) + data;
}

constexpr const char* playerPage = R"(<!doctype html><html><head><meta charset="utf-8"><title>Lecteur</title></head>
<body style="margin:0">
<button id="play" style="position:absolute;left:400px;top:300px;width:300px;height:120px">Lire</button>
<audio id="tone" src="/tone.wav" loop preload="auto"></audio>
<script>
document.getElementById('play').addEventListener('click', () => {
  navigator.mediaSession.metadata = new MediaMetadata({ title: 'Chanson test', artist: 'Artiste test' });
  document.getElementById('tone').play().then(() => { window.__log = 'played'; }, (e) => { window.__log = String(e); });
});
</script></body></html>)";

class NowPlayingCardTest : public test::WebTest {
protected:
    NowPlayingCardTest()
    {
        NowPlayingCard::install();
        server.handle("/tone.wav", test::rangedFile(toneWAV(30), "audio/wav"));
        server.page("/", playerPage);

        m_sidebar = new Gtk::Window();
        m_sidebar->set_decorated(false);
        m_sidebar->set_default_size(260, 200);
        activity = Gtk::make_managed<SidebarActivity>(store(), m_settings);
        m_sidebar->set_child(*activity);
        m_sidebar->present();
    }

    ~NowPlayingCardTest() override
    {
        m_sidebar->unset_child();
        delete m_sidebar;
        closeAllTabs();
    }

    NowPlayingCard* card() const
    {
        std::function<NowPlayingCard*(Gtk::Widget&)> find = [&](Gtk::Widget& widget) -> NowPlayingCard* {
            if (auto* found = dynamic_cast<NowPlayingCard*>(&widget))
                return found;
            for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
                if (auto* found = find(*child))
                    return found;
            }
            return nullptr;
        };
        return find(*activity);
    }

    // A card that is on screen and done moving.
    NowPlayingCard* restingCard()
    {
        NowPlayingCard* shown = nullptr;
        EXPECT_TRUE(runUntil([&] {
            activity->flush();
            shown = card();
            return shown && shown->get_mapped() && shown->get_width() > 0;
        })) << "the card never came to rest";
        test::RealInput::settle(0.3);
        return card();
    }

    bool pagePaused(const std::shared_ptr<BrowserTab>& tab)
    {
        return evaluate(tab, "String(document.getElementById('tone').paused)") == "true";
    }

    test::TestServer server;
    SidebarActivity* activity { nullptr };
    Gtk::Window* m_sidebar { nullptr };
};

TEST_F(NowPlayingCardTest, aPlayingPageDrivesTheCardAndTheCardDrivesThePage)
{
    auto other = openTab();
    ASSERT_TRUE(loadAndWait(other, server.url("/autre")));
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    ASSERT_TRUE(clickElement(tab, "#play"));
    ASSERT_TRUE(runUntil([&] { return tab->isPlayingMedia.get() && tab->mediaTitle.get(); }, test::pageTimeout))
        << "the page did not start playing: "
        << evaluate(tab, "(() => { const a = document.getElementById('tone'); return JSON.stringify({ paused: a.paused, time: a.currentTime, ready: a.readyState, error: a.error && a.error.code, muted: a.muted, log: window.__log || '' }); })()").value_or("?");

    auto* shown = restingCard();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->tab(), tab);
    ASSERT_TRUE(runUntil([&] { return card() && card()->titleLabel().get_text() == "Chanson test"; }));
    EXPECT_EQ(card()->artistLabel().get_text(), "Artiste test");
    // A loaded machine may hold the sound back for a moment: the card shows
    // it playing once the tab does.
    EXPECT_TRUE(runUntil([&] {
        return card() && tab->isPlayingMedia.get() && card()->equalizer().get_visible()
            && card()->transportButton(Transport::playPause).get_tooltip_text() == "Pause";
    }, test::pageTimeout));

    // Play/pause, clicked for real, pauses the page.
    test::RealInput input(*m_sidebar);
    ASSERT_TRUE(input.available());
    ASSERT_TRUE(input.clickCentre(restingCard()->transportButton(Transport::playPause)));
    ASSERT_TRUE(runUntil([&] { return pagePaused(tab); }, test::pageTimeout));
    ASSERT_TRUE(runUntil([&] { return !tab->isPlayingMedia.get(); }, test::pageTimeout));
    auto* paused = restingCard();
    ASSERT_TRUE(paused);
    EXPECT_EQ(paused, shown) << "the card stays while its tab pauses";
    EXPECT_TRUE(runUntil([&] { return card() && !card()->equalizer().get_visible(); }, 5));
    EXPECT_EQ(paused->transportButton(Transport::playPause).get_tooltip_text(), "Lecture");

    // The card goes to its tab.
    store().select(other);
    ASSERT_EQ(store().activeTab(), other);
    ASSERT_TRUE(runPast(0.1));
    EXPECT_EQ(restingCard(), shown) << "the card stays while another tab is chosen";
    ASSERT_TRUE(input.clickCentre(restingCard()->goButton()));
    ASSERT_TRUE(runUntil([&] { return store().activeTab() == tab; }));

    // "Masquer" is there only under the pointer, and hides the card.
    auto* hovered = restingCard();
    // The pointer still rests where "Aller à l'onglet" was clicked: it
    // leaves the card first, out of its window altogether (the card may
    // fill the small window once its page has a title).
    ASSERT_TRUE(input.moveTo(*m_sidebar, m_sidebar->get_width() + 80, m_sidebar->get_height() + 80));
    EXPECT_TRUE(runUntil([&] { return card() && !card()->showsHideButton(); }, 5));
    hovered = restingCard();
    auto placeOf = [&](Gtk::Widget& widget) {
        graphene_point_t point = GRAPHENE_POINT_INIT(0, 0);
        graphene_point_t placed = GRAPHENE_POINT_INIT(0, 0);
        EXPECT_TRUE(gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(m_sidebar->gobj()), &point, &placed));
        return std::make_pair(placed.x, placed.y);
    };
    auto playBefore = placeOf(hovered->transportButton(Transport::playPause));
    ASSERT_TRUE(input.moveTo(*hovered, 20, 24));
    ASSERT_TRUE(runUntil([&] { return card() && card()->showsHideButton() && card()->hideButton().get_mapped(); }));
    test::RealInput::settle(0.3);
    // Nothing moved under the pointer: play/pause is where it was, and a
    // click aimed at it lands on it.
    EXPECT_EQ(placeOf(card()->transportButton(Transport::playPause)), playBefore);
    ASSERT_TRUE(input.clickCentre(card()->transportButton(Transport::playPause)));
    ASSERT_TRUE(runUntil([&] { return !pagePaused(tab); }, test::pageTimeout)) << "play/pause took the click";
    // The tab hears that it plays again a moment after the page does; the
    // card stays under the pointer, "Masquer" still shown.
    ASSERT_TRUE(runUntil([&] { return tab->isPlayingMedia.get(); }, test::pageTimeout));
    ASSERT_TRUE(restingCard());
    ASSERT_TRUE(runUntil([&] { return card() && card()->showsHideButton() && card()->hideButton().get_mapped(); }));
    EXPECT_EQ(card(), shown);
    ASSERT_TRUE(input.clickCentre(card()->hideButton()));
    ASSERT_TRUE(runUntil([&] { return tab->mediaDismissed.get(); }));
    ASSERT_TRUE(runUntil([&] {
        activity->flush();
        return card() == nullptr;
    }));
}

TEST_F(NowPlayingCardTest, withoutAPageTheCardFallsBackAndItsButtonsDoNothing)
{
    auto tab = BrowserTab::create({ .url = Url::parse("https://www.example.org/film"), .lookUpCachedFavicon = false });
    tab->mediaTitle.set("Film du soir");
    tab->mediaIsVideo.set(true);
    tab->isPlayingMedia.set(true);
    NowPlayingArtwork artwork;
    auto* shown = Gtk::make_managed<NowPlayingCard>(store(), tab, artwork);
    m_sidebar->set_child(*shown);
    ASSERT_TRUE(runUntil([&] { return shown->get_mapped(); }));

    EXPECT_EQ(shown->artistLabel().get_text(), "example.org");
    EXPECT_EQ(shown->shownSymbol(), "play.rectangle.fill");
    EXPECT_TRUE(shown->equalizer().get_visible());
    ASSERT_TRUE(runUntil([&] { return shown->equalizer().framesDrawn() >= 3; }));
    EXPECT_TRUE(shown->equalizer().isTicking());
    EXPECT_EQ(shown->get_width(), NowPlayingCard::width);
    EXPECT_EQ(shown->get_height(), NowPlayingCard::height);

    tab->isPlayingMedia.set(false);
    EXPECT_FALSE(shown->equalizer().get_visible());
    EXPECT_FALSE(shown->equalizer().isTicking());
    tab->mediaIsVideo.set(false);
    EXPECT_EQ(shown->shownSymbol(), "music.note");

    // No web view: the click is harmless and changes nothing.
    test::RealInput input(*m_sidebar);
    test::RealInput::settle(0.3);
    ASSERT_TRUE(input.clickCentre(shown->transportButton(Transport::playPause)));
    ASSERT_TRUE(runPast(0.15));
    EXPECT_FALSE(tab->isPlayingMedia.get());
    EXPECT_FALSE(tab->controller);

    // A refused artwork address keeps the symbol.
    tab->mediaArtwork.set(Url::parse("file:///etc/hostname"));
    ASSERT_TRUE(runPast(0.3));
    EXPECT_FALSE(shown->showsArtwork());
    EXPECT_EQ(shown->shownSymbol(), "music.note");
    m_sidebar->unset_child();
}

TEST_F(NowPlayingCardTest, theCoverAPageNamesShowsAsTheArtwork)
{
    // The page's cover lives on a public name over https; the test's
    // resolver sends that name to a server on 127.0.0.1, which the card's
    // fetcher is allowed to reach here.
    test::TestNames names;
    names.map("cdn.example");
    test::ArtworkServer covers(test::ArtworkServer::Security::tls);
    covers.route("/cover.png", test::ArtworkServer::Reply::of(test::pngOfSide(200, 0xE0457A), "image/png"));
    static NowPlayingArtwork* artwork = nullptr;
    delete artwork;
    auto configuration = NowPlayingArtwork::defaultConfiguration();
    configuration.peerAllowed = test::admitting({ covers.port() }).peerAllowed;
    artwork = new NowPlayingArtwork(configuration);
    SidebarActivity::Slots::nowPlayingCard = [](BrowserStore& browser, const std::shared_ptr<BrowserTab>& tab) -> Gtk::Widget* {
        installAreaStylesheet("nowplaying.css");
        return Gtk::make_managed<NowPlayingCard>(browser, tab, *artwork);
    };
    std::string page = playerPage;
    std::string cover = covers.url("cdn.example", "/cover.png");
    page.replace(page.find("artist: 'Artiste test' }"), std::string("artist: 'Artiste test' }").size(),
        "artist: 'Artiste test', artwork: [{ src: '" + cover + "', sizes: '200x200', type: 'image/png' }] }");
    server.page("/cover", page);

    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/cover")));
    ASSERT_TRUE(clickElement(tab, "#play"));
    ASSERT_TRUE(runUntil([&] { return tab->mediaArtwork.get().has_value(); }, test::pageTimeout));
    EXPECT_EQ(tab->mediaArtwork.get()->absoluteString(), cover);
    ASSERT_TRUE(runUntil([&] {
        activity->flush();
        return card() && card()->showsArtwork();
    })) << "requests: " << covers.requestsTo("/cover.png") << ", card: " << (card() != nullptr);
    EXPECT_FALSE(card()->shownSymbol());
    // With VANTREL_PICTURES set, the corner of the screen with the card is
    // saved there.
    if (const char* folder = std::getenv("VANTREL_PICTURES")) {
        test::RealInput::settle(0.8);
        std::string command = "import -window root -crop 300x110+0+0 " + joinPath(folder, "now-playing-cover.png");
        g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(covers.requestsTo("/cover.png"), 1);
    EXPECT_EQ(covers.requests().front().header("cookie"), "");
    NowPlayingCard::install();
}

}
}
