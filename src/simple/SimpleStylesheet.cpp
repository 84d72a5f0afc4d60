/*
 * Hands the simple mode's stylesheet name to the shared area installer.
 */
#include "simple/SimpleStylesheet.h"

#include "design/Stylesheets.h"

namespace vantrel {

bool installSimpleStylesheet()
{
    return installAreaStylesheet("simple.css");
}

}
