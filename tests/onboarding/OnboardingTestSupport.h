// What the onboarding's display tests share: pictures of widgets drawn by
// the software renderer (read pixel by pixel, written as PNG on request),
// widget lookups and a window to show a view in.
#pragma once

#include "TestSupport.h"

#include "design/Color.h"
#include "display/WidgetSearch.h"

#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::test {

class RealInput;

struct Picture {
    int width = 0;
    int height = 0;
    // Straight (not premultiplied) RGBA, row after row.
    std::vector<uint8_t> rgba;

    int alpha(int x, int y) const { return rgba[(static_cast<size_t>(y) * width + x) * 4 + 3]; }
    Color color(int x, int y) const;
    // The number of pixels whose alpha is above `threshold`.
    int opaqueCount(int threshold = 8) const;
};

// The widget as drawn now; when `pngPath` is not empty the picture is also
// written there.
Picture picture(Gtk::Widget& widget, const std::string& pngPath = {});

// Where the pictures of the film go, or empty (VANTREL_FILM_PNG_DIR).
std::string pictureFolder();

int countWidgets(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& match);
// Visible and drawn, up to the window.
bool isShown(Gtk::Widget& widget);

// The toplevel windows of the dark stage that are visible now.
int visibleDimmers();

// Whether a wizard step's content has finished coming in: the box that
// brings it in (growing and fading) is at rest, fully shown.
bool stepContentEntered(Gtk::Widget* content);

// A window showing `content`; waits until it is mapped and laid out.
class ShownOnboardingWindow {
public:
    explicit ShownOnboardingWindow(Gtk::Widget& content, int width = 800, int height = 500);
    ~ShownOnboardingWindow();
    Gtk::Window& window() { return *m_window; }

private:
    std::unique_ptr<Gtk::Window> m_window;
};

void ensureToolkit();

}
