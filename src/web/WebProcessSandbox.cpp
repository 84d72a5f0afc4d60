#include "web/WebProcessSandbox.h"

#include "platform/FileSystem.h"
#include "platform/Resources.h"

#include <webkit/webkit.h>

#include <glib/gstdio.h>
#include <sys/stat.h>

namespace vantrel::WebProcessSandbox {

namespace {

bool preparedOnce = false;

// A cache folder of the program's own that the sandbox will show: a link in
// its place would show the web processes whatever it points to, so it is
// taken away (the link alone, never what it points to) and a real folder
// made.
void makeRealFolder(const std::string& path)
{
    struct stat status {};
    if (g_lstat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
        g_remove(path.c_str());
    ensurePrivateDirectory(path);
}

}

std::string moduleFolder()
{
    std::string executable = Resources::executablePath();
    std::string folder;
    if (!executable.empty()) {
        gchar* parent = g_path_get_dirname(executable.c_str());
        folder = parent;
        g_free(parent);
    }
    constexpr const char* module = "libvantrel_web_process.so";
    if (!folder.empty()) {
        for (const auto& candidate : { joinPath(folder, "../lib/vantrel/web-process"), joinPath(folder, "webprocess") }) {
            if (fileExists(joinPath(candidate, module))) {
                gchar* canonical = g_canonicalize_filename(candidate.c_str(), nullptr);
                std::string found = canonical;
                g_free(canonical);
                return found;
            }
        }
    }
    return VANTREL_WEB_PROCESS_BUILD_DIR;
}

std::string carriedFolder()
{
    return joinPath(joinPath(g_get_user_cache_dir(), "Vantrel"), "WebProcess");
}

bool prepared()
{
    return preparedOnce;
}

void prepare()
{
    if (preparedOnce)
        return;
    preparedOnce = true;
    WebKitWebContext* context = webkit_web_context_get_default();
    std::string module = moduleFolder();
    webkit_web_context_set_web_process_extensions_directory(context, module.c_str());
    if (directoryExists(module))
        webkit_web_context_add_path_to_sandbox(context, module.c_str(), TRUE);
    std::string carried = carriedFolder();
    makeRealFolder(carried);
    if (directoryExists(carried))
        webkit_web_context_add_path_to_sandbox(context, carried.c_str(), TRUE);
}

}
