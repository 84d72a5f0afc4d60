/*
 * Draws the card that shows which half of the view a dropped tab would open in. setLeft is the one
 * input: it picks the text and symbol and starts two animations, m_position between the left half
 * (0) and the right (1), and m_opacity between hidden and shown. Allocation uses the position to
 * centre the label, and drawing uses both values for the card. Both compute the same frame, so the
 * label and the card move together.
 */
#include "shell/SplitDropPreview.h"

#include "design/ChildRelease.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/SymbolImage.h"
#include "design/VnPalette.h"
#include "platform/Localize.h"
#include "storage/SettingsStore.h"

#include <cmath>

namespace vantrel {

SplitDropPreview::SplitDropPreview(SettingsStore& settings)
    : m_settings(settings)
{
    // The preview lies over the content, so it must not become the target of the pointer.
    set_can_target(false);
    add_css_class("vn-split-drop-preview");
    releaseChildrenOnDestroy(*this);
    m_label.add_css_class("vn-split-drop-label");
    m_symbol = Gtk::make_managed<SymbolImage>("rectangle.lefthalf.filled", 14, FontWeight::semibold);
    m_label.append(*m_symbol);
    applyFont(m_text, uiFontName(FontWeight::semibold), 14);
    m_label.append(m_text);
    m_label.set_parent(*this);
    // The label is placed during allocation, so each step of the slide has to ask for a new one,
    // not just for a redraw.
    m_position.changed().connect(sigc::mem_fun(*this, &SplitDropPreview::queue_allocate));
    // Faded out, the label is taken off the screen too: a text drawn at no
    // opacity would still be read out by screen readers.
    m_label.set_child_visible(false);
    m_opacity.changed().connect([this] {
        m_label.set_child_visible(m_opacity.value() > 0.001);
        queue_draw();
    });
    m_settings.pageRadius.changed().connect(sigc::mem_fun(*this, &SplitDropPreview::queue_draw));
    setLeft(std::nullopt);
}

SplitDropPreview::~SplitDropPreview()
{
    // The label was attached with set_parent, so it must be detached before the member itself is
    // destroyed.
    unparentChildren(*this);
}

// With no value, the position, text and symbol stay as they were, so the card fades out where it
// stood.
void SplitDropPreview::setLeft(std::optional<bool> left)
{
    // Must be read before m_left is overwritten. From left to right the position animates from 0
    // to 1; from none to right it jumps to 1, even if the previous card is still fading out.
    bool wasShown = m_left.has_value();
    m_left = left;
    if (left) {
        m_lastSide = *left;
        m_symbol->setSymbolName(*left ? "rectangle.lefthalf.filled" : "rectangle.righthalf.filled");
        m_text.set_text(L(*left ? "Ouvrir à gauche" : "Ouvrir à droite"));
        double position = *left ? 0 : 1;
        // Appearing, the card starts on its half; crossing the middle slides it.
        if (wasShown)
            m_position.animateTo(position, slideSpring);
        else
            m_position.setValue(position);
    }
    m_opacity.animateTo(left ? 1 : 0, TimedCurve { 0.2, CubicBezier::easeInOut() });
    // The new text can have another width, so the label is centred again even when the position
    // hasn't changed.
    queue_allocate();
}

// Each card takes half the width that remains after one padding. With a padding of 10, say, and a
// width of 810, both are 400 wide, the left at x = 10 and the right at x = 400. A view smaller
// than its padding gives sizes of 0, never negative ones.
SplitDropPreview::Frame SplitDropPreview::cardFrame(bool left, double width, double height)
{
    double cardWidth = std::max(0.0, (width - padding) * 0.5);
    double cardHeight = std::max(0.0, height - 2 * padding);
    double x = left ? padding : width - padding - cardWidth;
    return { x, padding, cardWidth, cardHeight };
}

// The two cards differ only in x, so only x is interpolated. The position isn't clamped, which
// lets a spring carry the card slightly past its place.
SplitDropPreview::Frame SplitDropPreview::currentFrame() const
{
    Frame leftFrame = cardFrame(true, get_width(), get_height());
    Frame rightFrame = cardFrame(false, get_width(), get_height());
    double position = m_position.value();
    return { leftFrame.x + (rightFrame.x - leftFrame.x) * position, leftFrame.y, leftFrame.width, leftFrame.height };
}

void SplitDropPreview::size_allocate_vfunc(int width, int height, int baseline)
{
    Frame frame = cardFrame(true, width, height);
    Frame rightFrame = cardFrame(false, width, height);
    frame.x += (rightFrame.x - frame.x) * m_position.value();
    int labelMinimum = 0;
    int labelNatural = 0;
    int ignored = 0;
    m_label.measure(Gtk::Orientation::HORIZONTAL, -1, labelMinimum, labelNatural, ignored, ignored);
    double labelWidth = labelNatural; // The stylesheet pads it by 16 on each side.
    double labelHeight = 38;
    // Half the spare space goes on each side: in a card 400 wide and 600 high, a 160-wide label
    // starts 120 from the card's left and 281 from its top.
    Gtk::Allocation allocation(static_cast<int>(std::lround(frame.x + (frame.width - labelWidth) / 2)),
        static_cast<int>(std::lround(frame.y + (frame.height - labelHeight) / 2)), static_cast<int>(labelWidth), static_cast<int>(labelHeight));
    m_label.size_allocate(allocation, baseline);
}

void SplitDropPreview::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    double opacity = m_opacity.value();
    if (opacity <= 0.001)
        return;
    GtkSnapshot* snapshot = snapshotRef->gobj();
    // The fill, border and label share one opacity group, so they fade as a single picture.
    // Returning early above is fine because nothing has been pushed yet.
    gtk_snapshot_push_opacity(snapshot, opacity);
    Frame frame = currentFrame();
    double radius = m_settings.pageRadius.get();
    auto bounds = drawing::rect(frame.x, frame.y, frame.width, frame.height);
    drawing::fillRounded(snapshot, bounds, radius, VnPalette::coral().withOpacity(0.16));

    // The dashed inside border: 8 on, 6 off, 2 wide.
    cairo_t* cairo = gtk_snapshot_append_cairo(snapshot, &bounds);
    // Half the line width of 2. The stroke is centred on its path, so its outer edge falls exactly
    // on the card's edge.
    double inset = 1;
    double x = frame.x + inset;
    double y = frame.y + inset;
    double w = std::max(0.0, frame.width - 2 * inset);
    double h = std::max(0.0, frame.height - 2 * inset);
    // The radius shrinks by the inset to stay concentric with the fill, 12 becoming 11, and is
    // capped at half the shorter side so that opposite corners can't overlap.
    double r = std::min(std::max(0.0, radius - inset), std::min(w, h) / 2);
    // Starts without a current point, so no stray line leads to the first arc. Cairo joins each
    // arc to the next with the straight sides.
    cairo_new_sub_path(cairo);
    cairo_arc(cairo, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cairo, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cairo, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cairo, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cairo);
    const Color& coral = VnPalette::coral();
    cairo_set_source_rgba(cairo, coral.r, coral.g, coral.b, 0.8);
    cairo_set_line_width(cairo, 2);
    double dashes[] = { 8, 6 };
    cairo_set_dash(cairo, dashes, 2, 0);
    cairo_set_line_cap(cairo, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cairo, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cairo, 10);
    cairo_stroke(cairo);
    // The context belongs to this method; destroying it ends the border's drawing before the label
    // is added on top.
    cairo_destroy(cairo);

    snapshot_child(m_label, snapshotRef);
    gtk_snapshot_pop(snapshot);
}

}
