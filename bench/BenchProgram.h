// What the benchmarks on the whole program share: fresh folders for its
// files, the program started as main.cpp starts it (the renderer chosen as
// there, every part installed, one browser window), the main loop turned
// until a condition holds, and the frames a window paints counted.
#pragma once

#include "platform/FileSystem.h"
#include "platform/RendererChoice.h"
#include "program/ProgramParts.h"
#include "shell/BrowserWindow.h"
#include "shell/QuilmApp.h"
#include "storage/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <glib.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace vantrel::bench {

// Turns the main loop until `done` answers true, or `seconds` have passed
// (then answers false). `longestTurn`, when given, receives the longest
// turn in seconds: how long the window stopped answering at most.
inline bool iterate(const std::function<bool()>& done, double seconds = 120, double* longestTurn = nullptr)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Wakes the loop now and then, so that a deadline passes on a calm window.
    guint wake = g_timeout_add(20, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool met = true;
    if (longestTurn)
        *longestTurn = 0;
    while (!done()) {
        auto start = std::chrono::steady_clock::now();
        if (start >= deadline) {
            met = false;
            break;
        }
        g_main_context_iteration(nullptr, TRUE);
        if (longestTurn)
            *longestTurn = std::max(*longestTurn, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    g_source_remove(wake);
    return met;
}

// How long `step` took, in seconds: what a person's key or click does as
// its event is handled belongs to that turn of the loop, though a benchmark
// calls it outside the loop.
inline double timedStep(const std::function<void()>& step)
{
    auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Counts the frames a widget's window paints from now on, and calls
// `painted` after each. The clock is held: the window may go first.
class PaintedFrames {
public:
    explicit PaintedFrames(Gtk::Widget& widget, std::function<void()> painted = {})
        : m_clock(gtk_widget_get_frame_clock(widget.gobj()))
        , m_painted(std::move(painted))
    {
        if (m_clock) {
            g_object_ref(m_clock);
            m_handler = g_signal_connect_swapped(m_clock, "after-paint", G_CALLBACK(+[](PaintedFrames* self) {
                ++self->m_count;
                if (self->m_painted)
                    self->m_painted();
            }), this);
        }
    }
    ~PaintedFrames()
    {
        if (m_clock) {
            if (g_signal_handler_is_connected(m_clock, m_handler))
                g_signal_handler_disconnect(m_clock, m_handler);
            g_object_unref(m_clock);
        }
    }
    PaintedFrames(const PaintedFrames&) = delete;
    PaintedFrames& operator=(const PaintedFrames&) = delete;

    int count() const { return m_count; }

private:
    GdkFrameClock* m_clock;
    std::function<void()> m_painted;
    gulong m_handler { 0 };
    int m_count { 0 };
};

// Points the program's folders at a fresh one, removed on destruction: its
// files never reach the user's. `data()` is where the program keeps its own.
class FreshFolders {
public:
    FreshFolders()
        : m_root(g_dir_make_tmp("vantrel-bench-XXXXXX", nullptr))
    {
        setenv("XDG_DATA_HOME", (m_root + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_root + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (m_root + "/cache").c_str(), 1);
        setenv("HOME", m_root.c_str(), 1);
        ensureDirectory(m_root + "/data");
        ensureDirectory(data());
    }
    ~FreshFolders() { removeRecursively(m_root); }
    FreshFolders(const FreshFolders&) = delete;
    FreshFolders& operator=(const FreshFolders&) = delete;

    std::string data() const { return m_root + "/data/Vantrel"; }

private:
    std::string m_root;
};

struct WholeProgram {
    Glib::RefPtr<QuilmApp> application;
    BrowserWindow* window { nullptr };
};

// Starts the program with the welcome already gone through, runs `prepare`
// on its stores before the window opens, and shows one browser window of
// the given size.
inline WholeProgram startWholeProgram(int width, int height, const std::function<void()>& prepare = {})
{
    RendererChoice::applyBeforeToolkit();
    installProgramParts();
    SettingsStore::shared().hasOnboarded.set(true);
    SettingsStore::shared().termsAccepted.set(true);
    if (prepare)
        prepare();
    WholeProgram made;
    made.application = QuilmApp::create();
    made.application->register_application();
    made.window = &made.application->openWindow();
    made.window->set_default_size(width, height);
    made.window->present();
    iterate([&] { return made.window->get_mapped() && made.window->get_width() > 0; });
    return made;
}

// The first view of type `View` shown (mapped) in `widget` or below it.
template<typename View>
View* findShown(GtkWidget* widget)
{
    if (auto* view = dynamic_cast<View*>(Glib::wrap(widget)); view && gtk_widget_get_mapped(widget))
        return view;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (auto* found = findShown<View>(child))
            return found;
    }
    return nullptr;
}

// The program started once for the whole run with a window of the given
// size, `fill` run on its stores once the window shows, after its first
// frames have settled.
inline WholeProgram& settledWholeProgram(int width, int height, const std::function<void()>& fill = {})
{
    static WholeProgram built = [&] {
        WholeProgram made = startWholeProgram(width, height);
        if (fill)
            fill();
        PaintedFrames settled(*made.window);
        iterate([&] { return settled.count() >= 3; });
        return made;
    }();
    return built;
}

// Runs the benchmarks named on the command line with the program's files
// in fresh folders; `prepare` writes what the program finds there at start.
inline int runWholeProgramBenchmarks(int argc, char** argv, const std::function<void(const FreshFolders&)>& prepare = {})
{
    FreshFolders folders;
    if (prepare)
        prepare(folders);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}
