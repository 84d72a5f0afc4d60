#include "storage/DataFolders.h"

#include "platform/FileSystem.h"
#include "storage/ZelthProfile.h"

#include <glib.h>

#include <mutex>

namespace vantrel {

std::string applicationFolder()
{
    return joinPath(g_get_user_data_dir(), "Vantrel");
}

const std::string& dataRoot()
{
    static std::once_flag once;
    static std::string root;
    std::call_once(once, [] { root = ensureDirectory(ZelthProfile::dataFolder(applicationFolder())); });
    return root;
}

namespace {

std::string subfolder(const char* name)
{
    return ensureDirectory(joinPath(dataRoot(), name));
}

}

const std::string& mediaFolder()
{
    static std::once_flag once;
    static std::string folder;
    std::call_once(once, [] { folder = subfolder("Media"); });
    return folder;
}

const std::string& faviconsFolder()
{
    static std::once_flag once;
    static std::string folder;
    std::call_once(once, [] { folder = subfolder("Favicons"); });
    return folder;
}

const std::string& dropzoneFolder()
{
    static std::once_flag once;
    static std::string folder;
    std::call_once(once, [] { folder = subfolder("Dropzone"); });
    return folder;
}

std::string websiteDataFolder()
{
    return joinPath(dataRoot(), "WebsiteData");
}

std::string websiteCacheFolder()
{
    std::string cache = joinPath(g_get_user_cache_dir(), "Vantrel");
    return ZelthProfile::dataFolder(cache);
}

}
