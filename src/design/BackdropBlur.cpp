/*
 * Renders the content behind a card into a small blurred texture and paints it under the card.
 * draw() leads: it finds the content with backdropFor(), lets follow() attach to it, works out
 * which area of it to show and calls makePicture() when the kept texture does not serve. An
 * invalidation of the content only sets m_stale and queues a redraw, so the rendering itself waits
 * for the next draw(). The marks are data on the holder widgets, shared by the cards below them.
 */
#include "design/BackdropBlur.h"

#include <gtkmm/overlay.h>

#include <cmath>

namespace vantrel {

namespace {

constexpr const char* markKey = "vantrel-backdrop";
// The mark of a holder whose content is its overlay's main child.
int mainChildMark;

}

BackdropBlur::BackdropBlur(Gtk::Widget& owner)
    : m_owner(owner)
{
}

BackdropBlur::~BackdropBlur()
{
    m_invalidated.disconnect();
}

void BackdropBlur::markBackdrop(Gtk::Widget& holder, Gtk::Widget* content)
{
    // A null `content` is stored as the address of mainChildMark, because a null entry would read
    // as no mark at all. The pointer is stored without a reference, so the mark does not keep the
    // content alive.
    g_object_set_data(G_OBJECT(holder.gobj()), markKey, content ? static_cast<gpointer>(content->gobj()) : &mainChildMark);
}

void BackdropBlur::unmarkBackdrop(Gtk::Widget& holder)
{
    g_object_set_data(G_OBJECT(holder.gobj()), markKey, nullptr);
}

Gtk::Widget* BackdropBlur::backdropFor(Gtk::Widget& widget)
{
    GtkWidget* card = widget.gobj();
    for (GtkWidget* holder = gtk_widget_get_parent(card); holder; holder = gtk_widget_get_parent(holder)) {
        gpointer mark = g_object_get_data(G_OBJECT(holder), markKey);
        // The nearest marked holder decides. When its content turns out unusable the search ends
        // there and does not go on to a holder further up.
        if (!mark)
            continue;
        GtkWidget* content = nullptr;
        if (mark == &mainChildMark)
            content = GTK_IS_OVERLAY(holder) ? gtk_overlay_get_child(GTK_OVERLAY(holder)) : nullptr;
        else
            content = GTK_WIDGET(mark);
        // A card inside the content would blur a picture of itself.
        if (!content || content == card || gtk_widget_is_ancestor(card, content))
            return nullptr;
        return Glib::wrap(content);
    }
    return nullptr;
}

void BackdropBlur::follow(Gtk::Widget* source)
{
    // Called on each draw, so an unchanged source must return here: going on would drop the kept
    // picture and render a new one every time.
    if (m_paintable && m_paintable->get_widget() == source)
        return;
    m_invalidated.disconnect();
    m_paintable.reset();
    m_picture.reset();
    m_stale = true;
    if (!source)
        return;
    m_paintable = Gtk::WidgetPaintable::create(*source);
    // The content changed under the card: a new picture, drawn again.
    m_invalidated = m_paintable->signal_invalidate_contents().connect([this] {
        m_stale = true;
        m_owner.queue_draw();
    });
}

bool BackdropBlur::makePicture(Gtk::Widget& source, const graphene_rect_t& area)
{
    // The window's own renderer makes the texture; without a native ancestor or a renderer there
    // is no picture yet.
    GtkNative* native = gtk_widget_get_native(m_owner.gobj());
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    if (!renderer)
        return false;
    double width = source.get_width();
    double height = source.get_height();
    auto scale = static_cast<float>(pictureScale);
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, std::ceil(area.size.width * scale), std::ceil(area.size.height * scale));
    if (width <= 0 || height <= 0 || viewport.size.width < 1 || viewport.size.height < 1)
        return false;

    // The content under the area, at a quarter of its size, then blurred.
    GtkSnapshot* snapshot = gtk_snapshot_new();
    // Scale before shift, so that the shift counts in the content's units: a content point p lands
    // at (p - area origin) * 0.25, and the area's corner at 0, 0 of the viewport.
    gtk_snapshot_scale(snapshot, scale, scale);
    graphene_point_t shift = GRAPHENE_POINT_INIT(-area.origin.x, -area.origin.y);
    gtk_snapshot_translate(snapshot, &shift);
    gtk_snapshot_push_clip(snapshot, &area);
    gdk_paintable_snapshot(GDK_PAINTABLE(m_paintable->gobj()), GDK_SNAPSHOT(snapshot), width, height);
    gtk_snapshot_pop(snapshot);
    GskRenderNode* content = gtk_snapshot_free_to_node(snapshot);
    if (!content)
        return false;
    // The blur acts on the reduced picture, so its radius shrinks too: 30 * 0.25 = 7.5, which is
    // 30 again once the texture is stretched over the card.
    GskRenderNode* blurred = gsk_blur_node_new(content, static_cast<float>(radius * pictureScale));
    gsk_render_node_unref(content);
    GdkTexture* texture = gsk_renderer_render_texture(renderer, blurred, &viewport);
    gsk_render_node_unref(blurred);
    if (!texture)
        return false;
    m_picture = Glib::wrap(texture);
    // Area and flag change only after success; a failed attempt leaves a stale picture stale, and
    // the next draw tries again.
    m_pictureArea = area;
    m_stale = false;
    ++m_picturesMade;
    return true;
}

bool BackdropBlur::draw(GtkSnapshot* snapshot, const graphene_rect_t& bounds, double cornerRadius, const Color& base)
{
    Gtk::Widget* source = backdropFor(m_owner);
    follow(source);
    if (!source || !m_paintable || !source->get_mapped())
        return false;
    // The card's place over the content, widened by the blur's reach so
    // that the picture's soft edges stay outside the card.
    graphene_point_t corner;
    if (!gtk_widget_compute_point(m_owner.gobj(), source->gobj(), &bounds.origin, &corner))
        return false;
    double reach = radius * 1.5;
    // With a reach of 45, a card 300 wide at x = 100.4 gets an area from 55 with width 390.
    // Rounding to whole units also lets tiny shifts of the card keep the same area and so the same
    // picture.
    graphene_rect_t area = GRAPHENE_RECT_INIT(static_cast<float>(std::floor(corner.x - reach)), static_cast<float>(std::floor(corner.y - reach)),
        static_cast<float>(std::ceil(bounds.size.width + 2 * reach)), static_cast<float>(std::ceil(bounds.size.height + 2 * reach)));
    if (m_stale || !m_picture || !graphene_rect_equal(&area, &m_pictureArea)) {
        if (!makePicture(*source, area))
            return false;
    }

    GskRoundedRect shape;
    gsk_rounded_rect_init_from_rect(&shape, &bounds, static_cast<float>(cornerRadius));
    // Every return of false lies before this push, which keeps the promise that nothing is drawn
    // then.
    gtk_snapshot_push_rounded_clip(snapshot, &shape);
    // An opaque ground first: where the content behind is itself see-through,
    // what lies under the card must not show sharp through the picture.
    GdkRGBA ground { static_cast<float>(base.r), static_cast<float>(base.g), static_cast<float>(base.b), 1 };
    gtk_snapshot_append_color(snapshot, &ground, &bounds);
    // Undoes the widening and the rounding: for the card at 100.4 with its area at 55, the picture
    // starts 45.4 left of the bounds, and the content lines up with its real place.
    graphene_rect_t placed = GRAPHENE_RECT_INIT(static_cast<float>(bounds.origin.x - (corner.x - area.origin.x)),
        static_cast<float>(bounds.origin.y - (corner.y - area.origin.y)), area.size.width, area.size.height);
    gtk_snapshot_append_texture(snapshot, m_picture->gobj(), &placed);
    gtk_snapshot_pop(snapshot);
    return true;
}

}
