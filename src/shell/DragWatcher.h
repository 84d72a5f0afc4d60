// Which tab the user is dragging, if any: the sidebar's tab rows set it when
// a drag starts and clear it shortly after the button is released. The
// content area offers its split drop target only while it is set.
#pragma once

#include "platform/Observable.h"
#include "platform/Uuid.h"

#include <optional>

namespace vantrel {

class DragWatcher {
public:
    static DragWatcher& shared();

    Observable<std::optional<Uuid>> draggingTab;
};

}
