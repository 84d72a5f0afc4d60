// The name a server or page suggests for a download, through the file-name
// cleaner and the choice of a free name: the result is one plain name
// (no folder part, no control character, not hidden, within the file
// system's 255 bytes), cleaning it again changes nothing, and the free
// destination lies in the downloads folder.
#include "FuzzSupport.h"
#include "platform/FileSystem.h"
#include "web/WebDownloads.h"

#include <glib.h>

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = ensureDirectory(joinPath(fuzz::scratchFolder(), "Downloads"));
    std::string suggested(fuzz::text(data, size));

    std::string name = WebDownloads::sanitizedFileName(suggested);
    fuzz::check(!name.empty() && name.size() <= 255, "a cleaned name is empty or too long");
    fuzz::check(name.find('/') == std::string::npos && name.find('\\') == std::string::npos, "a cleaned name has a folder part");
    for (char c : name)
        fuzz::check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f, "a cleaned name holds a control character");
    fuzz::check(name.front() != '.' && name.front() != ' ' && name.back() != '.' && name.back() != ' ', "a cleaned name is hidden or ends in a dot or space");
    fuzz::check(WebDownloads::sanitizedFileName(name) == name, "cleaning a clean name changed it");

    std::string destination = WebDownloads::freeDestination(folder, name);
    char* parent = g_path_get_dirname(destination.c_str());
    bool inside = folder == parent;
    g_free(parent);
    fuzz::check(inside, "a destination lies outside the downloads folder");
    return 0;
}
