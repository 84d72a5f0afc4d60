// The keys a tab answers where it is listed, whether as a row of the
// sidebar or as a chip of the top bar: Return or Space shows it, Delete
// closes it, Shift+F10 or the Menu key opens its menu.
#pragma once

#include <gdkmm/enums.h>

#include <memory>

namespace Gtk {
class Widget;
}

namespace vantrel {

class BrowserStore;
class BrowserTab;

enum class TabKey { other, show, close, menu };

// What `key` pressed with `modifiers` asks of a listed tab.
TabKey tabKeyFor(unsigned key, Gdk::ModifierType modifiers);

// Closes `tab` for the key pressed on `item`, its row or chip. The item
// goes with its tab, and the keyboard with it: it goes to the page in
// front, never left on nothing for the next Space to find the window's
// first button. A tab whose closing waits for a question keeps its item
// and the keyboard.
void closeTabFromKeyboard(BrowserStore& store, std::shared_ptr<BrowserTab> tab, Gtk::Widget& item);

}
