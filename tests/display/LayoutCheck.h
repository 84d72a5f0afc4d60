// The screen as a person meets it with the pointer: the controls shown in a
// surface (a window, or a popover or menu with a surface of its own) are
// read from the widgets' allocations, the way the toolkit draws and picks
// them, and checked for what a text or state comparison cannot see:
// - no two controls lie over each other;
// - every control lies inside its surface, and at some point of it a
//   click reaches it (nothing drawn above takes the click);
// - moving the pointer over a control, or selecting one, moves no other.
// Each fault is one line naming the controls and where they are.
#pragma once

#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::test {

// One control as it shows now: its box in its surface's coordinates, cut
// to what its clipping ancestors let show.
struct ShownControl {
    GtkWidget* widget { nullptr };
    graphene_rect_t box {};
    std::string name;
};

// The interactive controls (buttons, entries, switches, check buttons,
// drop-downs, scales, activatable list rows) of the surface `root` that a
// person can see: mapped, not transparent, not scrolled out of sight.
std::vector<ShownControl> shownControls(Gtk::Widget& root);

// Overlaps, controls outside the surface, controls no click can reach.
std::vector<std::string> layoutFaults(Gtk::Widget& root);

// The faults of every shown window of the process and of every popover
// shown in them.
std::vector<std::string> layoutFaultsOfEveryWindow();

// Moves the real pointer over every control of `root`, one after the
// other, and reports each control that moved meanwhile (a list scrolled
// by the hover moves nothing: places are read inside scrolled content).
std::vector<std::string> hoverFaults(Gtk::Widget& root);

// Runs `select` (a click that selects something in `root`) and reports
// each other control that moved once the surface rests again.
std::vector<std::string> selectionFaults(Gtk::Widget& root, Gtk::Widget& selected, const std::function<void()>& select);

// The static checks of every shown surface and the hover check of the
// surface of `opened`, as one text (empty when all is well).
std::string layoutReport(Gtk::Widget* opened = nullptr);

// The lines as one text, one per line.
std::string joinedFaults(const std::vector<std::string>& faults);

// One thing drawn in a surface that nothing else may be drawn over: a text
// (the box its pixels cover) or a shape (a tile, a capsule), in the
// surface's coordinates, cut to what its clipping ancestors let show.
struct DrawnBox {
    GtkWidget* widget { nullptr };
    graphene_rect_t box {};
    std::string name;
};

// The texts shown in `root`: every label, and every other widget that
// `drawsText` accepts, that is mapped, not transparent and not scrolled
// out of sight, with the box of the pixels it draws (a label's box, not
// its allocation: a short text in a wide label covers only its letters).
std::vector<DrawnBox> drawnTexts(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& drawsText = {});

// The box `widget` is drawn in, its allocation grown by `scale` about its
// centre (a tile drawn larger while it has the focus), cut to its
// clipping ancestors; none when it is not shown.
std::optional<DrawnBox> drawnBox(Gtk::Widget& widget, Gtk::Widget& root, double scale = 1);

// Pairs of boxes that overlap by more than a touch, when neither widget
// holds the other (a pill's text lies on its pill), and boxes that run out
// of `root`.
std::vector<std::string> overlapFaults(const std::vector<DrawnBox>& boxes, Gtk::Widget& root);

// Writes a picture of `widget` as drawn now to `path` (PNG); returns
// whether it was written.
bool savePicture(Gtk::Widget& widget, const std::string& path);

// Where a road's picture `name` goes: the folder VANTREL_PICTURES names,
// else the temporary folder.
std::string picturePath(const std::string& name);

}
