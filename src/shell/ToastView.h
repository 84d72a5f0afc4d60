// One toast of the browser store as a floating capsule: a tinted icon badge
// that pops in, the title, an optional subtitle and an optional action
// button. The button runs the toast's action and takes the toast away; the
// store removes it otherwise, once its time is over.
#pragma once

#include "design/BackdropBlur.h"

#include "browser/Toast.h"
#include "design/AnimatedValue.h"
#include "design/Color.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>

namespace vantrel {

class BrowserStore;
class SymbolImage;

class ToastView : public Gtk::Box {
public:
    static constexpr double maximumWidth = 400;
    static constexpr double badgeSize = 30;

    ToastView(BrowserStore& browser, Toast toast);

    const Toast& toast() const { return m_toast; }
    // The colour of a toast's tint: a system colour name ("orange", "cyan" …)
    // or a hex text; anything else gives the design system's fallback.
    static Color tintColor(const std::string& tint);
    // The symbol the badge shows: the raised hand for a cookie toast.
    static std::string badgeSymbol(const Toast& toast);
    // Whether the toast offers a button: it needs both a label and an action.
    static bool hasAction(const Toast& toast) { return toast.actionLabel.has_value() && static_cast<bool>(toast.action); }

    Gtk::Button* actionButton() const { return m_action; }
    SymbolImage& symbol() { return *m_symbol; }
    // Runs the action, then removes the toast from the store.
    void runAction();

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void drawPop();

    BrowserStore& m_browser;
    Toast m_toast;
    Gtk::Widget* m_badge { nullptr };
    SymbolImage* m_symbol { nullptr };
    Gtk::Button* m_action { nullptr };
    // 0 → 1: the entrance (scale 0.85, from the trailing edge, fading in),
    // and the icon's pop (scale 0.3 and −25° to upright).
    AnimatedValue m_entrance { *this, 0 };
    AnimatedValue m_pop { *this, 0 };
    // The page under the capsule, blurred.
    BackdropBlur m_backdrop { *this };
};

}
