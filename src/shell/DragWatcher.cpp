/*
 * Creates the shared watcher on first use and never destroys it.
 */
#include "shell/DragWatcher.h"

namespace vantrel {

DragWatcher& DragWatcher::shared()
{
    static DragWatcher* watcher = new DragWatcher();
    return *watcher;
}

}
