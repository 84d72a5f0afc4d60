// The sidebar's stylesheet (resources/css/sidebar.css), installed for the
// default display the first time a sidebar is built.
#pragma once

namespace vantrel {

// Loads it once; later calls do nothing. Returns whether it was loaded.
bool installSidebarStylesheet();

}
