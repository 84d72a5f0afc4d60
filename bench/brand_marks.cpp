// The cost of drawing the brand marks on the CPU, as the toolkit's cairo
// nodes do: a globe body at the sizes the views use, and one frame of the
// moving mascot (every layer it builds for the renderer). The mascot
// redraws at most 30 times a second while it moves, so a frame must stay
// far under 33 ms. The mascot's part needs the toolkit, so run it under a
// display: scripts/with-display.sh build/bench/brand_marks
#include "design/VantrelGlobe.h"
#include "design/ZidoreView.h"

#include <benchmark/benchmark.h>

#include <cairo.h>
#include <gtk/gtk.h>

using namespace vantrel;

namespace {

void globeBody(benchmark::State& state)
{
    double size = static_cast<double>(state.range(0));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(size), static_cast<int>(size));
    double assemble = 0.3;
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        // An assembling globe: every part, the band trimmed along its curve.
        VantrelGlobe::drawBody(cr, { .size = size, .assemble = assemble, .shine = 0.4, .rim = true });
        cairo_destroy(cr);
        assemble = assemble >= 1 ? 0.3 : assemble + 0.01;
    }
    cairo_surface_destroy(surface);
}

void mascotFrame(benchmark::State& state)
{
    double size = static_cast<double>(state.range(0));
    // The software renderer: the whole frame, blurs and shadows included,
    // drawn into a picture of the mascot's reach.
    GskRenderer* renderer = gsk_cairo_renderer_new();
    if (!gsk_renderer_realize(renderer, nullptr, nullptr)) {
        state.SkipWithError("no offscreen renderer");
        g_object_unref(renderer);
        return;
    }
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(static_cast<float>(-0.2 * size), static_cast<float>(-0.2 * size), static_cast<float>(1.4 * size),
        static_cast<float>(1.4 * size));
    double t = 800000000;
    for (auto _ : state) {
        GtkSnapshot* snapshot = gtk_snapshot_new();
        ZidoreView::draw(snapshot, size, ZidorePose::at(ZidoreMood::dancing, t, size, {}, false));
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        GdkTexture* texture = node ? gsk_renderer_render_texture(renderer, node, &viewport) : nullptr;
        benchmark::DoNotOptimize(texture);
        g_clear_object(&texture);
        if (node)
            gsk_render_node_unref(node);
        t += 1.0 / 30;
    }
    gsk_renderer_unrealize(renderer);
    g_object_unref(renderer);
}

}

BENCHMARK(globeBody)->Arg(36)->Arg(64)->Arg(200);

int main(int argc, char** argv)
{
    // The renderer's node types come with the toolkit; without a display
    // only the globe is measured.
    if (!gtk_init_check())
        benchmark::AddCustomContext("mascot", "skipped: no display");
    else
        BENCHMARK(mascotFrame)->Arg(40)->Arg(96);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
