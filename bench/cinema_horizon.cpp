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

void homeEmblem(benchmark::State& state)
{
    drawFrame(state, 72, 38, -1);
}
BENCHMARK(homeEmblem)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
