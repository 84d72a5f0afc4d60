// The window of the TV mode: black, undecorated, sized to one whole monitor
// and then put into full screen. It hides the pointer until the mouse really
// moves. TVManager creates, owns and tears it down.
#pragma once

#include <gtkmm/window.h>

#include <functional>

namespace vantrel {

class TVWindow : public Gtk::Window {
public:
    TVWindow();
    ~TVWindow() override;

    // Hides the pointer over the window until the mouse moves.
    void hideCursorUntilMouseMoves();
    bool isCursorHidden() const { return m_cursorHidden; }

private:
    void onMotion(double x, double y);

    bool m_cursorHidden { false };
    bool m_hasPointerPosition { false };
    double m_pointerX { 0 };
    double m_pointerY { 0 };
};

}
