#include "tv/TVWindow.h"

#include "platform/Localize.h"

#include <gdkmm/cursor.h>
#include <gtkmm/eventcontrollermotion.h>

namespace vantrel {

TVWindow::TVWindow()
{
    // The window's role is given here, before anything asks for its
    // accessibility context. The program names every widget as it is
    // realized, which makes the window's context before GTK realizes it;
    // GTK 4.8 then resets that context to the role set on the window
    // itself, which without this line is the unset "widget", and screen
    // readers would list the TV mode as a filler instead of a window.
    property_accessible_role() = Gtk::Accessible::Role::WINDOW;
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
