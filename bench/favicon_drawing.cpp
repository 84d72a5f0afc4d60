// The cost of storing a site icon as the cache keeps it: decoding what the
// site sent (a 48 × 48 ICO, a 256 × 256 PNG, an SVG) and drawing it into a
// 64 × 64 PNG. It runs off the main thread, once per host.
#include "library/FaviconDrawing.h"

#include <benchmark/benchmark.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

using namespace vantrel;

namespace {

std::string picture(const char* format, int side)
{
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, side, side);
    gdk_pixbuf_fill(pixbuf, 0x3366ccff);
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, nullptr, nullptr);
    std::string bytes(buffer ? buffer : "", size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

void drawIcon(benchmark::State& state, const std::string& bytes)
{
    for (auto _ : state) {
        auto png = drawFaviconPNG(bytes);
        benchmark::DoNotOptimize(png);
        if (!png)
            state.SkipWithError("the icon did not decode");
    }
    state.counters["input_bytes"] = static_cast<double>(bytes.size());
}

void drawICO(benchmark::State& state) { drawIcon(state, picture("ico", 48)); }
void drawPNG(benchmark::State& state) { drawIcon(state, picture("png", 256)); }
void drawSVG(benchmark::State& state)
{
    drawIcon(state, R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32"><circle cx="16" cy="16" r="14" fill="#36c"/>)"
                    R"(<path d="M8 16h16M16 8v16" stroke="#fff" stroke-width="3"/></svg>)");
}

}

BENCHMARK(drawICO);
BENCHMARK(drawPNG);
BENCHMARK(drawSVG);
BENCHMARK_MAIN();
