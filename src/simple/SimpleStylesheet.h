// The simple mode's stylesheet (resources/css/simple.css), installed for the
// default display the first time a simple screen or its card is built.
#pragma once

namespace vantrel {

// Loads it once; later calls do nothing. Returns whether it was loaded.
bool installSimpleStylesheet();

}
