/*
 * Passes one stylesheet name to the shared installer and returns its result.
 */
#include "pages/PagesStylesheet.h"

#include "design/Stylesheets.h"

namespace vantrel {

bool installPagesStylesheet()
{
    return installAreaStylesheet("pages.css");
}

}
