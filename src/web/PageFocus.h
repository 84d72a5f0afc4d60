#pragma once

#include <gtk/gtk.h>

namespace vantrel {

class BrowserStore;

// Who may keep the keyboard when the page in front is given it.
enum class PageFocusRule {
    // Nothing of the window has the keyboard: a bar that held it has just
    // let it go.
    whenNoneHasIt,
    // The page has just come to the front (opened from outside, a tab
    // shown, the window's first page): it takes the keyboard from anything
    // but a text field the person types in, a tab the person chooses with,
    // or a popover open over the window.
    unlessTypingOrChoosing,
};

// Gives the keyboard to the page of the tab in front, in `root`'s window,
// once that page is shown, if `rule` lets it take it then. False, and nothing
// happens, when the tab shows no web page.
bool focusPageInFront(BrowserStore& browser, GtkRoot* root, PageFocusRule rule = PageFocusRule::whenNoneHasIt);

// Whether `focus`, the widget that has the keyboard in `root`'s window, keeps
// it when a page comes to the front: a text field, a tab, or anything in a
// popover.
bool keepsKeyboardFromPage(GtkWidget* focus, GtkRoot* root);

}
