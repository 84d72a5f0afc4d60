#include "tv/TVBackdropLook.h"

#include <array>
#include <string_view>

namespace vantrel {

bool isHorizonBackdrop(const std::string& value)
{
    static constexpr std::array<std::string_view, 5> phases { "auto", "jour", "coucher", "brume", "nuit" };
    for (auto phase : phases) {
        if (value == phase)
            return true;
    }
    return false;
}

TVBackdropLook tvBackdropLook(const std::string& value, bool photoReadable)
{
    if (isHorizonBackdrop(value))
        return TVBackdropLook::horizon;
    if (value == "sombre")
        return TVBackdropLook::dark;
    if (value == "photo")
        return photoReadable ? TVBackdropLook::photo : TVBackdropLook::grey;
    return TVBackdropLook::grey;
}

}
