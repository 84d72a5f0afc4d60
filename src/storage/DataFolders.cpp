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
    std::call_once(once, [] {
        // The application's folder holds the journal and the other profiles:
        // it is the user's alone, like every folder below it.
        // These folders may be links a person made to keep them on
        // another disk: they are followed. Every folder inside is the
        // program's own and never is.
        ensurePrivateDirectory(applicationFolder(), FinalLink::follow);
        root = ZelthProfile::dataFolder(applicationFolder());
        if (root != applicationFolder())
            ensurePrivateDirectory(joinPath(applicationFolder(), "Profiles"), FinalLink::follow);
        ensurePrivateDirectory(root, FinalLink::follow);
    });
    return root;
}

namespace {

std::string subfolder(const char* name)
{
    return ensurePrivateDirectory(joinPath(dataRoot(), name));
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

// The website data and cache folders are made private here, before the web
// engine writes its first cookie or cache entry into them.
std::string websiteDataFolder()
{
    return ensurePrivateDirectory(joinPath(dataRoot(), "WebsiteData"));
}

std::string websiteCacheFolder()
{
    // Like the data folder, the cache folder of the program and of a
    // profile may be a person's link to another disk.
    std::string cache = ensurePrivateDirectory(joinPath(g_get_user_cache_dir(), "Vantrel"), FinalLink::follow);
    std::string folder = ZelthProfile::dataFolder(cache);
    if (folder != cache)
        ensurePrivateDirectory(joinPath(cache, "Profiles"), FinalLink::follow);
    return ensurePrivateDirectory(folder, FinalLink::follow);
}

}
