// An urgent security fix: a dark veil over the window and a panel that
// counts down one minute on a ring before the staged update installs and
// the program starts again. "Redémarrer maintenant" does it at once; "Dans
// 10 minutes", offered once per update, puts the screen away for ten
// minutes. Showing the panel has the browser session saved first.
#pragma once

#include "design/AnimatedValue.h"
#include "design/Spring.h"
#include "platform/Connections.h"
#include "updates/SecurityRestartCountdown.h"

#include <gtkmm/overlay.h>

#include <memory>

namespace Gtk {
class Box;
class Button;
class Label;
}

namespace vantrel {

class Updater;
class UpdateHighlights;
class VnPanel;

class SecurityRestartView : public Gtk::Overlay {
public:
    static constexpr int panelWidth = 460;
    static constexpr int headerHeight = 190;
    static constexpr int ringSide = 128;
    static constexpr int textWidth = 380;
    static constexpr size_t highlightLimit = 3;
    static constexpr double veilOpacity = 0.5;
    static constexpr Spring appearSpring { 0.55, 0.82 };

    class Ring;

    SecurityRestartView(Updater& updater, SecurityRestartCountdown::Dependencies dependencies = {});
    ~SecurityRestartView() override;

    // The message and the footer for the current offer.
    static std::string message(const Updater& updater);
    static std::string footer(const Updater& updater);

    SecurityRestartCountdown& countdown() { return m_countdown; }
    Gtk::Widget& veil() const { return *m_veil; }
    VnPanel& panel() const { return *m_panel; }
    Ring& ring() const { return *m_ring; }
    Gtk::Label& numberLabel() const;
    Gtk::Label& messageLabel() const { return *m_message; }
    UpdateHighlights* highlights() const { return m_highlights; }
    // None once the postponement was used.
    Gtk::Button* postponeButton() const { return m_postpone; }
    Gtk::Button& restartButton() const { return *m_restart; }
    Gtk::Label& footerLabel() const { return *m_footer; }
    double appearance() const { return m_appear.value(); }

private:
    void updateAppearance();

    SecurityRestartCountdown m_countdown;
    Gtk::Widget* m_veil { nullptr };
    VnPanel* m_panel { nullptr };
    Ring* m_ring { nullptr };
    Gtk::Label* m_message { nullptr };
    UpdateHighlights* m_highlights { nullptr };
    Gtk::Button* m_postpone { nullptr };
    Gtk::Button* m_restart { nullptr };
    Gtk::Label* m_footer { nullptr };
    AnimatedValue m_appear { *this, 0 };
    Connections m_connections;
};

// The countdown ring: a faint full circle, the part still left drawn in a
// green gradient from the top (moving linearly over a second at each
// change), and in its middle the picture "ill-zen" over the number.
class SecurityRestartView::Ring : public Gtk::Widget {
public:
    Ring();
    ~Ring() override;

    // Seconds left of the minute; the drawn arc follows over one second.
    void setLeft(int left);
    // The arc's target, 1 full … 0 empty, and what is drawn now.
    double fraction() const { return m_fraction.target(); }
    double drawnFraction() const { return m_fraction.value(); }
    Gtk::Label& number() const { return *m_number; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    Gtk::Box* m_middle { nullptr };
    Gtk::Label* m_number { nullptr };
    AnimatedValue m_fraction { *this, 1 };
    sigc::connection m_destroyConnection;
};

}
