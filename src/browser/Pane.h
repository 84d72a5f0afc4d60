// The two panes of the split view: primary is the left pane, secondary the
// right one.
#pragma once

namespace vantrel {

enum class Pane { primary, secondary };

}
