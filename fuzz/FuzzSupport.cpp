/*
 * Gives the fuzz targets their means to fail, a place to write and a strict UTF-8 test. A failed
 * check prints its message and aborts, which the fuzzer records as a crash. The scratch folder is
 * made once per process, and its first use also redirects the home and XDG variables, so it has to
 * come before code that reads them.
 */
#include "FuzzSupport.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vantrel::fuzz {

void check(bool ok, const char* what)
{
    if (ok)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

const std::string& scratchFolder()
{
    static const std::string folder = [] {
        // Memory-backed when the machine has it: the stores' files come and
        // go at every input.
        std::string base = g_file_test("/dev/shm", G_FILE_TEST_IS_DIR) ? "/dev/shm" : g_get_tmp_dir();
        // Has to be a writable string, because g_mkdtemp replaces the X letters in place.
        std::string pattern = base + "/vantrel-fuzz-XXXXXX";
        char* made = g_mkdtemp(pattern.data());
        check(made != nullptr, "no scratch folder");
        std::string path = made;
        for (const char* name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" }) {
            std::string sub = path + "/" + name;
            g_mkdir_with_parents(sub.c_str(), 0700);
            g_setenv(name, sub.c_str(), true);
        }
        g_setenv("HOME", path.c_str(), true);
        return path;
    }();
    return folder;
}

bool isValidUtf8(std::string_view text)
{
    // GLib's check refuses a NUL byte, which JSON's "\u0000" makes, so the
    // bytes are checked here: no overlong forms, no surrogates, nothing past
    // U+10FFFF.
    size_t index = 0;
    while (index < text.size()) {
        auto lead = static_cast<unsigned char>(text[index]);
        size_t length = 0;
        uint32_t codePoint = 0;
        if (lead < 0x80) {
            ++index;
            continue;
        }
        // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        if (text.size() - index < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[index + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Two-byte forms need no test here, as lead C2 already gives at least 0x80. E0 80 80 fails
        // as overlong, ED A0 80 as the surrogate D800.
        if ((length == 3 && (codePoint < 0x800 || (codePoint >= 0xD800 && codePoint <= 0xDFFF)))
            || (length == 4 && (codePoint < 0x10000 || codePoint > 0x10FFFF)))
            return false;
        index += length;
    }
    return true;
}

}
