// The frame cost of the glass that floats over a page: a window of black
// text (a page stand-in) under a 640-point command-bar card, redrawn as a
// keystroke redraws it. "PlainCard" is the translucent card of the pages,
// "DenseTint" the floating card's material where nothing can be blurred,
// "Blurred" the material over pages: the text behind, blurred (its picture
// kept while the page does not change), and "BlurredPageChanging" the same
// while the page redraws under the card every frame. Each iteration is one
// real frame of the window: drawn, rendered and shown. FirstFrame measures
// the first frame with a card, which pays for the renderer's blur program.
//
// Run under a display, for instance:
//     scripts/with-display.sh build/bench/glass_frame
#include "design/BackdropBlur.h"
#include "design/GlassCard.h"
#include "design/Stylesheets.h"

#include <benchmark/benchmark.h>

#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <chrono>

using namespace vantrel;

namespace {

struct Scene {
    Gtk::Window* window { nullptr };
    Gtk::Overlay* layers { nullptr };
    Gtk::Box* page { nullptr };
    GlassCard* card { nullptr };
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
        gtk_init();
        Gtk::init_gtkmm_internals();
        installStylesheets();
        Scene made;
        made.window = new Gtk::Window();
        made.window->set_default_size(1200, 780);
        made.layers = Gtk::make_managed<Gtk::Overlay>();
        made.page = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
        made.page->add_css_class("vn-bench-page");
        for (int line = 0; line < 40; ++line) {
            auto* text = Gtk::make_managed<Gtk::Label>(
                "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore. Ligne " + std::to_string(line));
            text->set_xalign(0);
            made.page->append(*text);
        }
        made.layers->set_child(*made.page);
        BackdropBlur::markBackdrop(*made.layers, nullptr);
        made.window->set_child(*made.layers);
        made.window->present();
        iterate([&] { return made.window->get_mapped(); });
        GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(made.window->gobj()));
        g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* count) { ++*count; }), &made.frames);
        return made;
    }();
    return built;
}

void showCard(Scene& scene, bool floating)
{
    if (scene.card)
        scene.layers->remove_overlay(*scene.card);
    scene.card = Gtk::make_managed<GlassCard>(18, 0.22);
    scene.card->setFloating(floating);
    auto* content = Gtk::make_managed<Gtk::Label>("Rechercher ou saisir une adresse…");
    content->set_size_request(640, 400);
    scene.card->setChild(content);
    scene.card->set_halign(Gtk::Align::CENTER);
    scene.card->set_valign(Gtk::Align::START);
    scene.card->set_margin_top(90);
    scene.layers->add_overlay(*scene.card);
}

// One frame with the card drawn again.
void frame(Scene& scene)
{
    int before = scene.frames;
    scene.card->queue_draw();
    iterate([&] { return scene.frames > before; });
}

void cardFrames(benchmark::State& state, bool floating, bool blurred)
{
    Scene& built = scene();
    if (blurred)
        BackdropBlur::markBackdrop(*built.layers, nullptr);
    else
        BackdropBlur::unmarkBackdrop(*built.layers);
    showCard(built, floating);
    for (int warm = 0; warm < 3; ++warm)
        frame(built);
    for (auto _ : state)
        frame(built);
}

void BM_PlainCard(benchmark::State& state)
{
    cardFrames(state, false, false);
}

void BM_DenseTint(benchmark::State& state)
{
    cardFrames(state, true, false);
}

void BM_Blurred(benchmark::State& state)
{
    cardFrames(state, true, true);
}

// The page redraws under the card (a scroll, an animation): the blurred
// picture is made again for each frame.
void BM_BlurredPageChanging(benchmark::State& state)
{
    Scene& built = scene();
    BackdropBlur::markBackdrop(*built.layers, nullptr);
    showCard(built, true);
    for (int warm = 0; warm < 3; ++warm)
        frame(built);
    for (auto _ : state) {
        built.page->queue_draw();
        frame(built);
    }
}

void BM_FirstFrame(benchmark::State& state)
{
    // Run first, alone: the first frame that draws a blur.
    Scene& built = scene();
    for (auto _ : state) {
        showCard(built, true);
        frame(built);
    }
}

}

BENCHMARK(BM_FirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCard)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_DenseTint)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Blurred)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_BlurredPageChanging)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_MAIN();
