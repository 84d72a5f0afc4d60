#include "platform/TextSearch.h"

#include <glib.h>

namespace vantrel {

std::string lowercasedForSearch(std::string_view text)
{
    bool ascii = true;
    for (unsigned char c : text) {
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        std::string result(text);
        for (auto& c : result)
            c = static_cast<char>(g_ascii_tolower(c));
        return result;
    }
    char* lowered = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    std::string result(lowered);
    g_free(lowered);
    return result;
}

}
