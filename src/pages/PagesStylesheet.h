// The internal pages' stylesheet (resources/css/pages.css), installed for
// the default display after the design system's.
#pragma once

namespace vantrel {

// Loads it once; later calls do nothing. Returns whether it was loaded.
bool installPagesStylesheet();

}
