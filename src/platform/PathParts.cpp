/*
 * Splits a path with GLib, copying each newly allocated result into a string before freeing it
 * with g_free.
 */
#include "platform/PathParts.h"

#include <glib.h>

namespace vantrel {

std::string parentOf(const std::string& path)
{
    char* folder = g_path_get_dirname(path.c_str());
    std::string parent = folder;
    g_free(folder);
    return parent;
}

std::string baseNameOf(const std::string& path)
{
    char* name = g_path_get_basename(path.c_str());
    std::string base = name;
    g_free(name);
    return base;
}

}
