// An extension's popup: its page in a web view of the extension, inside a
// transient popover pointing at an 8 × 8 rectangle centred on the pointer
// (in the coordinates of the widget it belongs to: the button under the
// pointer, else the window's content). The view grows to its document, bounded to
// 800 × 600. Closing the popover (a click elsewhere, Escape, window.close()
// in the page, another tab selected, a new window of the program, its
// window made inactive) ends the popup and its view.
#pragma once

#include <sigc++/connection.h>

#include <webkit/webkit.h>

#include <gdkmm/rectangle.h>

#include <functional>
#include <string>

namespace Gtk {
class Popover;
class Widget;
}

namespace vantrel {

class ExtensionRuntime;

class ExtensionPopup {
public:
    static constexpr int maximumWidth = 800;
    static constexpr int maximumHeight = 600;
    static constexpr int minimumSide = 25;

    // Takes `view` (a floating or owned reference is adopted) and shows it
    // from `content` at `anchor`, given in `content`'s coordinates.
    ExtensionPopup(ExtensionRuntime& runtime, std::string extensionID, WebKitWebView* view, Gtk::Widget& content, const Gdk::Rectangle& anchor);
    ~ExtensionPopup();

    ExtensionPopup(const ExtensionPopup&) = delete;
    ExtensionPopup& operator=(const ExtensionPopup&) = delete;

    WebKitWebView* webView() const { return m_view; }
    const std::string& extensionID() const { return m_extensionID; }
    Gtk::Popover& popover() const { return *m_popover; }
    Gdk::Rectangle anchor() const { return m_anchor; }

    void load(const std::string& address);
    // Closes the popover; the popup is released on the next turn of the
    // main loop.
    void dismiss();

    // The anchor for a pointer at (x, y) of the content: 8 × 8, centred.
    static Gdk::Rectangle anchorAt(double x, double y);
    // The view's size for a document of that size, within the bounds.
    static std::pair<int, int> fittedSize(double width, double height);

private:
    void fitToDocument();
    void closed();
    void checkWindowActiveLater();
    void watchKeyboardFocus(Gtk::Window& window);
    void giveBackFocus();

    ExtensionRuntime& m_runtime;
    std::string m_extensionID;
    WebKitWebView* m_view { nullptr };
    Gtk::Popover* m_popover { nullptr };
    Gdk::Rectangle m_anchor;
    bool m_closing { false };
    // Another tab selected (one the popup opened, for one) takes the focus
    // from the popup, which closes.
    sigc::connection m_selection;
    bool m_tabSelected { false };
    // So do a new window of the program and the window it belongs to
    // becoming inactive.
    sigc::connection m_windowActive;
    sigc::connection m_windowAdded;
    // The widget it points from, shown no more (its window closed) or gone.
    sigc::connection m_contentUnmapped;
    sigc::connection m_contentDestroyed;
    bool m_parented { true };
    guint m_activeCheck { 0 };
    // The display whose keyboard focus changes are watched, and the watch.
    GObject* m_focusDisplay { nullptr };
    gulong m_focusWatch { 0 };
    int m_inputOpcode { -1 };
    // The widget of the window that had the keyboard before the popup.
    GWeakRef m_focusBefore;
};

}
