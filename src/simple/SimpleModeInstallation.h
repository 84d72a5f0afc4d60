// Puts the simple mode into the program, once, at start: its screen into
// the root view's place for it, and its card into the general pane of the
// settings.
#pragma once

namespace vantrel {

void installSimpleMode();

}
