// What the local engine's server and the Ollama download site send: a
// pull's progress lines, the model list, the release's checksum list, and
// the release archive itself, unpacked into a scratch folder. Nothing they
// send crashes the program; a digest is 64 lower-case hexadecimal digits;
// nothing unpacked lies or points outside its folder.
#include "FuzzSupport.h"
#include "ai/OllamaArchive.h"
#include "ai/OllamaBackend.h"
#include "platform/FileSystem.h"
#include "platform/Uuid.h"

#include <glib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

using namespace vantrel;

namespace {

void checkInside(const std::string& folder, const std::string& root)
{
    GDir* directory = g_dir_open(folder.c_str(), 0, nullptr);
    if (!directory)
        return;
    while (const char* name = g_dir_read_name(directory)) {
        std::string path = joinPath(folder, name);
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISLNK(info.st_mode)) {
            char resolved[PATH_MAX];
            // A link's target may be missing; when it exists it is inside.
            if (realpath(path.c_str(), resolved))
                fuzz::check(std::string(resolved).starts_with(root + "/"), "an unpacked link points outside its folder");
        } else if (S_ISDIR(info.st_mode)) {
            checkInside(path, root);
        }
    }
    g_dir_close(directory);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input = fuzz::text(data, size);
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string_view::npos)
            end = input.size();
        OllamaBackend::parsePullLine(input.substr(start, end - start));
        start = end + 1;
    }
    OllamaBackend::parseModelList(input);
    if (auto digest = OllamaArchive::digestFor(input, "ollama-linux-amd64.tgz")) {
        fuzz::check(digest->size() == 64, "a digest is not 64 digits");
        for (char character : *digest)
            fuzz::check((character >= '0' && character <= '9') || (character >= 'a' && character <= 'f'), "a digest is not lower-case hexadecimal");
    }

    std::string scratch = joinPath(g_get_tmp_dir(), "ollama-fuzz-" + Uuid::random().text());
    ensurePrivateDirectory(scratch);
    std::string archive = joinPath(scratch, "release.tgz");
    std::string target = joinPath(scratch, "Ollama");
    ensurePrivateDirectory(target);
    if (FILE* file = std::fopen(archive.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
        OllamaArchive::unpack(archive, target, 64 << 20);
        char root[PATH_MAX];
        if (realpath(target.c_str(), root))
            checkInside(root, root);
    }
    removeRecursively(scratch);
    return 0;
}
