/*
 * Finds layout faults in mapped GTK surfaces and words them as lines of text. One walk gathers the
 * controls that can be seen and clicked, with boxes cut to their clipping ancestors; the static
 * checks compare these with the surface, with one another and with what a pick hits. The checks
 * for movement wait for rest, note the places, then sweep the pointer with xdotool or run a
 * selection and compare again. A second group measures the drawn pixels of texts, or a scaled
 * widget box, and puts such boxes through a similar overlap test.
 */
#include "LayoutCheck.h"

#include "TestSupport.h"
#include "WidgetDrawing.h"

#include <gtest/gtest.h>
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <cxxabi.h>
#include <glibmm/objectbase.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>
#include <typeinfo>

namespace vantrel::test {
namespace {

// Two boxes that share at most this much across or down merely touch.
constexpr float touching = 2.5f;
// A place that changed by less than this did not move (rounding).
constexpr float still = 1.0f;

// Controls whose inside parts are the toolkit's own: they count as one.
bool isWholeControl(GtkWidget* widget)
{
    return GTK_IS_DROP_DOWN(widget) || GTK_IS_MENU_BUTTON(widget) || GTK_IS_SPIN_BUTTON(widget) || GTK_IS_ENTRY(widget)
        || GTK_IS_SEARCH_ENTRY(widget) || GTK_IS_PASSWORD_ENTRY(widget) || GTK_IS_SCALE(widget) || GTK_IS_SWITCH(widget)
        || GTK_IS_CHECK_BUTTON(widget) || GTK_IS_TEXT(widget) || GTK_IS_COLOR_BUTTON(widget) || GTK_IS_FONT_BUTTON(widget)
        || GTK_IS_TEXT_VIEW(widget);
}

// A read-only text view is no control here, yet collect() still does not descend into it, because
// isWholeControl() holds for it either way. List rows count only while they can be activated.
bool isControl(GtkWidget* widget)
{
    if (isWholeControl(widget))
        return !GTK_IS_TEXT_VIEW(widget) || gtk_text_view_get_editable(GTK_TEXT_VIEW(widget));
    if (GTK_IS_BUTTON(widget))
        return true;
    if (GTK_IS_LIST_BOX_ROW(widget))
        return gtk_list_box_row_get_activatable(GTK_LIST_BOX_ROW(widget));
    return false;
}

std::string className(GtkWidget* widget)
{
    // Looks up an existing C++ wrapper without creating one, so a custom class shows its own name
    // and a plain C widget its GType name. Where demangling fails it returns null and the name
    // stays as it was.
    Glib::ObjectBase* wrapper = Glib::ObjectBase::_get_current_wrapper(G_OBJECT(widget));
    std::string name = wrapper ? typeid(*wrapper).name() : G_OBJECT_TYPE_NAME(widget);
    if (int status = 0; char* readable = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status)) {
        name = readable;
        std::free(readable);
    }
    if (name.rfind("vantrel::", 0) == 0)
        name = name.substr(9);
    return name;
}

// What a person would call the control: its text, its tooltip or its
// accessible name, with its class.
std::string describe(GtkWidget* widget)
{
    std::string text;
    if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)))
        text = gtk_button_get_label(GTK_BUTTON(widget));
    if (text.empty()) {
        if (const char* tooltip = gtk_widget_get_tooltip_text(widget))
            text = tooltip;
    }
    if (text.empty()) {
        // The first label inside.
        std::vector<GtkWidget*> pending { widget };
        // Children are pushed last to first, so the stack yields them first to last and the first
        // visible label in tree order wins.
        while (!pending.empty() && text.empty()) {
            GtkWidget* current = pending.back();
            pending.pop_back();
            if (GTK_IS_LABEL(current) && gtk_widget_get_visible(current))
                text = gtk_label_get_text(GTK_LABEL(current));
            for (GtkWidget* child = gtk_widget_get_last_child(current); child; child = gtk_widget_get_prev_sibling(child))
                pending.push_back(child);
        }
    }
    std::string where;
    // The nearest ancestor whose class is not the toolkit's says where the control sits. The
    // prefix "Gtk" covers both "Gtk::Box" and "GtkBox".
    for (GtkWidget* ancestor = gtk_widget_get_parent(widget); ancestor && !GTK_IS_NATIVE(ancestor); ancestor = gtk_widget_get_parent(ancestor)) {
        std::string name = className(ancestor);
        if (name.rfind("Gtk", 0) == 0 || name.rfind("gtkmm", 0) == 0)
            continue;
        where = name;
        break;
    }
    return className(widget) + (text.empty() ? "" : " \"" + text + "\"") + (where.empty() ? "" : " in " + where);
}

std::string boxText(const graphene_rect_t& box)
{
    // Rounding is for the message only: 9.6 and 10.4 both print as 10, while the checks compare
    // the exact values.
    std::ostringstream text;
    text << "(" << std::lround(box.origin.x) << "," << std::lround(box.origin.y) << " " << std::lround(box.size.width) << "×"
         << std::lround(box.size.height) << ")";
    return text.str();
}

// GTK fades a subtree as a whole, so the opacities multiply from the widget up to and including
// `root`: 0.5 inside 0.5 shows at 0.25.
double shownOpacity(GtkWidget* widget, GtkWidget* root)
{
    double opacity = 1;
    for (GtkWidget* current = widget; current; current = gtk_widget_get_parent(current)) {
        opacity *= gtk_widget_get_opacity(current);
        if (current == root)
            break;
    }
    return opacity;
}

// Switching can-target off takes a widget's whole subtree out of picking, so a single such
// ancestor is enough to rule the control out.
bool targetable(GtkWidget* widget, GtkWidget* root)
{
    for (GtkWidget* current = widget; current; current = gtk_widget_get_parent(current)) {
        if (!gtk_widget_get_can_target(current))
            return false;
        if (current == root)
            break;
    }
    return true;
}

// `box` (in `root`'s coordinates) cut to the clipping ancestors of
// `widget` (a scrolled list, a panel with rounded corners) but not to
// `root` itself.
graphene_rect_t clipToAncestors(graphene_rect_t box, GtkWidget* widget, GtkWidget* root)
{
    // Starts at the parent, because a widget's overflow setting clips its children and not itself.
    // `root` is left out so that callers can still see what runs past its edge.
    for (GtkWidget* ancestor = gtk_widget_get_parent(widget); ancestor && ancestor != root; ancestor = gtk_widget_get_parent(ancestor)) {
        if (gtk_widget_get_overflow(ancestor) != GTK_OVERFLOW_HIDDEN)
            continue;
        graphene_rect_t clip;
        if (!gtk_widget_compute_bounds(ancestor, root, &clip))
            continue;
        // Fully clipped away: the zero box fails the one-pixel test that the callers make on the
        // result.
        if (!graphene_rect_intersection(&box, &clip, &box))
            return graphene_rect_t {};
    }
    return box;
}

// The control's box in `root`, cut to its clipping ancestors.
std::optional<graphene_rect_t> clippedBox(GtkWidget* widget, GtkWidget* root)
{
    graphene_rect_t box;
    if (!gtk_widget_compute_bounds(widget, root, &box))
        return std::nullopt;
    return clipToAncestors(box, widget, root);
}

// A button inside an activatable row lies over it by design, so nested pairs are exempt from the
// overlap and movement checks.
bool related(GtkWidget* one, GtkWidget* other)
{
    return one == other || gtk_widget_is_ancestor(one, other) || gtk_widget_is_ancestor(other, one);
}

void collect(GtkWidget* widget, GtkWidget* root, std::vector<ShownControl>& controls)
{
    if (!gtk_widget_get_mapped(widget))
        return;
    // A popover or menu is a surface of its own, checked apart.
    if (widget != root && GTK_IS_NATIVE(widget))
        return;
    // A control that is faded out, has no size or takes no clicks is not listed, but the walk
    // still goes on to its children unless it is a whole control.
    if (widget != root && isControl(widget) && gtk_widget_get_width(widget) > 0 && gtk_widget_get_height(widget) > 0
        && shownOpacity(widget, root) > 0.02 && targetable(widget, root)) {
        if (auto box = clippedBox(widget, root); box && box->size.width >= 1 && box->size.height >= 1)
            controls.push_back({ widget, *box, describe(widget) });
    }
    // Stops the walk from listing the text inside an entry or the button inside a drop-down as
    // controls of their own.
    if (widget != root && isWholeControl(widget))
        return;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        collect(child, root, controls);
}

// A point of `control`'s box where a click reaches it, if any.
std::optional<graphene_point_t> reachablePoint(const ShownControl& control, GtkWidget* root)
{
    const graphene_rect_t& box = control.box;
    // The centre comes first, then a grid of 5 by 5 points inset by one pixel. For a box 102 wide
    // at x 0 the columns fall at 11, 31, 51, 71 and 91, so a control that is partly covered still
    // counts as reachable.
    std::vector<graphene_point_t> points { GRAPHENE_POINT_INIT(box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2) };
    constexpr int steps = 5;
    for (int row = 0; row < steps; ++row) {
        for (int column = 0; column < steps; ++column) {
            float x = box.origin.x + 1 + (box.size.width - 2) * (column + 0.5f) / steps;
            float y = box.origin.y + 1 + (box.size.height - 2) * (row + 0.5f) / steps;
            points.push_back(GRAPHENE_POINT_INIT(x, y));
        }
    }
    for (const auto& point : points) {
        // Insensitive widgets are picked too, so a greyed control is not taken for a covered one.
        // The pick gives the innermost widget, hence a label inside the button also counts as a
        // hit.
        GtkWidget* picked = gtk_widget_pick(root, point.x, point.y, GTK_PICK_INSENSITIVE);
        if (picked && (picked == control.widget || gtk_widget_is_ancestor(picked, control.widget)))
            return point;
    }
    return std::nullopt;
}

// A layer over nearly the whole surface that takes the clicks (the dimmed
// backdrop of the command bar or of a sheet) covers the window on purpose
// while it shows.
bool underModalLayer(const ShownControl& control, GtkWidget* root)
{
    const graphene_rect_t& box = control.box;
    GtkWidget* picked = gtk_widget_pick(root, box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2, GTK_PICK_INSENSITIVE);
    graphene_rect_t layer;
    if (!picked || !gtk_widget_compute_bounds(picked, root, &layer))
        return false;
    // On a surface of 1000×800 the picked widget must span at least 720000 square pixels to pass
    // as such a layer.
    double surface = double(gtk_widget_get_width(root)) * gtk_widget_get_height(root);
    return surface > 0 && double(layer.size.width) * layer.size.height >= 0.9 * surface;
}

std::string pickedAt(GtkWidget* root, const graphene_rect_t& box)
{
    GtkWidget* picked = gtk_widget_pick(root, box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2, GTK_PICK_INSENSITIVE);
    return picked ? describe(picked) : "nothing";
}

// A control's place that scrolling does not change: its box in the content
// of the nearest scrolled window around it (in `root` when there is none).
std::optional<graphene_rect_t> place(GtkWidget* widget, GtkWidget* root)
{
    GtkWidget* anchor = root;
    // The walk stops at the direct child of the viewport or scrolled window, which moves as a
    // whole when scrolled. A control at y 300 of a list scrolled by 120 appears at 180 in the
    // window, but its place stays 300.
    for (GtkWidget* ancestor = widget; ancestor && ancestor != root; ancestor = gtk_widget_get_parent(ancestor)) {
        GtkWidget* parent = gtk_widget_get_parent(ancestor);
        if (parent && (GTK_IS_VIEWPORT(parent) || GTK_IS_SCROLLED_WINDOW(parent))) {
            anchor = ancestor;
            break;
        }
    }
    if (!gtk_widget_get_mapped(widget))
        return std::nullopt;
    graphene_rect_t box;
    if (!gtk_widget_compute_bounds(widget, anchor, &box))
        return std::nullopt;
    return box;
}

// A change of size counts as well as a shift, and the limit itself does not: from 10 to 11 is
// still, from 10 to 11.5 has moved.
bool moved(const graphene_rect_t& before, const graphene_rect_t& after)
{
    return std::abs(before.origin.x - after.origin.x) > still || std::abs(before.origin.y - after.origin.y) > still
        || std::abs(before.size.width - after.size.width) > still || std::abs(before.size.height - after.size.height) > still;
}

// Owns one reference on the widget, so its pointer stays valid even when the widget leaves the
// tree during a check. Copies take a reference of their own, which matters because a growing
// vector copies its elements and destroys the old ones.
struct Held {
    explicit Held(GtkWidget* widget)
        : widget(GTK_WIDGET(g_object_ref(widget)))
    {
    }
    Held(const Held& other)
        : widget(GTK_WIDGET(g_object_ref(other.widget)))
    {
    }
    Held& operator=(const Held&) = delete;
    ~Held() { g_object_unref(widget); }
    GtkWidget* widget;
};

// Places of the controls of `root`, held while they are watched.
struct Watched {
    Held control;
    std::string name;
    std::optional<graphene_rect_t> place;
};

// Only the controls shown at this moment are noted; one that appears later has no earlier place to
// be compared with.
std::vector<Watched> watch(GtkWidget* root)
{
    std::vector<Watched> watched;
    Gtk::Widget* wrapper = Glib::wrap(root);
    for (const auto& control : shownControls(*wrapper))
        watched.push_back({ Held(control.widget), control.name, place(control.widget, root) });
    return watched;
}

// Runs the main loop until no control of `root` has moved for a few frames.
void waitUntilStill(GtkWidget* root, double timeoutSeconds = 3)
{
    std::vector<std::optional<graphene_rect_t>> last;
    int quiet = 0;
    EXPECT_TRUE(runUntil(
        [&] {
            std::vector<std::optional<graphene_rect_t>> now;
            for (const auto& control : shownControls(*Glib::wrap(root)))
                now.push_back(place(control.widget, root));
            // Readings are compared by position in the list, and a change in their number counts
            // as movement. Three matches in a row are needed: readings A, B, B, B, B give the
            // counts 0, 0, 1, 2, 3, and any difference starts again at zero.
            bool same = now.size() == last.size();
            for (size_t index = 0; same && index < now.size(); ++index)
                same = bool(now[index]) == bool(last[index]) && (!now[index] || !moved(*now[index], *last[index]));
            quiet = same ? quiet + 1 : 0;
            last = std::move(now);
            if (quiet >= 3)
                return true;
            // Spaces the readings out, since several taken within one frame would look like rest.
            runFor(0.05);
            return false;
        },
        timeoutSeconds)) << "the controls never came to rest";
}

// The X window and the offset of `root`'s surface, for the pointer.
std::optional<std::pair<std::string, graphene_point_t>> surfaceOf(GtkWidget* root)
{
    GtkNative* native = gtk_widget_get_native(root);
    GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return std::nullopt;
    double x = 0;
    double y = 0;
    // The surface may be larger than the widget, for example by a window's shadow. With a shadow
    // of 20 pixels, the root's corner lies at (20,20) of the X window, and that offset has to be
    // added to each pointer position.
    gtk_native_get_surface_transform(native, &x, &y);
    graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
    graphene_point_t placed;
    if (!gtk_widget_compute_point(root, GTK_WIDGET(native), &origin, &placed))
        return std::nullopt;
    return std::make_pair(std::to_string(gdk_x11_surface_get_xid(surface)), GRAPHENE_POINT_INIT(float(placed.x + x), float(placed.y + y)));
}

// A popover is a native of its own, so for a widget inside one this gives the popover and not the
// window behind it.
GtkWidget* surfaceRoot(GtkWidget* widget)
{
    GtkNative* native = gtk_widget_get_native(widget);
    return native ? GTK_WIDGET(native) : nullptr;
}

}

// `root` bounds the walk and sets the coordinates, but is itself not listed even when it is a
// control.
std::vector<ShownControl> shownControls(Gtk::Widget& root)
{
    std::vector<ShownControl> controls;
    collect(root.gobj(), root.gobj(), controls);
    return controls;
}

std::vector<std::string> layoutFaults(Gtk::Widget& rootWidget)
{
    GtkWidget* root = rootWidget.gobj();
    std::vector<std::string> faults;
    if (!gtk_widget_get_mapped(root))
        return faults;
    graphene_rect_t surface = GRAPHENE_RECT_INIT(0, 0, float(gtk_widget_get_width(root)), float(gtk_widget_get_height(root)));
    std::string surfaceName = className(root);
    if (GTK_IS_WINDOW(root) && gtk_window_get_title(GTK_WINDOW(root)))
        surfaceName += " \"" + std::string(gtk_window_get_title(GTK_WINDOW(root))) + "\"";
    std::vector<ShownControl> controls = shownControls(rootWidget);
    std::vector<ShownControl> seen;
    for (const auto& control : controls) {
        graphene_rect_t inside;
        // A control wholly outside gets this one fault and is kept out of the reach and overlap
        // checks.
        if (!graphene_rect_intersection(&control.box, &surface, &inside) || inside.size.width < 1 || inside.size.height < 1) {
            faults.push_back(control.name + " " + boxText(control.box) + " lies outside " + surfaceName + " " + boxText(surface));
            continue;
        }
        // Of a control 100 wide, 98 pixels inside pass, as 98 + 2.5 exceeds 100; with 97 inside it
        // is a fault.
        if (inside.size.width + touching < control.box.size.width || inside.size.height + touching < control.box.size.height)
            faults.push_back(control.name + " " + boxText(control.box) + " runs out of " + surfaceName + " " + boxText(surface));
        ShownControl shown = control;
        shown.box = inside;
        // Tested on the part inside the surface, so that no point beyond the edge is tried. A
        // covered control still takes part in the overlap check below.
        if (!reachablePoint(shown, root) && !underModalLayer(shown, root))
            faults.push_back(control.name + " " + boxText(inside) + " is covered: a click there reaches " + pickedAt(root, inside));
        seen.push_back(shown);
    }
    for (size_t one = 0; one < seen.size(); ++one) {
        for (size_t other = one + 1; other < seen.size(); ++other) {
            if (related(seen[one].widget, seen[other].widget))
                continue;
            graphene_rect_t shared;
            if (!graphene_rect_intersection(&seen[one].box, &seen[other].box, &shared))
                continue;
            // Both directions must exceed the margin: a shared strip of 40×2 is mere touching, a
            // patch of 3×3 is a fault.
            if (shared.size.width > touching && shared.size.height > touching)
                faults.push_back(seen[one].name + " " + boxText(seen[one].box) + " overlaps " + seen[other].name + " " + boxText(seen[other].box) + " in "
                    + surfaceName);
        }
    }
    return faults;
}

std::vector<std::string> layoutFaultsOfEveryWindow()
{
    std::vector<std::string> faults;
    std::vector<GtkWidget*> surfaces;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint index = 0; index < g_list_model_get_n_items(toplevels); ++index) {
        // The list model hands out a new reference, which is dropped below; the window itself is
        // kept by GTK's list of toplevels.
        auto* window = GTK_WIDGET(g_list_model_get_item(toplevels, index));
        if (gtk_widget_get_mapped(window))
            surfaces.push_back(window);
        g_object_unref(window);
    }
    // The popovers and menus shown in them.
    for (size_t index = 0; index < surfaces.size(); ++index) {
        std::vector<GtkWidget*> pending { surfaces[index] };
        while (!pending.empty()) {
            GtkWidget* widget = pending.back();
            pending.pop_back();
            // Appends to the very list being walked, so a popover is searched in its turn. The
            // loop goes by index because growth may move the elements.
            if (widget != surfaces[index] && GTK_IS_POPOVER(widget) && gtk_widget_get_mapped(widget))
                surfaces.push_back(widget);
            for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
                if (gtk_widget_get_mapped(child))
                    pending.push_back(child);
            }
        }
    }
    for (GtkWidget* surface : surfaces) {
        auto found = layoutFaults(*Glib::wrap(surface));
        faults.insert(faults.end(), found.begin(), found.end());
    }
    return faults;
}

// Sweeps the pointer over the controls of `within` but watches those of the whole surface, so a
// hover that shifts something elsewhere is caught too. Returns no fault when there is no control
// the pointer can reach.
std::vector<std::string> hoverFaults(Gtk::Widget& within)
{
    std::vector<std::string> faults;
    GtkWidget* root = surfaceRoot(within.gobj());
    auto surface = root ? surfaceOf(root) : std::nullopt;
    if (!root || !surface)
        return { "no surface to move the pointer over for " + className(within.gobj()) };
    waitUntilStill(root);
    std::vector<Watched> watched = watch(root);
    // The pointer visits the controls of `within`, each at a point where a
    // click reaches it.
    std::vector<std::string> arguments { "xdotool" };
    std::vector<Held> visited;
    for (const auto& control : shownControls(*Glib::wrap(root))) {
        if (control.widget != within.gobj() && !gtk_widget_is_ancestor(control.widget, within.gobj()))
            continue;
        graphene_rect_t surfaceBox = GRAPHENE_RECT_INIT(0, 0, float(gtk_widget_get_width(root)), float(gtk_widget_get_height(root)));
        ShownControl shown = control;
        if (!graphene_rect_intersection(&control.box, &surfaceBox, &shown.box))
            continue;
        auto point = reachablePoint(shown, root);
        if (!point)
            continue;
        visited.emplace_back(control.widget);
        // Chains all moves into a single xdotool run, each followed by a pause so that frames can
        // be drawn while the pointer rests there. A point at 100.4 with a surface offset of 20 is
        // sent as 120.
        arguments.insert(arguments.end(), { "mousemove", "--window", surface->first, std::to_string(std::lround(point->x + surface->second.x)),
                                              std::to_string(std::lround(point->y + surface->second.y)), "sleep", "0.08" });
    }
    if (visited.empty())
        return faults;

    // Every frame while the pointer moves, the places are read again.
    struct Sweep {
        // Handed to the frame callback by pointer, so it must outlive that callback. The set keeps
        // a fault seen in many frames from being listed again.
        GtkWidget* root;
        std::vector<Watched>* watched;
        std::set<std::string> faults;
    } sweep { root, &watched, {} };
    auto tick = [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
        auto& sweep = *static_cast<Sweep*>(data);
        // The control under the pointer now, the innermost one.
        GtkWidget* hovered = nullptr;
        // Hovering a button in a row marks both as prelit; the one that lies inside the other
        // replaces it, whichever comes first in the list.
        for (const auto& control : *sweep.watched) {
            if ((gtk_widget_get_state_flags(control.control.widget) & GTK_STATE_FLAG_PRELIGHT) && (!hovered || gtk_widget_is_ancestor(control.control.widget, hovered)))
                hovered = control.control.widget;
        }
        for (const auto& control : *sweep.watched) {
            // The hovered control, its parents and its inner parts may react to the pointer; only
            // the others must keep their places.
            if (!control.place || (hovered && related(control.control.widget, hovered)))
                continue;
            auto now = place(control.control.widget, sweep.root);
            if (now && moved(*control.place, *now))
                sweep.faults.insert(control.name + " " + boxText(*control.place) + " moves to " + boxText(*now) + " while the pointer is over "
                    + (hovered ? describe(hovered) : std::string("no control")));
        }
        return G_SOURCE_CONTINUE;
    };
    guint tickID = gtk_widget_add_tick_callback(root, tick, &sweep, nullptr);

    // These pointers borrow the strings in `arguments`, which must not change until the process
    // has been started.
    std::vector<char*> argv;
    for (auto& part : arguments)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    GPid pid = 0;
    bool done = false;
    // Started without waiting, because the frame callback needs the main loop to run during the
    // sweep. The child must be left unreaped for the child watch to learn of its end.
    if (g_spawn_async(nullptr, argv.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, &pid, nullptr)) {
        g_child_watch_add(pid, [](GPid child, gint, gpointer data) {
            g_spawn_close_pid(child);
            *static_cast<bool*>(data) = true;
        }, &done);
        if (!runUntil([&] { return done; }, 60))
            faults.push_back("the pointer did not finish its way over " + className(within.gobj()));
        // Leaves time for a movement that the last hover set off to show up in the frames.
        runFor(0.25);
    } else {
        faults.push_back("xdotool could not be run");
        done = true;
    }
    gtk_widget_remove_tick_callback(root, tickID);
    faults.insert(faults.end(), sweep.faults.begin(), sweep.faults.end());
    // The pointer leaves the controls alone for the next step of the test.
    if (done) {
        // Two pixels in from the corner of `root`, in the coordinates of the X window.
        std::string x = std::to_string(std::lround(surface->second.x + 2));
        std::string y = std::to_string(std::lround(surface->second.y + 2));
        gchar* xdotoolArgs[] = { const_cast<gchar*>("xdotool"), const_cast<gchar*>("mousemove"), const_cast<gchar*>("--window"), surface->first.data(),
            x.data(), y.data(), nullptr };
        g_spawn_sync(nullptr, xdotoolArgs, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        runFor(0.1);
    }
    return faults;
}

// Compares the places before and after `select`, at rest both times so that an animation is not
// taken for a fault. The selected widget, its ancestors and its descendants are free to change.
std::vector<std::string> selectionFaults(Gtk::Widget& within, Gtk::Widget& selected, const std::function<void()>& select)
{
    std::vector<std::string> faults;
    GtkWidget* root = surfaceRoot(within.gobj());
    if (!root)
        return { "no surface for " + className(within.gobj()) };
    waitUntilStill(root);
    std::vector<Watched> watched = watch(root);
    // The selection may rebuild the very widget it selects, so the reference and the name are
    // taken before `select` runs.
    Held kept(selected.gobj());
    std::string selectedName = describe(selected.gobj());
    select();
    waitUntilStill(root);
    for (const auto& control : watched) {
        if (!control.place || related(control.control.widget, kept.widget))
            continue;
        auto now = place(control.control.widget, root);
        if (now && moved(*control.place, *now))
            faults.push_back(control.name + " " + boxText(*control.place) + " moves to " + boxText(*now) + " when " + selectedName + " is selected");
    }
    return faults;
}

std::string joinedFaults(const std::vector<std::string>& faults)
{
    std::string text;
    for (const auto& line : faults)
        text += line + "\n";
    return text;
}

std::string layoutReport(Gtk::Widget* opened)
{
    // A panel that slides in or a sheet that grows is read where it rests.
    if (GtkWidget* root = opened ? surfaceRoot(opened->gobj()) : nullptr)
        waitUntilStill(root);
    // The resting layout is read before the hover sweep, which moves the pointer and so may change
    // what is shown. Without an opened widget only this static part runs.
    std::vector<std::string> faults = layoutFaultsOfEveryWindow();
    if (opened && gtk_widget_get_mapped(opened->gobj())) {
        auto hover = hoverFaults(*opened);
        faults.insert(faults.end(), hover.begin(), hover.end());
    }
    return joinedFaults(faults);
}

namespace {

// The box of the pixels `widget` draws that a person sees as its text (the
// faint shadows around letters left out), in its own coordinates.
std::optional<graphene_rect_t> inkedPixels(GtkWidget* widget)
{
    GdkTexture* texture = drawWidget(widget);
    if (!texture)
        return std::nullopt;
    int width = gdk_texture_get_width(texture);
    int height = gdk_texture_get_height(texture);
    size_t stride = static_cast<size_t>(width) * 4;
    std::vector<guchar> pixels(stride * static_cast<size_t>(height));
    gdk_texture_download(texture, pixels.data(), stride);
    g_object_unref(texture);
    // Alpha in the fourth byte of each pixel (premultiplied BGRA).
    constexpr guchar inked = 64;
    // The edges start inside out, so the first inked pixel sets all four; a `right` still at -1
    // means that nothing was drawn.
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const guchar* row = pixels.data() + stride * static_cast<size_t>(y);
        for (int x = 0; x < width; ++x) {
            if (row[x * 4 + 3] < inked)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return std::nullopt;
    // Both edges are inclusive: columns 3 to 7 make a width of 5.
    return GRAPHENE_RECT_INIT(float(left), float(top), float(right - left + 1), float(bottom - top + 1));
}

// Yields the upright box around the transformed corners, so a scaled widget is measured as it
// appears, and a rotated one gets a box that can be larger than its outline.
std::optional<graphene_rect_t> inRoot(GtkWidget* widget, GtkWidget* root, const graphene_rect_t& local)
{
    graphene_matrix_t transform;
    if (!gtk_widget_compute_transform(widget, root, &transform))
        return std::nullopt;
    graphene_rect_t placed;
    graphene_matrix_transform_bounds(&transform, &local, &placed);
    return placed;
}

// Unlike collect(), this includes `root` itself and goes on below every mapped widget that is not
// a surface of its own. Without a `drawsText` function only labels with text count.
void collectTexts(GtkWidget* widget, GtkWidget* root, const std::function<bool(Gtk::Widget&)>& drawsText, std::vector<DrawnBox>& texts)
{
    if (!gtk_widget_get_mapped(widget))
        return;
    if (widget != root && GTK_IS_NATIVE(widget))
        return;
    bool text = GTK_IS_LABEL(widget) ? gtk_label_get_text(GTK_LABEL(widget))[0] != '\0' : (drawsText && drawsText(*Glib::wrap(widget)));
    if (text && shownOpacity(widget, root) > 0.02) {
        auto ink = inkedPixels(widget);
        auto placed = ink ? inRoot(widget, root, *ink) : std::nullopt;
        if (placed) {
            graphene_rect_t shown = clipToAncestors(*placed, widget, root);
            if (shown.size.width >= 1 && shown.size.height >= 1) {
                std::string name = className(widget);
                if (GTK_IS_LABEL(widget)) {
                    std::string words = gtk_label_get_text(GTK_LABEL(widget));
                    // A long text is named by its start.
                    if (g_utf8_strlen(words.c_str(), -1) > 40) {
                        // Cuts by characters and not by bytes, so a multi-byte letter at the limit
                        // stays whole.
                        gchar* start = g_utf8_substring(words.c_str(), 0, 40);
                        words = std::string(start) + "…";
                        g_free(start);
                    }
                    name += " \"" + words + "\"";
                }
                texts.push_back({ widget, shown, name });
            }
        }
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        collectTexts(child, root, drawsText, texts);
}

}

std::vector<DrawnBox> drawnTexts(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& drawsText)
{
    std::vector<DrawnBox> texts;
    collectTexts(root.gobj(), root.gobj(), drawsText, texts);
    return texts;
}

std::optional<DrawnBox> drawnBox(Gtk::Widget& widget, Gtk::Widget& root, double scale)
{
    if (!widget.get_mapped())
        return std::nullopt;
    double width = widget.get_width();
    double height = widget.get_height();
    // Scales about the centre, as for a widget drawn enlarged: a width of 100 at scale 1.2 starts
    // at -10 and spans 120.
    auto local = GRAPHENE_RECT_INIT(float(width / 2 - scale * width / 2), float(height / 2 - scale * height / 2), float(scale * width), float(scale * height));
    auto placed = inRoot(widget.gobj(), root.gobj(), local);
    if (!placed)
        return std::nullopt;
    graphene_rect_t shown = clipToAncestors(*placed, widget.gobj(), root.gobj());
    if (shown.size.width < 1 || shown.size.height < 1)
        return std::nullopt;
    return DrawnBox { widget.gobj(), shown, describe(widget.gobj()) };
}

// The boxes must be in the coordinates of `rootWidget`. A box wholly outside is reported as
// running out as well, and it still takes part in the comparison of pairs.
std::vector<std::string> overlapFaults(const std::vector<DrawnBox>& boxes, Gtk::Widget& rootWidget)
{
    std::vector<std::string> faults;
    GtkWidget* root = rootWidget.gobj();
    graphene_rect_t surface = GRAPHENE_RECT_INIT(0, 0, float(gtk_widget_get_width(root)), float(gtk_widget_get_height(root)));
    for (const auto& drawn : boxes) {
        graphene_rect_t inside;
        if (!graphene_rect_intersection(&drawn.box, &surface, &inside) || inside.size.width + touching < drawn.box.size.width
            || inside.size.height + touching < drawn.box.size.height)
            faults.push_back(drawn.name + " " + boxText(drawn.box) + " runs out of " + className(root) + " " + boxText(surface));
    }
    for (size_t one = 0; one < boxes.size(); ++one) {
        for (size_t other = one + 1; other < boxes.size(); ++other) {
            if (related(boxes[one].widget, boxes[other].widget))
                continue;
            graphene_rect_t shared;
            if (!graphene_rect_intersection(&boxes[one].box, &boxes[other].box, &shared))
                continue;
            if (shared.size.width > touching && shared.size.height > touching)
                faults.push_back(boxes[one].name + " " + boxText(boxes[one].box) + " overlaps " + boxes[other].name + " " + boxText(boxes[other].box));
        }
    }
    return faults;
}

std::string picturePath(const std::string& name)
{
    const char* folder = std::getenv("VANTREL_PICTURES");
    // An empty variable counts like an unset one, and both lead to the temporary folder.
    gchar* path = g_build_filename(folder && *folder ? folder : g_get_tmp_dir(), name.c_str(), nullptr);
    std::string built = path;
    g_free(path);
    return built;
}

bool savePicture(Gtk::Widget& widget, const std::string& path)
{
    GdkTexture* texture = drawWidget(widget.gobj());
    bool saved = texture && gdk_texture_save_to_png(texture, path.c_str());
    // A failure says which step failed, for the test's log.
    if (!texture) {
        GtkNative* native = gtk_widget_get_native(widget.gobj());
        g_printerr("savePicture %s: nothing drawn (renderer %s, mapped %d, %d×%d)\n", path.c_str(),
            native && gtk_native_get_renderer(native) ? "present" : "missing", widget.get_mapped(), widget.get_width(), widget.get_height());
    } else if (!saved) {
        g_printerr("savePicture %s: the PNG of %d×%d was not written\n", path.c_str(), gdk_texture_get_width(texture), gdk_texture_get_height(texture));
    }
    // Released only now, because the message above still reads the texture's size.
    if (texture)
        g_object_unref(texture);
    return saved;
}

}
