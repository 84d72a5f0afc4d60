/*
 * Passes one fixed stylesheet name to the shared area loader and returns its result.
 */
#include "extensions/ExtensionsStylesheet.h"

#include "design/Stylesheets.h"

namespace vantrel {

bool installExtensionsStylesheet()
{
    return installAreaStylesheet("extensions.css");
}

}
