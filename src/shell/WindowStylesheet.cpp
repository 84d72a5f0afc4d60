/*
 * Names the sheet and passes on the shared installer's answer unchanged.
 */
#include "shell/WindowStylesheet.h"

#include "design/Stylesheets.h"

namespace vantrel {

bool installWindowStylesheet()
{
    return installAreaStylesheet("window.css");
}

}
