// The TV player's glow sample on a 1920×1080 page: the snapshot of the
// visible page (the web process renders it and hands a texture back), the
// read of the texture scaled down to a small grid, and its mean colour.
// "Sample" is one whole sample, as the player takes one every 2 s;
// "MeanOnly" the part that runs on the main thread once the texture is
// there (scaled down by the window's renderer), "MeanWithoutRenderer" the
// fallback that reads the whole picture. Wall time is reported (the snapshot waits on the web process).
//
// Run under a display, for instance:
//     VANTREL_SCREEN_SIZE=1920x1080 scripts/with-display.sh build/bench/tv_glow
#include "tv/TVGlow.h"

#include <benchmark/benchmark.h>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <vector>

namespace {

struct Page {
    Page()
    {
        gtk_init();
        window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 1920, 1080);
        view = WEBKIT_WEB_VIEW(webkit_web_view_new());
        gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
        gtk_window_present(GTK_WINDOW(window));
        webkit_web_view_load_html(view,
            "<html><body style='margin:0;height:100vh;background:linear-gradient(90deg,#CC0000,#2040A0)'>"
            "<h1 style='color:white;font-size:80px'>Film du soir</h1></body></html>",
            "http://127.0.0.1/");
        wait([&] { return !webkit_web_view_is_loading(view) && gtk_widget_get_width(GTK_WIDGET(view)) > 0; }, 30);
        // The first snapshot pays for the web process's start-up.
        sample();
    }

    template<typename Done>
    static bool wait(Done done, double seconds)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            g_main_context_iteration(nullptr, TRUE);
        }
        return true;
    }

    GdkTexture* snapshot()
    {
        GdkTexture* result = nullptr;
        bool done = false;
        vantrel::takePageSnapshot(view, [&](GdkTexture* texture) {
            result = texture ? GDK_TEXTURE(g_object_ref(texture)) : nullptr;
            done = true;
        });
        wait([&] { return done; }, 10);
        return result;
    }

    std::optional<vantrel::GlowRGB> sample()
    {
        GdkTexture* texture = snapshot();
        auto mean = vantrel::meanColor(texture, gtk_native_get_renderer(GTK_NATIVE(window)));
        if (texture)
            g_object_unref(texture);
        return mean;
    }

    GtkWidget* window { nullptr };
    WebKitWebView* view { nullptr };
};

Page& page()
{
    static Page* instance = new Page;
    return *instance;
}

void Sample(benchmark::State& state)
{
    auto& shared = page();
    for (auto _ : state) {
        auto mean = shared.sample();
        benchmark::DoNotOptimize(mean);
    }
}
BENCHMARK(Sample)->Unit(benchmark::kMillisecond)->UseRealTime();

// The main thread's part with the window's renderer, a new snapshot each
// time (nothing cached by the renderer).
void MeanOnly(benchmark::State& state)
{
    auto& shared = page();
    GdkTexture* texture = shared.snapshot();
    state.counters["width"] = texture ? gdk_texture_get_width(texture) : 0;
    for (auto _ : state) {
        state.PauseTiming();
        g_object_unref(texture);
        texture = shared.snapshot();
        state.ResumeTiming();
        auto mean = vantrel::meanColor(texture, gtk_native_get_renderer(GTK_NATIVE(shared.window)));
        benchmark::DoNotOptimize(mean);
    }
    if (texture)
        g_object_unref(texture);
}
BENCHMARK(MeanOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// Without a renderer: the whole picture read on the main thread.
void MeanWithoutRenderer(benchmark::State& state)
{
    auto& shared = page();
    GdkTexture* texture = shared.snapshot();
    for (auto _ : state) {
        auto mean = vantrel::meanColor(texture);
        benchmark::DoNotOptimize(mean);
    }
    g_object_unref(texture);
}
BENCHMARK(MeanWithoutRenderer)->Unit(benchmark::kMillisecond)->UseRealTime();

}

BENCHMARK_MAIN();
