// The edge a workspace slides in from when spaces are switched.
#pragma once

namespace vantrel {

enum class Edge { top, leading, bottom, trailing };

}
