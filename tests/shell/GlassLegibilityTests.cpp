// What a person sees of the command bar over a page of black text: the
// page's lines do not read through the card, the card's own text does, in
// both schemes. Measured on the window as drawn.
#include "LiveWindow.h"

#include "design/ColorScheme.h"
#include "design/Gallery.h"
#include "platform/FileSystem.h"
#include "shell/CommandBarView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace vantrel::test {
namespace {

// The window's pixels as relative luminances (0 black, 1 white).
class Picture {
public:
    explicit Picture(const Glib::RefPtr<Gdk::Texture>& texture)
        : m_width(texture->get_width())
        , m_height(texture->get_height())
        , m_bytes(static_cast<size_t>(m_width) * m_height * 4)
    {
        texture->download(m_bytes.data(), static_cast<gsize>(m_width) * 4);
    }

    double luminance(int x, int y) const
    {
        // Premultiplied B, G, R, A in memory; the window is opaque.
        const guint8* pixel = &m_bytes[(static_cast<size_t>(y) * m_width + x) * 4];
        auto linear = [](guint8 value) {
            double channel = value / 255.0;
            return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(pixel[2]) + 0.7152 * linear(pixel[1]) + 0.0722 * linear(pixel[0]);
    }

    std::vector<double> area(const graphene_rect_t& rect) const
    {
        std::vector<double> values;
        for (int y = static_cast<int>(rect.origin.y); y < static_cast<int>(rect.origin.y + rect.size.height) && y < m_height; ++y) {
            for (int x = static_cast<int>(rect.origin.x); x < static_cast<int>(rect.origin.x + rect.size.width) && x < m_width; ++x)
                values.push_back(luminance(x, y));
        }
        return values;
    }

private:
    int m_width;
    int m_height;
    std::vector<guint8> m_bytes;
};

double deviation(const std::vector<double>& values)
{
    double mean = 0;
    for (double value : values)
        mean += value;
    mean /= static_cast<double>(values.size());
    double sum = 0;
    for (double value : values)
        sum += (value - mean) * (value - mean);
    return std::sqrt(sum / static_cast<double>(values.size()));
}

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The contrast ratio of two luminances, as the accessibility guidelines
// define it (1 to 21).
double contrast(double first, double second)
{
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

std::string blackTextPage()
{
    std::string body;
    for (int line = 0; line < 60; ++line)
        body += "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et dolore magna aliqua. "
                "Ligne "
            + std::to_string(line) + ".</p>";
    return "<html><head><meta charset=\"utf-8\"><title>Texte</title><style>body{font:18px/1.35 sans-serif;color:#000;background:#fff;margin:16px}"
           "p{margin:0 0 6px}</style></head><body>"
        + body + "</body></html>";
}

class GlassLegibilityTest : public LiveWindowTest, public ::testing::WithParamInterface<ColorScheme> { };

TEST_P(GlassLegibilityTest, thePageDoesNotReadThroughTheCommandBarAndItsOwnTextDoes)
{
    bool dark = GetParam() == ColorScheme::dark;
    world.settings.appearanceMode.set(dark ? "dark" : "light");
    PageServer server;
    server.page("/texte.html", blackTextPage());
    auto tab = addTab("Texte", server.url("/texte.html"));
    world.browser.select(tab);
    openMainWindow(1200, 780);
    setColorScheme(mainWindow(), dark ? ColorScheme::dark : ColorScheme::light);
    ASSERT_TRUE(input().available());
    ASSERT_TRUE(waitForPage(tab, server.url("/texte.html")));
    runFor(1.0);

    ASSERT_TRUE(input().key("ctrl+l"));
    ASSERT_TRUE(runUntil([&] { return view().commandBar() != nullptr && view().commandBar()->get_height() > 100; }, 5));
    CommandBarView& bar = *view().commandBar();
    runFor(0.6);
    graphene_rect_t card;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(bar.gobj()), GTK_WIDGET(mainWindow().gobj()), &card));
    // The query row right of the address: only glass there (the rows below
    // have their own selection and badges).
    graphene_rect_t glassOnly = GRAPHENE_RECT_INIT(card.origin.x + card.size.width * 0.55f, card.origin.y + 6, card.size.width * 0.4f, 46);
    // The address typed in the field, on the left of the query row.
    graphene_rect_t ownText = GRAPHENE_RECT_INIT(card.origin.x + 46, card.origin.y + 18, 200, 22);

    auto drawn = [&] {
        Glib::RefPtr<Gdk::Texture> texture;
        runUntil([&] { return static_cast<bool>(texture = renderWidget(mainWindow())); }, 5);
        return texture;
    };
    auto withBar = drawn();
    ASSERT_TRUE(withBar);
    if (const char* folder = std::getenv("VANTREL_PICTURES"))
        withBar->save_to_png(joinPath(folder, dark ? "command-bar-over-text-dark.png" : "command-bar-over-text-light.png"));
    Picture shown(withBar);

    ASSERT_TRUE(input().key("Escape"));
    ASSERT_TRUE(runUntil([&] { return view().commandBar() == nullptr; }, 5));
    runFor(0.6);
    auto withoutBar = drawn();
    ASSERT_TRUE(withoutBar);
    Picture page(withoutBar);

    // The same place of the page, uncovered, is black text on white.
    double pageDeviation = deviation(page.area(glassOnly));
    EXPECT_GT(pageDeviation, 0.15) << "the measured place holds no text";
    // Under the card only a soft wash is left of it.
    double glassDeviation = deviation(shown.area(glassOnly));
    EXPECT_LT(glassDeviation, pageDeviation / 8) << "the page's lines read through the card";
    EXPECT_LT(glassDeviation, 0.02);

    // The card's own text stands out of the glass.
    auto text = shown.area(ownText);
    double background = median(text);
    double ink = dark ? *std::max_element(text.begin(), text.end()) : *std::min_element(text.begin(), text.end());
    EXPECT_GT(contrast(ink, background), 7.0) << "ink " << ink << " on " << background;
}

INSTANTIATE_TEST_SUITE_P(BothSchemes, GlassLegibilityTest, ::testing::Values(ColorScheme::light, ColorScheme::dark),
    [](const ::testing::TestParamInfo<ColorScheme>& info) { return info.param == ColorScheme::dark ? std::string("dark") : std::string("light"); });

}
}
