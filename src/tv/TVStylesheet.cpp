/*
 * Passes tv.css to the shared stylesheet installer and returns its result.
 */
#include "tv/TVStylesheet.h"

#include "design/Stylesheets.h"

namespace vantrel {

bool installTVStylesheet()
{
    return installAreaStylesheet("tv.css");
}

}
