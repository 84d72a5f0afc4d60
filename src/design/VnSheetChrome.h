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

#include <functional>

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

}
