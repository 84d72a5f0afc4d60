#include "ContrastCheck.h"

#include "WidgetDrawing.h"
#include "TestSupport.h"
#include "design/RunningAnimations.h"

#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/revealer.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>
#include <gtkmm/viewport.h>
#include <gtkmm/window.h>

#include <glibmm/main.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <unordered_map>

namespace vantrel::test {

double contrastRatio(double first, double second)
{
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

namespace {

// A surface (window or popover) drawn as the toolkit draws it, as relative
// luminances. Premultiplied B, G, R, A in memory: where a surface is not
// opaque (a shadow, a rounded corner) it reads as over black, and no text
// lies there.
class Drawing {
public:
    static std::optional<Drawing> of(Gtk::Widget& native)
    {
        GdkTexture* drawn = drawWidget(native.gobj());
        if (!drawn)
            return std::nullopt;
        auto texture = Glib::wrap(drawn);
        Drawing drawing;
        drawing.texture = texture;
        drawing.width = texture->get_width();
        drawing.height = texture->get_height();
        drawing.bytes.resize(static_cast<size_t>(drawing.width) * drawing.height * 4);
        texture->download(drawing.bytes.data(), static_cast<gsize>(drawing.width) * 4);
        return drawing;
    }

    // The pixel's colour, a few low bits dropped so that a flat colour
    // gives one key, and its luminance.
    unsigned key(int x, int y) const
    {
        const guint8* pixel = at(x, y);
        return (static_cast<unsigned>(pixel[2] >> 2) << 12) | (static_cast<unsigned>(pixel[1] >> 2) << 6) | static_cast<unsigned>(pixel[0] >> 2);
    }

    double luminance(int x, int y) const
    {
        const guint8* pixel = at(x, y);
        auto linear = [](guint8 value) {
            double channel = value / 255.0;
            return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(pixel[2]) + 0.7152 * linear(pixel[1]) + 0.0722 * linear(pixel[0]);
    }

    Glib::RefPtr<Gdk::Texture> texture;
    int width { 0 };
    int height { 0 };

private:
    const guint8* at(int x, int y) const { return &bytes[(static_cast<size_t>(y) * width + x) * 4]; }
    std::vector<guint8> bytes;
};

struct Box {
    double x0, y0, x1, y1;
    Box intersect(const Box& other) const { return { std::max(x0, other.x0), std::max(y0, other.y0), std::min(x1, other.x1), std::min(y1, other.y1) }; }
    bool empty() const { return x1 - x0 < 1 || y1 - y0 < 1; }
};

std::optional<Box> boundsIn(Gtk::Widget& widget, Gtk::Widget& native)
{
    graphene_rect_t rect;
    if (!gtk_widget_compute_bounds(widget.gobj(), native.gobj(), &rect))
        return std::nullopt;
    return Box { rect.origin.x, rect.origin.y, rect.origin.x + rect.size.width, rect.origin.y + rect.size.height };
}

// The contrast of what is drawn in `box` against what lies behind it. The
// background is the box's most common colour; the ink, the colour farthest
// from it among a share of the pixels (the edges of a glyph or an icon are
// blended with the background, their cores are the ink's colour).
std::optional<double> inkRatio(const Drawing& drawing, const Box& box)
{
    int x0 = static_cast<int>(std::ceil(box.x0)), y0 = static_cast<int>(std::ceil(box.y0));
    int x1 = static_cast<int>(std::floor(box.x1)), y1 = static_cast<int>(std::floor(box.y1));
    std::unordered_map<unsigned, int> counts;
    std::unordered_map<unsigned, double> luminances;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            unsigned key = drawing.key(x, y);
            if (counts[key]++ == 0)
                luminances[key] = drawing.luminance(x, y);
        }
    }
    if (counts.empty())
        return std::nullopt;
    auto background = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    double backgroundLuminance = luminances[background];
    std::vector<double> ratios;
    ratios.reserve(static_cast<size_t>((x1 - x0) * (y1 - y0)));
    for (const auto& [key, count] : counts)
        ratios.insert(ratios.end(), static_cast<size_t>(count), contrastRatio(luminances[key], backgroundLuminance));
    size_t share = std::max<size_t>(2, ratios.size() / 100);
    if (share >= ratios.size())
        return std::nullopt;
    std::nth_element(ratios.begin(), ratios.begin() + static_cast<long>(share), ratios.end(), std::greater<double>());
    return ratios[share];
}

// Containers that cut their content at their edges.
bool clips(Gtk::Widget& widget)
{
    return widget.get_overflow() == Gtk::Overflow::HIDDEN || dynamic_cast<Gtk::ScrolledWindow*>(&widget) || dynamic_cast<Gtk::Viewport*>(&widget)
        || dynamic_cast<Gtk::Revealer*>(&widget) || dynamic_cast<Gtk::Stack*>(&widget);
}

std::string describe(Gtk::Widget& widget)
{
    auto classes = widget.get_css_classes();
    std::string name = G_OBJECT_TYPE_NAME(widget.gobj());
    return classes.empty() ? name : name + "." + std::string(classes.front());
}

std::string whereOf(Gtk::Widget& label, Gtk::Widget& native)
{
    std::vector<std::string> parts;
    for (auto* widget = label.get_parent(); widget && widget != &native && parts.size() < 4; widget = widget->get_parent()) {
        if (!widget->get_css_classes().empty() || parts.empty())
            parts.push_back(describe(*widget));
    }
    parts.push_back(describe(native));
    std::string where;
    for (auto part = parts.rbegin(); part != parts.rend(); ++part)
        where += (where.empty() ? "" : " > ") + *part;
    return where;
}

// Large text in the guidelines' sense: 18 points (24 px), or 14 points
// (18.66 px) bold.
bool isLarge(PangoLayout* layout)
{
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
    bool large = false;
    if (run && run->item && run->item->analysis.font) {
        PangoFontDescription* font = pango_font_describe_with_absolute_size(run->item->analysis.font);
        double pixels = pango_font_description_get_size(font) / static_cast<double>(PANGO_SCALE);
        bool bold = pango_font_description_get_weight(font) >= PANGO_WEIGHT_BOLD;
        large = pixels >= 24 || (bold && pixels >= 18.66);
        pango_font_description_free(font);
    }
    pango_layout_iter_free(iter);
    return large;
}

class Measurer {
public:
    Measurer(Gtk::Widget& native, const Drawing& drawing, std::vector<TextContrast>& results)
        : m_native(native)
        , m_drawing(drawing)
        , m_results(results)
    {
    }

    void walk(Gtk::Widget& widget, double opacity, Box clip);

private:
    void measure(Gtk::Label& label, const Box& clip);

    Gtk::Widget& m_native;
    const Drawing& m_drawing;
    std::vector<TextContrast>& m_results;
};

void measureSurface(Gtk::Widget& native, Gtk::Widget& root, std::vector<TextContrast>& results, const std::string& picture);

void Measurer::walk(Gtk::Widget& widget, double opacity, Box clip)
{
    if (!widget.get_mapped())
        return;
    if (&widget != &m_native && GTK_IS_NATIVE(widget.gobj())) {
        // A popover open above: a surface of its own.
        measureSurface(widget, widget, m_results, {});
        return;
    }
    opacity *= widget.get_opacity();
    // Nothing a person sees: a view faded out, or on its way in or out.
    if (opacity < 0.05)
        return;
    if (&widget != &m_native && clips(widget)) {
        auto bounds = boundsIn(widget, m_native);
        if (!bounds)
            return;
        clip = clip.intersect(*bounds);
        if (clip.empty())
            return;
    }
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget))
        measure(*label, clip);
    // A stack shows one page; the page it leaves stays mapped while it fades.
    auto* stack = dynamic_cast<Gtk::Stack*>(&widget);
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
        if (!stack || child == stack->get_visible_child())
            walk(*child, opacity, clip);
    }
}

void Measurer::measure(Gtk::Label& label, const Box& clip)
{
    std::string text = label.get_text();
    if (text.find_first_not_of(" \t\n") == std::string::npos)
        return;
    // A disabled control's text is exempt: it takes no input, and its
    // fading is what says so.
    if (!label.is_sensitive())
        return;
    double originX = 0, originY = 0;
    if (!gtk_widget_translate_coordinates(GTK_WIDGET(label.gobj()), GTK_WIDGET(m_native.gobj()), 0, 0, &originX, &originY))
        return;
    PangoLayout* layout = gtk_label_get_layout(label.gobj());
    int offsetX = 0, offsetY = 0;
    gtk_label_get_layout_offsets(label.gobj(), &offsetX, &offsetY);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    // The text's own box and a little of what lies around it.
    double left = std::min(ink.x, logical.x), top = std::min(ink.y, logical.y);
    double right = std::max(ink.x + ink.width, logical.x + logical.width), bottom = std::max(ink.y + ink.height, logical.y + logical.height);
    Box box { originX + offsetX + left - 2, originY + offsetY + top - 2, originX + offsetX + right + 2, originY + offsetY + bottom + 2 };
    box = box.intersect(clip).intersect(Box { 0, 0, static_cast<double>(m_drawing.width), static_cast<double>(m_drawing.height) });
    if (box.x1 - box.x0 < 4 || box.y1 - box.y0 < 4)
        return;

    auto ratio = inkRatio(m_drawing, box);
    if (!ratio)
        return;
    TextContrast result;
    result.text = text;
    result.where = whereOf(label, m_native);
    result.ratio = *ratio;
    result.required = isLarge(layout) ? 3.0 : 4.5;
    m_results.push_back(result);
}

void measureSurface(Gtk::Widget& native, Gtk::Widget& root, std::vector<TextContrast>& results, const std::string& picture)
{
    auto drawing = Drawing::of(native);
    if (!drawing)
        return;
    if (!picture.empty())
        drawing->texture->save_to_png(picture);
    // What the root's ancestors do to it: their fading and their clipping.
    double opacity = 1;
    Box clip { 0, 0, static_cast<double>(drawing->width), static_cast<double>(drawing->height) };
    for (auto* ancestor = root.get_parent(); ancestor && &root != &native; ancestor = ancestor->get_parent()) {
        opacity *= ancestor->get_opacity();
        if (ancestor != &native && clips(*ancestor)) {
            if (auto bounds = boundsIn(*ancestor, native))
                clip = clip.intersect(*bounds);
        }
        if (ancestor == &native)
            break;
    }
    Measurer(native, *drawing, results).walk(root, opacity, clip);
}

}

std::vector<TextContrast> measureTexts(Gtk::Widget& root, const std::string& picture)
{
    std::vector<TextContrast> results;
    GtkNative* native = gtk_widget_get_native(root.gobj());
    if (!native || !root.get_mapped())
        return results;
    measureSurface(*Glib::wrap(GTK_WIDGET(native)), root, results, picture);
    return results;
}

std::optional<double> inkContrast(Gtk::Widget& widget, std::optional<InkArea> area, const std::string& picture)
{
    GtkNative* nativeWidget = gtk_widget_get_native(widget.gobj());
    if (!nativeWidget || !widget.get_mapped())
        return std::nullopt;
    auto& native = *Glib::wrap(GTK_WIDGET(nativeWidget));
    InkArea within = area.value_or(InkArea { 0, 0, static_cast<double>(widget.get_width()), static_cast<double>(widget.get_height()) });
    double x = 0, y = 0;
    if (!gtk_widget_translate_coordinates(widget.gobj(), native.gobj(), within.x, within.y, &x, &y))
        return std::nullopt;
    auto drawing = Drawing::of(native);
    if (!drawing)
        return std::nullopt;
    if (!picture.empty())
        drawing->texture->save_to_png(picture);
    Box box = Box { x, y, x + within.width, y + within.height }.intersect(Box { 0, 0, static_cast<double>(drawing->width), static_cast<double>(drawing->height) });
    if (box.x1 - box.x0 < 4 || box.y1 - box.y0 < 4)
        return std::nullopt;
    return inkRatio(*drawing, box);
}

std::vector<std::string> contrastFaults(Gtk::Widget& root, const std::string& surface)
{
    std::vector<std::string> faults;
    for (const auto& text : measureTexts(root)) {
        if (text.ratio >= text.required)
            continue;
        char figures[64];
        std::snprintf(figures, sizeof figures, "%.2f:1 < %.1f:1", text.ratio, text.required);
        faults.push_back(surface + ": « " + text.text.substr(0, 60) + " » " + figures + " in " + text.where);
    }
    return faults;
}

std::string contrastFaultLines(Gtk::Widget& root, const std::string& surface)
{
    std::string lines;
    for (const auto& fault : contrastFaults(root, surface))
        lines += fault + "\n";
    return lines;
}

std::vector<std::string> contrastFaultsOfShownWindows()
{
    std::vector<std::string> faults;
    for (auto* window : Gtk::Window::list_toplevels()) {
        if (!window->get_mapped())
            continue;
        auto title = window->get_title();
        for (auto& fault : contrastFaults(*window, title.empty() ? std::string(G_OBJECT_TYPE_NAME(window->gobj())) : std::string(title)))
            faults.push_back(std::move(fault));
    }
    return faults;
}

namespace {

// A surface is measured once it has shown this long (past its opening
// animation), nothing on it has moved for the second span, and it has drawn
// no frame for that span either: whatever moves on a surface (a fade, a
// slide, a spring, a stack's cross-fade, a CSS transition) asks for a frame
// after every frame until it ends.
constexpr gint64 settleAfterMap = 600 * G_TIME_SPAN_MILLISECOND;
constexpr gint64 settleQuiet = 200 * G_TIME_SPAN_MILLISECOND;
// A surface that never stops drawing while nothing on it is seen moving
// (something draws for good outside the views' timelines) is measured after
// this long all the same.
constexpr gint64 settleAtMost = 3 * G_TIME_SPAN_SECOND;
// A surface whose views keep animating is measured after this long: an
// animation that never ends is a fault of its own, and its texts are read
// as they are then.
constexpr gint64 movingAtMost = 15 * G_TIME_SPAN_SECOND;

// Whether a stack or a revealer of the surface is between two states.
bool inTransition(Gtk::Widget& widget)
{
    if (!widget.get_mapped())
        return false;
    if (auto* stack = dynamic_cast<Gtk::Stack*>(&widget); stack && stack->get_transition_running())
        return true;
    if (auto* revealer = dynamic_cast<Gtk::Revealer*>(&widget); revealer && revealer->get_reveal_child() != revealer->get_child_revealed())
        return true;
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
        if (!GTK_IS_NATIVE(child->gobj()) && inTransition(*child))
            return true;
    }
    return false;
}

// Whether what the surface shows is still on its way somewhere: a stack or
// a revealer between two states, or a view's animation (a card's entrance
// drawn faded, a step's cross-fade, a tint's change), which the frames
// alone cannot tell apart from a backdrop that moves for good.
bool moving(Gtk::Widget& surface)
{
    return inTransition(surface) || animationRunningWithin(surface, AnimationKind::transient);
}

// Whether the surface is a window set back behind another window of the
// program that has the keyboard (a question over it): the toolkit draws a
// window in that state greyed, as the desktop's sign that it waits, and a
// person reads it once it has the keyboard back.
bool setBack(GtkWidget* surface)
{
    if (!GTK_IS_WINDOW(surface) || gtk_window_is_active(GTK_WINDOW(surface)))
        return false;
    for (auto* window : Gtk::Window::list_toplevels()) {
        if (window->gobj() != GTK_WINDOW(surface) && window->get_mapped() && window->is_active())
            return true;
    }
    return false;
}

}

bool waitUntilSettled(Gtk::Widget& widget, double timeoutSeconds)
{
    gint64 lastMoving = g_get_monotonic_time();
    return runUntil(
        [&] {
            GtkNative* native = gtk_widget_get_native(widget.gobj());
            gint64 now = g_get_monotonic_time();
            if (!native || moving(*Glib::wrap(GTK_WIDGET(native))))
                lastMoving = now;
            if (now - lastMoving >= settleQuiet)
                return true;
            runFor(0.05);
            return false;
        },
        timeoutSeconds);
}

ContrastWatch::ContrastWatch()
{
    m_hook = g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, &ContrastWatch::mapped, this, nullptr);
}

ContrastWatch::~ContrastWatch()
{
    g_signal_remove_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), m_hook);
    m_poll.disconnect();
    // Surfaces not measured yet are let go.
    for (auto& pending : m_pending) {
        if (pending->clock) {
            // A window closed meanwhile has its clock disposed, which let go
            // of every handler already.
            if (g_signal_handler_is_connected(pending->clock, pending->paintHandler))
                g_signal_handler_disconnect(pending->clock, pending->paintHandler);
            g_object_unref(pending->clock);
        }
        g_object_unref(pending->surface);
    }
}

gboolean ContrastWatch::mapped(GSignalInvocationHint*, guint count, const GValue* values, gpointer self)
{
    if (count > 0 && G_VALUE_HOLDS_OBJECT(&values[0])) {
        auto* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
        if (widget && GTK_IS_NATIVE(widget))
            static_cast<ContrastWatch*>(self)->measureLater(widget);
    }
    return TRUE;
}

void ContrastWatch::painted(GdkFrameClock*, gpointer pending)
{
    static_cast<Pending*>(pending)->lastPaint = g_get_monotonic_time();
}

void ContrastWatch::measureLater(GtkWidget* surface)
{
    for (const auto& pending : m_pending) {
        if (pending->surface == surface)
            return;
    }
    // Held until measured: a sheet may be let go meanwhile.
    auto pending = std::make_unique<Pending>();
    pending->surface = GTK_WIDGET(g_object_ref(surface));
    pending->mappedAt = pending->lastPaint = pending->lastMoving = g_get_monotonic_time();
    if (GdkFrameClock* clock = gtk_widget_get_frame_clock(surface)) {
        pending->clock = GDK_FRAME_CLOCK(g_object_ref(clock));
        pending->paintHandler = g_signal_connect(clock, "after-paint", G_CALLBACK(&ContrastWatch::painted), pending.get());
    }
    m_pending.push_back(std::move(pending));
    if (!m_poll.connected())
        m_poll = Glib::signal_timeout().connect(sigc::mem_fun(*this, &ContrastWatch::poll), 50);
}

bool ContrastWatch::poll()
{
    gint64 now = g_get_monotonic_time();
    std::vector<GtkWidget*> ready;
    std::erase_if(m_pending, [&](const std::unique_ptr<Pending>& pending) {
        bool mapped = gtk_widget_get_mapped(pending->surface);
        // A window set back is measured once it has the keyboard again (or
        // not at all, when it never gets it back before the watch ends).
        if (mapped && setBack(pending->surface)) {
            pending->lastSetBack = now;
            return false;
        }
        bool still = mapped && !moving(*Glib::wrap(pending->surface));
        if (!still)
            pending->lastMoving = now;
        // A backdrop that draws for good (the aurora, a loading shimmer)
        // asks for every frame: there, what moves is told by the views.
        bool quiet = now - pending->lastPaint >= settleQuiet || (mapped && animationRunningWithin(*Glib::wrap(pending->surface), AnimationKind::continuous));
        bool settled = still && now - pending->mappedAt >= settleAfterMap && now - pending->lastMoving >= settleQuiet && quiet;
        gint64 shown = now - pending->mappedAt;
        // The toolkit's colours take a moment to come back (a transition).
        bool backAgain = now - pending->lastSetBack < settleAfterMap;
        bool done = !mapped
            || (!backAgain && (settled || (still && now - pending->lastMoving >= settleQuiet && shown >= settleAtMost) || shown >= movingAtMost));
        if (!done)
            return false;
        if (pending->clock) {
            // A window closed meanwhile has its clock disposed, which let go
            // of every handler already.
            if (g_signal_handler_is_connected(pending->clock, pending->paintHandler))
                g_signal_handler_disconnect(pending->clock, pending->paintHandler);
            g_object_unref(pending->clock);
        }
        // Measured after the list is tidied: the drawing may map a surface.
        ready.push_back(mapped ? pending->surface : nullptr);
        if (!mapped)
            g_object_unref(pending->surface);
        return true;
    });
    for (GtkWidget* surface : ready) {
        if (!surface)
            continue;
        measure(surface);
        g_object_unref(surface);
    }
    return !m_pending.empty();
}

void ContrastWatch::measure(GtkWidget* surface)
{
    ++m_measured;
    Gtk::Widget* widget = Glib::wrap(surface);
    const char* title = GTK_IS_WINDOW(surface) ? gtk_window_get_title(GTK_WINDOW(surface)) : nullptr;
    // With VANTREL_PICTURES set, each surface measured is kept there as drawn.
    if (const char* folder = std::getenv("VANTREL_PICTURES"); folder && *folder) {
        static int pictures = 0;
        measureTexts(*widget, std::string(folder) + "/watch-" + std::to_string(++pictures) + "-" + G_OBJECT_TYPE_NAME(surface) + ".png");
    }
    for (auto& fault : contrastFaults(*widget, title && *title ? title : G_OBJECT_TYPE_NAME(surface))) {
        if (std::find(m_faults.begin(), m_faults.end(), fault) == m_faults.end())
            m_faults.push_back(std::move(fault));
    }
}

std::string ContrastWatch::faults() const
{
    std::string lines;
    for (const auto& fault : m_faults)
        lines += fault + "\n";
    return lines;
}

}
