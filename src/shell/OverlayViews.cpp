/*
 * Fills three WindowSlots entries with functions that build an overlay widget on demand. They
 * capture nothing: the shared stores are fetched at the moment a widget is built.
 */
#include "shell/OverlayViews.h"

#include "library/DropzoneStore.h"
#include "library/LogbookStore.h"
#include "shell/AgentCursorOverlay.h"
#include "shell/DropzoneDrawer.h"
#include "shell/LogbookPromptView.h"
#include "shell/OverlayStylesheet.h"
#include "shell/WindowSlots.h"
#include "storage/SettingsStore.h"

namespace vantrel {

void installOverlayViews()
{
    // The overlays' stylesheet comes with the first window (BrowserWindow).
    WindowSlots::logbookPrompt = [](BrowserStore& browser, const std::shared_ptr<BrowserTab>& tab) -> Gtk::Widget* {
        // A managed widget belongs to the container it is added to, so whoever calls the slot must
        // give the returned pointer a parent.
        return Gtk::make_managed<LogbookPromptView>(browser, SettingsStore::shared(), &LogbookStore::shared(), tab);
    };
    WindowSlots::dropzoneDrawer = [](BrowserStore& browser, SettingsStore&) -> Gtk::Widget* {
        return Gtk::make_managed<DropzoneDrawer>(browser, DropzoneStore::shared());
    };
    WindowSlots::agentCursor = [](BrowserStore& browser, const Uuid& tabID) -> Gtk::Widget* {
        return Gtk::make_managed<AgentCursorOverlay>(browser, tabID);
    };
}

}
