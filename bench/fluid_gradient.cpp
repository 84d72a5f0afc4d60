// One frame of the moving colour field at 1440 × 900, as the software
// renderer draws it: the 3 × 3 mesh rasterised at a sixth of the size,
// scaled up smoothly, then the grain; and the blob field for other colour
// counts. Aim: under 8 ms a frame (30 frames a second leave 33 ms).
#include "design/FluidGradient.h"
#include "design/SceneKind.h"

#include <benchmark/benchmark.h>

#include <cairo.h>

namespace {

void frame(benchmark::State& state, const std::vector<vantrel::Color>& colors)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1440, 900);
    cairo_t* cr = cairo_create(surface);
    double t = 7.8e8;
    for (auto _ : state) {
        vantrel::FluidGradient::paintFrame(cr, colors, t, 1440, 900);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        t += 1.0 / 30;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void meshFrame(benchmark::State& state)
{
    frame(state, vantrel::scenePalette(vantrel::SceneKind::aurora));
}

void meshOnly(benchmark::State& state)
{
    auto colors = vantrel::scenePalette(vantrel::SceneKind::aurora);
    double t = 7.8e8;
    for (auto _ : state) {
        cairo_surface_t* mesh = vantrel::FluidGradient::renderMesh(colors, t, 240, 150);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(mesh));
        cairo_surface_destroy(mesh);
        t += 1.0 / 30;
    }
}

void blobFrame(benchmark::State& state)
{
    auto colors = vantrel::scenePalette(vantrel::SceneKind::lagoon);
    colors.pop_back();
    frame(state, colors);
}

}

BENCHMARK(meshFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(meshOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(blobFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
