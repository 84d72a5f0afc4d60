/*
 * Loads profiles.css through the shared area stylesheet loader and passes on its result.
 */
#include "profiles/ProfilesStylesheet.h"

#include "design/Stylesheets.h"

namespace vantrel {

bool installProfilesStylesheet()
{
    return installAreaStylesheet("profiles.css");
}

}
