// vantrel-rule-lists: compiles one WebKit content rule list into a filter
// store folder and exits. WebKit reads a list's JSON on the thread that
// asks for the compile, which for a list of tens of thousands of rules
// takes seconds; the program runs this helper instead, so its own main
// thread never does that work and several lists compile side by side.
//
//   vantrel-rule-lists <store folder> <identifier>   (the list's JSON on stdin)
//
// Exit status 0: the list is stored under the identifier. Status 2: WebKit
// refused the list, its message on stdout. Status 1: wrong arguments or an
// unreadable input.
#include <webkit/webkit.h>

#include <algorithm>
#include <cstdio>
#include <csignal>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The program never sends a list past this (a list holds at most 150,000
// rules of at most a few kilobytes).
constexpr size_t maximumInputBytes = size_t(1) << 30;

struct Outcome {
    GMainLoop* loop { nullptr };
    int status { 1 };
    std::string message;
};

bool readInput(std::string& text)
{
    char buffer[1 << 16];
    for (;;) {
        ssize_t count = read(STDIN_FILENO, buffer, sizeof(buffer));
        if (count == 0)
            return true;
        if (count < 0)
            return false;
        if (text.size() + static_cast<size_t>(count) > maximumInputBytes)
            return false;
        text.append(buffer, static_cast<size_t>(count));
    }
}

}

int main(int argc, char** argv)
{
    if (argc != 3 || !*argv[1] || !*argv[2]) {
        std::fputs("usage: vantrel-rule-lists <store folder> <identifier> < list.json\n", stderr);
        return 1;
    }
    // A compile ends with the program that asked for it: a helper left
    // running would hold on to the program's error output and keep
    // compiling for minutes for nobody. (The parent that had already gone
    // before this line leaves the helper to the system's first process.)
    pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        return 1;
    // WebKit's compile takes seconds of processor: the program's main
    // thread, which draws its windows, comes first on a busy machine.
    setpriority(PRIO_PROCESS, 0, 10);
    std::string text;
    if (!readInput(text)) {
        std::fputs("vantrel-rule-lists: the list could not be read\n", stderr);
        return 1;
    }
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(argv[1]);
    Outcome outcome;
    outcome.loop = g_main_loop_new(nullptr, FALSE);
    auto* held = new std::string(std::move(text));
    GBytes* bytes = g_bytes_new_with_free_func(held->data(), held->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, held);
    webkit_user_content_filter_store_save(
        store, argv[2], bytes, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* outcome = static_cast<Outcome*>(data);
            GError* error = nullptr;
            WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
            if (filter) {
                outcome->status = 0;
                webkit_user_content_filter_unref(filter);
            } else {
                outcome->status = 2;
                outcome->message = error ? error->message : "Vantrel error 1";
            }
            if (error)
                g_error_free(error);
            g_main_loop_quit(outcome->loop);
        },
        &outcome);
    g_bytes_unref(bytes);
    g_main_loop_run(outcome.loop);
    g_main_loop_unref(outcome.loop);
    g_object_unref(store);
    if (outcome.status == 2) {
        // The program reads a bounded message.
        std::fwrite(outcome.message.data(), 1, std::min<size_t>(outcome.message.size(), 4096), stdout);
        std::fflush(stdout);
    }
    return outcome.status;
}
