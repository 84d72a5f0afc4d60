// What a person can read of a surface: the surface is drawn to pixels as
// the toolkit draws it, and every text shown on it (labels, button titles,
// placeholders) is measured against what lies behind it there.
#pragma once

#include <gtkmm/widget.h>

#include <sigc++/connection.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::test {

// The contrast ratio of two relative luminances (0 black, 1 white), as the
// accessibility guidelines define it: from 1 to 21.
double contrastRatio(double first, double second);

// One text as measured on the drawn surface.
struct TextContrast {
    std::string text;
    // The classes of the label's ancestors, for the message.
    std::string where;
    double ratio { 0 };
    // 4.5, or 3 for large text (24 px, or 18.66 px bold).
    double required { 4.5 };
};

// Draws the surface `root` lies on (its window or popover) and measures
// every text shown inside `root` and inside the popovers open above it.
// Skipped, as the guidelines exempt them: texts of disabled controls (they
// take no input and say so by fading), and texts nobody can see (fully
// transparent, or clipped away). `picture`: a PNG path to keep the drawing.
std::vector<TextContrast> measureTexts(Gtk::Widget& root, const std::string& picture = {});

// A rectangle of a widget, in the widget's own coordinates.
struct InkArea {
    double x { 0 };
    double y { 0 };
    double width { 0 };
    double height { 0 };
};

// The contrast of what is drawn inside `widget` (or inside `area` of it)
// against what lies behind it there, measured on its window's drawing as a
// text is: for an icon-only control (3:1 required), or a text the toolkit
// does not lay out itself (one a web page draws). Nothing when the widget
// is not drawn or the area holds too few pixels. `picture`: a PNG path to
// keep the drawing.
std::optional<double> inkContrast(Gtk::Widget& widget, std::optional<InkArea> area = std::nullopt, const std::string& picture = {});

// The texts of `root` below their required ratio, one line each ("« Texte »
// 2.1:1 < 4.5:1 in …"); empty when every text reads. `surface` names the
// surface in the lines.
std::vector<std::string> contrastFaults(Gtk::Widget& root, const std::string& surface);

// The same lines joined, for a test's expectation of "".
std::string contrastFaultLines(Gtk::Widget& root, const std::string& surface);

// Waits until nothing on the surface `widget` lies on is on its way (a stack
// or a revealer between two states, a view's own animation, such as a card's
// entrance drawn faded) for a moment, as the watch below waits before it
// measures; false when it still moves after `timeoutSeconds`.
[[nodiscard]] bool waitUntilSettled(Gtk::Widget& widget, double timeoutSeconds = 15);

// The same over every window of the process that shows now.
std::vector<std::string> contrastFaultsOfShownWindows();

// Measures every window and popover that comes on screen while it lives,
// once, when it has settled: past its opening animation, none of its views
// animating and none of its stacks between two pages, and its frames no
// longer coming one after the other (unless a view that draws for good asks
// for them). A window set back behind another of the program that has the
// keyboard (which the toolkit greys) waits until it has the keyboard back.
// A road test that
// opens a surface has its texts checked without naming it and without
// waiting for it: a surface gone before it settled is not measured. With
// VANTREL_PICTURES set, each drawing measured is kept there as a PNG.
class ContrastWatch {
public:
    ContrastWatch();
    ~ContrastWatch();
    ContrastWatch(const ContrastWatch&) = delete;
    ContrastWatch& operator=(const ContrastWatch&) = delete;

    // The faults found so far, one line each; empty when every text read.
    std::string faults() const;
    // How many surfaces were measured so far.
    int measured() const { return m_measured; }
    // Whether a surface shown waits to be measured.
    bool waiting() const { return !m_pending.empty(); }

private:
    static gboolean mapped(GSignalInvocationHint*, guint count, const GValue* values, gpointer self);
    static void painted(GdkFrameClock*, gpointer pending);
    void measureLater(GtkWidget* surface);
    bool poll();
    void measure(GtkWidget* surface);

    struct Pending {
        GtkWidget* surface { nullptr };
        GdkFrameClock* clock { nullptr };
        gulong paintHandler { 0 };
        gint64 mappedAt { 0 };
        gint64 lastPaint { 0 };
        gint64 lastMoving { 0 };
        // When the surface was last seen set back behind another window.
        gint64 lastSetBack { 0 };
    };
    gulong m_hook { 0 };
    std::vector<std::unique_ptr<Pending>> m_pending;
    sigc::connection m_poll;
    std::vector<std::string> m_faults;
    int m_measured { 0 };
};

}
