// The frame cost of the onboarding's pictures at 1280 × 800: one frame of
// the intro film at the moments that draw the most (the blurred, tilted card
// with its shadow at 2 s; the full aurora under the tracing outline at
// 4.5 s; the rising, blurred words at 6.8 s), and one frame of the aurora
// backdrop. Each iteration is one real frame of the window: the time moves
// on, the frame is drawn, rendered and shown by the program's renderer.
// The maths alone (the frame's values, the traced outline) are measured
// too.
//
// Run under a display, for instance:
//     scripts/with-display.sh build/bench/film_frame
#include "design/Fonts.h"
#include "design/Stylesheets.h"
#include "onboarding/AuroraDrawing.h"
#include "onboarding/AuroraViews.h"
#include "onboarding/FilmFrame.h"
#include "onboarding/FilmShapes.h"
#include "onboarding/VantrelFilm.h"
#include "platform/RendererChoice.h"

#include <benchmark/benchmark.h>

#include <gtkmm/init.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/window.h>

#include <chrono>

using namespace vantrel;

namespace {

struct Scene {
    Gtk::Window* window { nullptr };
    VantrelFilm* film { nullptr };
    VnAurora* aurora { nullptr };
    int frames { 0 };
};

void iterate(const std::function<bool()>& done, double seconds = 10)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, TRUE);
}

Scene& scene()
{
    static Scene built = [] {
        // The renderer the program picks for this display.
        RendererChoice::applyBeforeToolkit();
        registerAppFonts();
        gtk_init();
        Gtk::init_gtkmm_internals();
        installStylesheets();
        Scene made;
        made.window = new Gtk::Window();
        made.window->set_decorated(false);
        made.window->set_default_size(1280, 800);
        made.window->present();
        iterate([&] { return made.window->get_mapped(); });
        GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(made.window->gobj()));
        g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* count) { ++*count; }), &made.frames);
        return made;
    }();
    return built;
}

void show(Scene& scene, Gtk::Widget& content)
{
    scene.window->set_child(content);
    iterate([&] { return content.get_width() == 1280 && content.get_height() == 800; });
}

void frame(Scene& scene, Gtk::Widget& drawn)
{
    int before = scene.frames;
    drawn.queue_draw();
    iterate([&] { return scene.frames > before; });
}

void filmFrames(benchmark::State& state, double t)
{
    Scene& built = scene();
    if (!built.film) {
        built.film = Gtk::make_managed<VantrelFilm>([] { });
        built.film->reference();
    }
    show(built, *built.film);
    // A new time every frame, a few milliseconds apart, as the film runs.
    double now = t;
    for (int warm = 0; warm < 3; ++warm) {
        built.film->setFixedTime(now += 0.016);
        frame(built, *built.film);
    }
    for (auto _ : state) {
        built.film->setFixedTime(now += 0.001);
        frame(built, *built.film);
    }
}

void BM_FilmCard(benchmark::State& state)
{
    filmFrames(state, 2.0);
}

void BM_FilmOutline(benchmark::State& state)
{
    filmFrames(state, 4.5);
}

void BM_FilmTagline(benchmark::State& state)
{
    filmFrames(state, 6.8);
}

void BM_AuroraFrame(benchmark::State& state)
{
    Scene& built = scene();
    if (!built.aurora) {
        built.aurora = Gtk::make_managed<VnAurora>(0);
        built.aurora->reference();
    }
    show(built, *built.aurora);
    double phase = 0;
    for (auto _ : state) {
        built.aurora->setPhase(phase += 0.01);
        frame(built, *built.aurora);
    }
}

// The floor: a frame of the same window that draws one flat colour.
class Flat : public Gtk::Widget {
protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        GdkRGBA night { 0.03f, 0.04f, 0.12f, 1 };
        graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
        gtk_snapshot_append_color(snapshot->gobj(), &night, &area);
    }
};

void BM_FlatFrame(benchmark::State& state)
{
    Scene& built = scene();
    static Flat* flat = [] {
        auto* made = new Flat();
        made->set_hexpand(true);
        made->set_vexpand(true);
        return made;
    }();
    show(built, *flat);
    for (auto _ : state)
        frame(built, *flat);
}

// The aurora painted at its reduced size (320 × 200), without the window.
void BM_AuroraPaint(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 200);
    double phase = 0;
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        paintAurora(cr, 320, 200, phase += 0.01);
        cairo_destroy(cr);
    }
    cairo_surface_destroy(surface);
}

void BM_FrameValues(benchmark::State& state)
{
    double t = 0;
    for (auto _ : state) {
        auto values = FilmFrame::at(t += 0.001, 1280, 800);
        benchmark::DoNotOptimize(values);
    }
}

void BM_TracedOutline(benchmark::State& state)
{
    double progress = 0.5;
    for (auto _ : state) {
        auto strokes = LogoOutlineStrokes::forProgress(progress, 0.34 * 800);
        benchmark::DoNotOptimize(strokes);
        progress = progress > 0.99 ? 0.01 : progress + 0.001;
    }
}

}

BENCHMARK(BM_FilmCard)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_FilmOutline)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_FilmTagline)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_AuroraFrame)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_FlatFrame)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_AuroraPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameValues);
BENCHMARK(BM_TracedOutline)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
