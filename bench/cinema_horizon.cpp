// One frame of the cinema horizon, drawn with cairo as its view does: the
// whole picture at full screen with the sun rising and the light sweep in
// the middle (the intro's costliest frame), and the emblem's small still
// picture. The view redraws at most 30 times a second, and only while its
// reflections move.
//
//     build/bench/cinema_horizon
#include "tv/CinemaHorizon.h"

#include <benchmark/benchmark.h>

#include <cairo.h>

namespace {

void drawFrame(benchmark::State& state, int width, int height, double shine)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    double time = 1000;
    for (auto _ : state) {
        vantrel::CinemaHorizon::draw(cr, width, height, 0.7, 1, shine, time);
        cairo_surface_flush(surface);
        time += 1.0 / 30;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void fullScreenWithSweep(benchmark::State& state)
{
    drawFrame(state, 1920, 1080, 0.5);
}
BENCHMARK(fullScreenWithSweep)->Unit(benchmark::kMillisecond);

void fullScreenWithoutSweep(benchmark::State& state)
{
    drawFrame(state, 1920, 1080, -1);
}
BENCHMARK(fullScreenWithoutSweep)->Unit(benchmark::kMillisecond);

// A frame once the sun stands still: the background painted back from its
// picture, the reflections drawn over it.
void fullScreenOverStillBackground(benchmark::State& state)
{
    const int width = 1920;
    const int height = 1080;
    cairo_surface_t* background = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* painter = cairo_create(background);
    vantrel::CinemaHorizon::drawBackground(painter, width, height, 1);
    cairo_destroy(painter);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    double time = 1000;
    for (auto _ : state) {
        cairo_set_source_surface(cr, background, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        vantrel::CinemaHorizon::drawForeground(cr, width, height, 1, -1, time);
        cairo_surface_flush(surface);
        time += 1.0 / 30;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    cairo_surface_destroy(background);
}
BENCHMARK(fullScreenOverStillBackground)->Unit(benchmark::kMillisecond);

void homeEmblem(benchmark::State& state)
{
    drawFrame(state, 72, 38, -1);
}
BENCHMARK(homeEmblem)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
