// The shield's costs: compiling the built-in rule list (what the first start
// pays; later starts compile again into WebKit's store) and what the attached
// list adds to a page load, shield on against shield off. The page has 40
// ad-like containers and 30 images from its own server and nothing that the
// rules block, so the difference is the matching itself. Run under a display
// (scripts/with-display.sh).
#include "web/BuiltinRules.h"

#include "BenchPageServer.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <string>

namespace vantrel {
namespace {

// Measures WebKit content filters: the time to compile the rules, and page loads with and without
// them. compileBuiltIn() turns WebKit's asynchronous save into a blocking call by running the main
// loop through runUntil() until the callback sets a flag, and pageLoad() waits for its load signal
// in the same way. The flag passed to runUntil() must therefore be one that a callback will set.
// The page server lives in this process and answers during those same turns of the loop.
void runUntil(const bool& done)
{
    while (!done)
        g_main_context_iteration(nullptr, TRUE);
}

std::string temporaryFolder()
{
    char* path = g_dir_make_tmp("vantrel-rules-XXXXXX", nullptr);
    std::string text = path;
    g_free(path);
    return text;
}

WebKitUserContentFilter* compileBuiltIn(WebKitUserContentFilterStore* store)
{
    // The callback writes into this local through its data pointer, so the function must not
    // return before `done` is set.
    struct Result {
        bool done { false };
        WebKitUserContentFilter* filter { nullptr };
    } result;
    const std::string& json = BuiltinRules::rulesJSON();
    // The bytes refer to the JSON text without copying it, so that text has to stay in place until
    // the save ends.
    GBytes* bytes = g_bytes_new_static(json.data(), json.size());
    // The hash in the name gives a changed rule list an entry of its own in the store.
    webkit_user_content_filter_store_save(store, ("quilm.shield." + BuiltinRules::rulesHash()).c_str(), bytes, nullptr,
        [](GObject* source, GAsyncResult* async, gpointer data) {
            auto* result = static_cast<Result*>(data);
            // A failed save gives a null filter, which the callers test for; `done` is set either
            // way, so the wait ends.
            result->filter = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), async, nullptr);
            result->done = true;
        },
        &result);
    runUntil(result.done);
    g_bytes_unref(bytes);
    return result.filter;
}

void compileRuleList(benchmark::State& state)
{
    for (auto _ : state) {
        // Each round gets an empty folder and a new store, so no earlier result can be reused.
        // Pausing keeps that setup and the release out of the time.
        state.PauseTiming();
        std::string folder = temporaryFolder();
        WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder.c_str());
        state.ResumeTiming();
        WebKitUserContentFilter* filter = compileBuiltIn(store);
        state.PauseTiming();
        if (!filter)
            state.SkipWithError("the rule list did not compile");
        else
            webkit_user_content_filter_unref(filter);
        g_object_unref(store);
        state.ResumeTiming();
    }
    state.counters["rules"] = static_cast<double>(BuiltinRules::blockedHosts().size() + BuiltinRules::trackerURLPatterns().size() + BuiltinRules::scriptPathPatterns().size() + 1);
}
BENCHMARK(compileRuleList)->Unit(benchmark::kMillisecond)->Iterations(5);

std::string articleBlocks()
{
    std::string blocks;
    for (int index = 0; index < 40; ++index)
        blocks += "<div class=\"article block-" + std::to_string(index) + "\"><p>Paragraphe " + std::to_string(index) + "</p></div>";
    return blocks;
}

void pageLoad(benchmark::State& state)
{
    // These statics are made once, in the first of the two runs, and serve both, so the compile
    // stays out of the measured loops.
    static bench::BenchPageServer pages(articleBlocks());
    static std::string folder = temporaryFolder();
    static WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder.c_str());
    static WebKitUserContentFilter* filter = compileBuiltIn(store);
    bool shieldOn = state.range(0) != 0;

    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    if (shieldOn && filter)
        webkit_user_content_manager_add_filter(manager, filter);
    // The content manager can only be given to a view at construction, hence g_object_new with the
    // property.
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
    GtkWidget* window = gtk_window_new();
    gtk_window_set_child(GTK_WINDOW(window), view);
    gtk_window_present(GTK_WINDOW(window));
    bool finished = false;
    // The signal fires at several stages of a load and only the last one counts. The handler
    // writes to a local, so the window is destroyed before the function returns.
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_FINISHED)
            *static_cast<bool*>(data) = true;
    }), &finished);
    std::string address = "http://127.0.0.1:" + std::to_string(pages.port) + "/";
    // A first load starts the web process outside the measure.
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address.c_str());
    runUntil(finished);
    for (auto _ : state) {
        // Cleared before the reload starts; if it stayed true from the last load, runUntil() would
        // return at once and the round would measure no load.
        finished = false;
        // Bypassing the cache makes each round fetch the page and its images from the server
        // again.
        webkit_web_view_reload_bypass_cache(WEBKIT_WEB_VIEW(view));
        runUntil(finished);
    }
    gtk_window_destroy(GTK_WINDOW(window));
    g_object_unref(manager);
}
BENCHMARK(pageLoad)->ArgName("shield")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(30);

}
}

int main(int argc, char** argv)
{
    // The toolkit must be ready before pageLoad() creates widgets; without a display this call
    // ends the program.
    gtk_init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
