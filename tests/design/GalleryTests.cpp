/*
 * Renders the gallery window to a PNG and measures the pixels read back, walks its widget tree for
 * accessible names, and runs sample command lines through takeGalleryRequest. The picture goes
 * from the laid-out content to a file, then a texture, then the byte buffer of Pixels, whose upper
 * and lower halves are measured apart. Only the picture test presents its window; the tree walk
 * works on one that was never shown.
 */
#include "DesignTestSupport.h"
#include "design/Gallery.h"
#include "design/VnSegmented.h"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/text.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace vantrel {

namespace {

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<guint8> bytes;

    // Rows are packed without padding, four bytes to a pixel: at width 100, x 3 and y 2 start at
    // byte 812. Both must lie inside the picture.
    const guint8* at(int x, int y) const { return bytes.data() + (static_cast<size_t>(y) * width + x) * 4; }
    // The weights add up to 1, so the result runs from 0 for black to 1 for white. Row `bottom` is
    // left out, and the range must hold at least one row, since the sum is divided by its pixel
    // count.
    double meanLuminance(int top, int bottom) const
    {
        double sum = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < width; ++x) {
                const guint8* pixel = at(x, y);
                // Memory order B, G, R, A (premultiplied).
                sum += 0.2126 * pixel[2] + 0.7152 * pixel[1] + 0.0722 * pixel[0];
            }
        }
        return sum / (static_cast<double>(width) * (bottom - top) * 255);
    }
};

Pixels download(const Glib::RefPtr<Gdk::Texture>& texture)
{
    Pixels pixels { texture->get_width(), texture->get_height(), {} };
    // GDK writes through the bare pointer, so the buffer needs its full size first; the stride
    // passed below is the one at() counts on.
    pixels.bytes.resize(static_cast<size_t>(pixels.width) * pixels.height * 4);
    gdk_texture_download(texture->gobj(), pixels.bytes.data(), static_cast<gsize>(pixels.width) * 4);
    return pixels;
}

bool labelledWithin(Gtk::Widget& widget)
{
    return test::findWidget(widget, [](Gtk::Widget& candidate) {
        auto* label = dynamic_cast<Gtk::Label*>(&candidate);
        return label && !label->get_text().empty();
    });
}

}

TEST(GalleryTests, theGalleryRendersBothSchemesToAPicture)
{
    std::unique_ptr<Gtk::Window> window(makeGalleryWindow());
    window->present();
    ASSERT_TRUE(test::runUntil([&] { return window->get_mapped(); }));
    // A mapped window may not be laid out yet, and the picture is compared with the content's size
    // below.
    test::runFor(0.4);

    test::TemporaryFolder folder;
    std::string path = folder.file("gallery.png");
    Gtk::Widget* content = window->get_child();
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(writeWidgetPng(*content, path));

    auto texture = Gdk::Texture::create_from_filename(path);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->get_width(), content->get_width());
    EXPECT_EQ(texture->get_height(), content->get_height());
    Pixels pixels = download(texture);

    // Not blank: many colours, opaque, and the dark half darker than the light one.
    std::set<uint32_t> colors;
    for (int y = 0; y < pixels.height; y += 3) {
        for (int x = 0; x < pixels.width; x += 3) {
            const guint8* pixel = pixels.at(x, y);
            colors.insert(static_cast<uint32_t>(pixel[0]) | pixel[1] << 8 | pixel[2] << 16);
        }
    }
    EXPECT_GT(colors.size(), 500u);
    EXPECT_EQ(pixels.at(pixels.width / 2, pixels.height / 2)[3], 255);
    double light = pixels.meanLuminance(0, pixels.height / 2);
    // With an odd height the middle row falls in this half: 401 rows split into 200 and 201.
    double dark = pixels.meanLuminance(pixels.height / 2, pixels.height);
    EXPECT_GT(light, 0.6);
    EXPECT_LT(dark, 0.35);
    window->destroy();
}

TEST(GalleryTests, everyControlOfTheGalleryHasAnAccessibleName)
{
    std::unique_ptr<Gtk::Window> window(makeGalleryWindow());
    int controls = 0;
    test::forEachWidget(*window, [&](Gtk::Widget& widget) {
        // The casts also accept subclasses, so toggle buttons count, as does the text widget
        // inside an entry.
        if (!dynamic_cast<Gtk::Button*>(&widget) && !dynamic_cast<Gtk::Text*>(&widget))
            return;
        ++controls;
        EXPECT_TRUE(test::hasAnyAccessibleLabel(widget) || labelledWithin(widget)) << G_OBJECT_TYPE_NAME(widget.gobj());
    });
    // A walk that met no controls would otherwise pass without checking anything.
    EXPECT_GT(controls, 30);
    window->destroy();
}

TEST(GalleryTests, theGalleryArgumentsAreTakenOutOfTheCommandLine)
{
    // The words are taken by value so that argv points at writable strings that outlive the call.
    auto parse = [](std::vector<std::string> words) {
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(words.size());
        auto request = takeGalleryRequest(argc, argv.data());
        // The call is expected to lower argc and close the gaps in argv, so the first argc entries
        // are what it left. They are copied before `words` goes away.
        std::vector<std::string> left(argv.begin(), argv.begin() + argc);
        return std::pair { request, left };
    };
    auto [none, untouched] = parse({ "vantrel", "https://example.org" });
    EXPECT_FALSE(none);
    EXPECT_EQ(untouched, (std::vector<std::string> { "vantrel", "https://example.org" }));

    auto [open, rest] = parse({ "vantrel", "--gallery", "--verbose" });
    ASSERT_TRUE(open);
    EXPECT_FALSE(open->pngPath);
    EXPECT_EQ(rest, (std::vector<std::string> { "vantrel", "--verbose" }));

    auto [png, left] = parse({ "vantrel", "--gallery-png", "/tmp/out.png" });
    ASSERT_TRUE(png);
    EXPECT_EQ(png->pngPath, "/tmp/out.png");
    EXPECT_EQ(left, (std::vector<std::string> { "vantrel" }));

    // Without its file the flag is not the gallery's and is left alone.
    auto [dangling, kept] = parse({ "vantrel", "--gallery-png" });
    EXPECT_FALSE(dangling);
    EXPECT_EQ(kept, (std::vector<std::string> { "vantrel", "--gallery-png" }));
}

}
