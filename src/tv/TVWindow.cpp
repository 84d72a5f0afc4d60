#include "tv/TVWindow.h"

#include "platform/Localize.h"

#include <gdkmm/cursor.h>
#include <gtkmm/eventcontrollermotion.h>

namespace vantrel {

TVWindow::TVWindow()
{
    set_title(L("Vantrel Cinéma"));
    set_decorated(false);
    add_css_class("tv-window");

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double x, double y) {
        // Where the pointer rests when the window appears is no movement.
        m_pointerX = x;
        m_pointerY = y;
        m_hasPointerPosition = true;
    });
    motion->signal_motion().connect(sigc::mem_fun(*this, &TVWindow::onMotion));
    add_controller(motion);
}

TVWindow::~TVWindow() = default;

void TVWindow::hideCursorUntilMouseMoves()
{
    m_cursorHidden = true;
    m_hasPointerPosition = false;
    set_cursor(Gdk::Cursor::create("none"));
}

void TVWindow::onMotion(double x, double y)
{
    if (!m_cursorHidden)
        return;
    if (!m_hasPointerPosition) {
        m_pointerX = x;
        m_pointerY = y;
        m_hasPointerPosition = true;
        return;
    }
    if (x == m_pointerX && y == m_pointerY)
        return;
    m_cursorHidden = false;
    set_cursor(Glib::RefPtr<Gdk::Cursor>());
}

}
