#pragma once

namespace vantrel {

// A popover takes the keyboard focus of its window while it is open, and the
// toolkit leaves that focus on the popover's (now hidden) content once it
// closes: keys, the window's shortcuts among them, then reach nothing until a
// click. Installed once for the whole program, every popover that closes
// while it holds its window's focus gives it back to the widget that had it
// before the popover opened, or to the window itself.
void installPopoverFocusReturn();

}
