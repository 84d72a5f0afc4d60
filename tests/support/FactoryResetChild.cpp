// The factory reset's own steps, unchanged, in a process of their own, for the
// settings tests. Run with "reset" on the folders its environment names (the
// test gives it a fresh home and fresh XDG folders), it resets the program,
// passwords kept, and ends as the reset ends it. Run without arguments, as
// the reset's relaunch runs the program, it writes "relaunched" to the file
// that VANTREL_RELAUNCH_MARK names.
#include "platform/FileSystem.h"
#include "settings/FactoryReset.h"

#include <glib.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) {
        const char* mark = g_getenv("VANTREL_RELAUNCH_MARK");
        if (!mark || !*mark) {
            std::fprintf(stderr, "factory_reset_child: VANTREL_RELAUNCH_MARK names no file\n");
            return 2;
        }
        return vantrel::writeAtomically("relaunched", mark) ? 0 : 2;
    }
    if (std::strcmp(argv[1], "reset") != 0) {
        std::fprintf(stderr, "usage: factory_reset_child [reset]\n");
        return 2;
    }
    // WebKit removes the profile's website data through its network process.
    if (!gtk_init_check()) {
        std::fprintf(stderr, "factory_reset_child: no display\n");
        return 2;
    }
    vantrel::FactoryReset::run(vantrel::FactoryReset::Passwords::kept, vantrel::FactoryReset::standardSteps());
    // The reset waits for WebKit on the main loop, then ends the process.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_timeout_add_seconds(120, [](gpointer) -> gboolean {
        std::fprintf(stderr, "factory_reset_child: the reset never ended the process\n");
        _exit(4);
    }, nullptr);
    g_main_loop_run(loop);
    return 3;
}
