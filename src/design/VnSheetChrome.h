// The frame of a sheet around its content: a round close button in the top
// trailing corner ("Fermer"), an optional OK bar at the bottom, and, when
// asked, Escape as the close button's shortcut. Both buttons run one close
// action: the caller's when given, otherwise the sheet's dismissal (the
// sheet window that shows the chrome is closed).
#pragma once

#include <gtkmm/button.h>
#include <gtkmm/overlay.h>
#include <gtkmm/shortcutcontroller.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <functional>
#include <string>

namespace vantrel {

class VnSheetChrome : public Gtk::Widget {
public:
    static constexpr double closeButtonSize = 24;
    static constexpr double closeButtonMargin = 10;
    static constexpr double closeFillOpacity = 0.08;

    VnSheetChrome(Gtk::Widget& content, bool ok, bool escapes, std::function<void()> close = {});
    ~VnSheetChrome() override;

    Gtk::Button& closeButton() { return *m_closeButton; }
    // Null without an OK bar.
    Gtk::Button* okButton() { return m_okButton; }
    // Null when Escape does not close.
    Glib::RefPtr<Gtk::ShortcutController> escapeShortcuts() { return m_shortcuts; }

    // Runs the close action.
    void performClose();

private:
    void releaseOverlay();

    Gtk::Overlay* m_overlay = nullptr;
    Gtk::Button* m_closeButton = nullptr;
    Gtk::Button* m_okButton = nullptr;
    Glib::RefPtr<Gtk::ShortcutController> m_shortcuts;
    std::function<void()> m_close;
    sigc::connection m_destroyConnection;
};

// A sheet's own window over the window `anchor` lies in: modal, without
// decorations or resizing, in the anchor's colour scheme, named `title`
// for the desktop's window list and screen readers. Closing it only hides
// it, so that the way it goes is told by its hide signal.
Gtk::Window* newSheetWindow(Gtk::Widget& anchor, const std::string& title, const std::string& cssClass);

// Shows the sheet with `chrome` as its content. As the sheet hides,
// whichever way it is closed, `hidden` runs (when given) and the window is
// deleted on the next turn of the main loop.
void presentSheetWindow(Gtk::Window& sheet, Gtk::Widget& chrome, std::function<void()> hidden);

// The first widget of the sheet's content that `matches` (the chrome holds
// an overlay whose main child is a box around the content), or null.
Gtk::Widget* findInSheet(Gtk::Window& sheet, const std::function<bool(Gtk::Widget&)>& matches);

// The sheet's content of type `Content`, or null.
template <class Content>
Content* sheetContent(Gtk::Window& sheet)
{
    return dynamic_cast<Content*>(findInSheet(sheet, [](Gtk::Widget& widget) { return dynamic_cast<Content*>(&widget) != nullptr; }));
}

}
