/*
 * Hands the sidebar's CSS file name to the shared stylesheet installer.
 */
#include "sidebar/SidebarStylesheet.h"

#include "design/Stylesheets.h"

namespace vantrel {

bool installSidebarStylesheet()
{
    return installAreaStylesheet("sidebar.css");
}

}
