/*
 * Checks which picture or letter a favicon view ends up with and the size it is drawn at. Icons
 * are built from bytes in memory, either real PNG data or text that cannot be decoded, so no file
 * or network is involved. The icon lookup is a global hook: a test that installs one counts on the
 * fixture to clear it afterwards.
 */
#include "SidebarTestSupport.h"

#include "browser/FaviconLookup.h"
#include "sidebar/FaviconView.h"

#include <gdkmm/pixbuf.h>
#include <gdkmm/texture.h>

namespace vantrel::test {

namespace {

// A small PNG of the given size, as a site would serve it.
FaviconImage pngIcon(int width, int height)
{
    auto pixbuf = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, true, 8, width, height);
    pixbuf->fill(0x3366ffff);
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf->gobj(), &buffer, &size, "png", nullptr, nullptr);
    // The bytes take over the buffer, so it is not freed here. The icon holds its own reference to
    // them, which is why the local one is dropped below.
    GBytes* bytes = g_bytes_new_take(buffer, size);
    FaviconImage icon = Glib::wrap(g_bytes_icon_new(bytes));
    g_bytes_unref(bytes);
    return icon;
}

FaviconImage bytesIcon(const std::string& data)
{
    // g_bytes_new copies the data, so the string may be a temporary.
    GBytes* bytes = g_bytes_new(data.data(), data.size());
    FaviconImage icon = Glib::wrap(g_bytes_icon_new(bytes));
    g_bytes_unref(bytes);
    return icon;
}

}

class FaviconViewTest : public SidebarTest {
protected:
    // The lookup outlives the test that set it, so it is cleared even when that test fails.
    ~FaviconViewTest() override { setFaviconLookup(nullptr); }
};

TEST_F(FaviconViewTest, letterFallback)
{
    struct Case {
        std::string title;
        std::optional<std::string> host;
        std::string letter;
    };
    // The title wins over the host: "wikipédia" on fr.wikipedia.org gives W, not F. The host
    // serves only when the title is empty. The last case is an emoji followed by a skin-tone code
    // point, and the two must stay together as one letter.
    const Case cases[] = {
        { "wikipédia", std::string("fr.wikipedia.org"), "W" },
        { "", std::string("lemonde.fr"), "L" },
        { "", std::nullopt, "?" },
        { "élan", std::nullopt, "É" },
        { "🦊 Renard", std::nullopt, "🦊" },
        { "👍🏽 bravo", std::nullopt, "👍🏽" },
    };
    for (const auto& item : cases)
        EXPECT_EQ(FaviconView::fallbackLetter(item.title, item.host), item.letter) << item.title;
}

TEST_F(FaviconViewTest, letterSizeAndFaceFollowTheTileSize)
{
    // The letter is 0.62 of the tile: 16 × 0.62 = 9.92 and 28 × 0.62 = 17.36.
    EXPECT_DOUBLE_EQ(FaviconView::letterSize(16), 9.92);
    EXPECT_EQ(FaviconView::letterFace(16), "Geist-Bold");
    EXPECT_NEAR(FaviconView::letterSize(28), 17.36, 1e-9);
    // rfind from position 0 can only match at the start, so this tests the prefix and leaves the
    // rest of the face name open.
    EXPECT_EQ(FaviconView::letterFace(28).rfind("Unbounded-", 0), 0u);
}

TEST_F(FaviconViewTest, iconChoiceCallersImageThenCacheThenLetter)
{
    setFaviconLookup([](const std::string& host) { return host == "cached.example" ? pngIcon(16, 16) : FaviconImage {}; });

    FaviconView cached(std::string("cached.example"), "Titre", 16);
    EXPECT_TRUE(cached.showsIcon());

    FaviconView missing(std::string("absent.example"), "titre", 16);
    EXPECT_FALSE(missing.showsIcon());
    EXPECT_EQ(missing.letter(), "T");

    // The lookup has nothing for this host, so the icon shown can only be the caller's.
    FaviconView given(std::string("absent.example"), "Titre", 16, pngIcon(32, 12));
    EXPECT_TRUE(given.showsIcon());

    // Bytes that are no picture fall back to the letter, never crash.
    FaviconView damaged(std::nullopt, "Abîmé", 16, bytesIcon("<html>pas une image</html>"));
    EXPECT_FALSE(damaged.showsIcon());
    EXPECT_EQ(damaged.letter(), "A");
}

TEST_F(FaviconViewTest, drawsAtItsSize)
{
    FaviconView view(std::nullopt, "x", 16, pngIcon(40, 10));
    // Start alignment keeps the box from stretching the view over the 100 pixels on offer. The 40
    // by 10 picture must not change the 16 by 16 result either.
    view.set_halign(Gtk::Align::START);
    view.set_valign(Gtk::Align::START);
    Gtk::Box box;
    box.append(view);
    show(box, 100, 100);
    EXPECT_EQ(view.get_width(), 16);
    EXPECT_EQ(view.get_height(), 16);
    // Box and view live on the stack, so they are detached before they are destroyed.
    window->unset_child();
    box.remove(view);
}

}
