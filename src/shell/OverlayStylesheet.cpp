/*
 * Passes overlays.css to the area stylesheet installer and returns its answer.
 */
#include "shell/OverlayStylesheet.h"

#include "design/Stylesheets.h"

namespace vantrel {

bool installOverlayStylesheet()
{
    return installAreaStylesheet("overlays.css");
}

}
