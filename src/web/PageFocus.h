#pragma once

#include <gtk/gtk.h>

namespace vantrel {

class BrowserStore;

// Gives the keyboard to the page of the tab in front, in `root`'s window,
// once that page is shown, unless something else of the window has taken the
// keyboard by then. False, and nothing happens, when the tab shows no web
// page.
bool focusPageInFront(BrowserStore& browser, GtkRoot* root);

}
