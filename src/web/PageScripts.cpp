/*
 * Copies a script's text out of the GResource bundle compiled into the program, looking it up by
 * file name under one fixed prefix.
 */
#include "web/PageScripts.h"

#include <gio/gio.h>

extern "C" GResource* vantrel_scripts_get_resource(void);

namespace vantrel {

std::string pageScriptText(const std::string& fileName)
{
    // Asking for the bundle also keeps its registration linked in.
    GResource* bundle = vantrel_scripts_get_resource();
    std::string path = "/studio/quilm/Vantrel/scripts/" + fileName;
    GBytes* bytes = g_resource_lookup_data(bundle, path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes)
        return {};
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // Copied by length before the unref, since the bytes own what `data` points to.
    std::string text(data, size);
    g_bytes_unref(bytes);
    return text;
}

}
