// The compact card of one toast: its icon badge, title and subtitle, and
// the toast's action button, or a close button under the pointer. Its
// buttons take the toast off the screen; the notice history keeps it.
#pragma once

#include "browser/Toast.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>

namespace vantrel {

class BrowserStore;
class SymbolImage;

class QuietNotice : public Gtk::Box {
public:
    QuietNotice(BrowserStore& store, Toast toast);

    const Toast& toast() const { return m_toast; }
    // The badge's symbol: the raised hand for a cookie notice, else the icon.
    static std::string badgeSymbol(const Toast& toast);
    static bool hasActionButton(const Toast& toast) { return toast.actionLabel && toast.action; }
    // The widest an action's label is drawn, in characters.
    static constexpr int maximumActionCharacters = 16;
    Gtk::Button* actionButton() const { return m_actionButton; }
    Gtk::Button* closeButton() const { return m_closeButton; }

private:
    void setHover(bool hover);
    void removeToast();

    BrowserStore& m_store;
    Toast m_toast;
    Gtk::Button* m_actionButton { nullptr };
    Gtk::Button* m_closeButton { nullptr };
};

}
