// The extension views' stylesheet (resources/css/extensions.css), loaded
// once after the design system's.
#pragma once

namespace vantrel {

bool installExtensionsStylesheet();

}
