// Real input for the display tests: key presses, typing and pointer buttons
// sent to the test's X server through its XTEST extension (xdotool), so that
// they reach the window through GDK and the widgets' own controllers the way
// a person's do. Each call waits for xdotool, then lets the main loop take
// the events.
#pragma once

#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <string>
#include <vector>

namespace vantrel::test {

// Holds a reference on a widget for a scope, so that a widget the program
// replaces while a test waits on it (a cell whose tile is rebuilt) is
// still there to be asked about, unparented, rather than freed.
class KeepAlive {
public:
    explicit KeepAlive(Gtk::Widget& widget)
        : m_object(g_object_ref(widget.gobj()))
    {
    }
    ~KeepAlive() { g_object_unref(m_object); }
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;

private:
    gpointer m_object;
};

// Waits until `widget` is laid out and drawn and has kept its place and size
// in its window for a few frames (a panel that slides in moves what it
// pushes aside, a dialog's content gets its size a frame after it shows),
// at most `timeoutSeconds`. A click sent before can land beside it.
[[nodiscard]] bool waitUntilResting(Gtk::Widget& widget, double timeoutSeconds = 5);

// Waits until the window of `widget` has laid out and drawn `count` new
// frames, so a change made before the call has reached the screen: after it,
// a size that should not have changed is read from a finished layout.
// False when the widget is not shown or the frames did not come in time.
[[nodiscard]] bool waitForFrames(Gtk::Widget& widget, int count = 2, double timeoutSeconds = 5);
[[nodiscard]] bool waitForFrames(GtkWidget* widget, int count = 2, double timeoutSeconds = 5);

// Runs xdotool with an argument vector on the test's X server, to its end;
// what it printed, trimmed, goes to `output` when asked for.
bool runXdotool(std::vector<std::string> arguments, std::string* output = nullptr);

class RealInput {
public:
    explicit RealInput(Gtk::Window& window);

    // Whether the window has an X11 surface and xdotool can be run.
    bool available() const;
    // Gives the window the keyboard: shown, active, the pointer over it.
    bool focus();
    // Key combinations in xdotool's names, pressed one after the other:
    // "ctrl+l", "Return", "shift+Tab", "space".
    bool keys(const std::vector<std::string>& combinations);
    bool key(const std::string& combination) { return keys({ combination }); }
    // Types the text as key presses (any characters the keymap can reach).
    bool type(const std::string& text);
    // A press and release of `button` at the point (x, y) of `widget` (in
    // the window, or in a popover or menu of its own), with the modifiers
    // ("ctrl", "shift", …) held, once the widget rests.
    bool click(Gtk::Widget& widget, double x, double y, int button = 1, const std::vector<std::string>& modifiers = {});
    bool clickCentre(Gtk::Widget& widget, int button = 1, const std::vector<std::string>& modifiers = {});
    // Presses over one point, moves in steps to the other, and releases.
    bool drag(Gtk::Widget& from, double x, double y, Gtk::Widget& to, double toX, double toY, bool release = true);
    bool release(int button = 1);
    bool moveTo(Gtk::Widget& widget, double x, double y);
    // The free function's wait, for the widgets of this window.
    [[nodiscard]] bool waitUntilResting(Gtk::Widget& widget, double timeoutSeconds = 5);

    // Key combinations sent in one go: every event waits in the X queue
    // before the program reads the first, as when a person types faster
    // than the program draws.
    bool burst(const std::vector<std::string>& combinations);
    // The key names that type `text` (letters, digits and the punctuation
    // of addresses).
    static std::vector<std::string> keysFor(const std::string& text);

    // Lets the main loop run so the events just sent are handled.
    static void settle(double seconds = 0.15);

private:
    // The click itself, at once.
    bool press(Gtk::Widget& widget, double x, double y, int button, const std::vector<std::string>& modifiers);
    bool windowPoint(Gtk::Widget& widget, double x, double y, std::string& window, int& windowX, int& windowY) const;
    std::string windowID() const;
    bool run(const std::vector<std::string>& arguments);
    void sayWhereKeysGo() const;

    Gtk::Window& m_window;
};


// Return acts on the focused button: from another button of a view (an
// import row, a section of the welcome's terms) a person goes on by first
// taking `primary` with Tab. Presses Return, after those Tabs; false when a
// key could not be sent or Tab never reached `primary`.
bool returnOnwards(RealInput& input, Gtk::Widget& primary);

}
