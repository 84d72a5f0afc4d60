#include "tv/TVFont.h"

namespace vantrel {

std::string tvFont(double size, FontWeight weight)
{
    if (size >= 17)
        return displayFontName(weight);
    return uiFontName(weight == FontWeight::regular ? FontWeight::medium : weight);
}

}
