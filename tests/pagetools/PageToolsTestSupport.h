// What the page tools' display tests share: GTK, the stylesheets, the web
// layer and the page tools installed once; real tabs and a page server on
// 127.0.0.1 (from the web layer's test support); a second window for views;
// and real pointer input through xdotool on any of the program's surfaces
// (windows and popovers).
#pragma once

#include "MediaFixture.h"
#include "WebTestSupport.h"
#include "display/WidgetSearch.h"

#include <gtkmm/window.h>

#include <functional>
#include <string>

namespace vantrel::test {

// The first widget under any open toplevel window that `match` accepts.
Gtk::Widget* findInToplevels(const std::function<bool(Gtk::Widget&)>& match);

// The X window id of the surface that shows `widget` (its window or its
// popover).
std::string surfaceID(Gtk::Widget& widget);

class PageToolsTest : public WebTest {
protected:
    PageToolsTest();
    ~PageToolsTest() override;

    // Shows `widget` alone in the view window.
    void showView(Gtk::Widget& widget, int width, int height);

    // Moves the real pointer to the centre of `widget` (plus an offset), and
    // clicks it with a button.
    bool pointAt(Gtk::Widget& widget, double dx = 0, double dy = 0);
    bool clickWidget(Gtk::Widget& widget, int button = 1, int count = 1);

    Gtk::Window* viewWindow { nullptr };
};

}
