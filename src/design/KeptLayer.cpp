#include "design/KeptLayer.h"

#include <gtkmm/binlayout.h>

#include <cmath>

namespace vantrel {

namespace {

// The longest side of a kept picture, in device pixels.
constexpr int largestSide = 8192;

// The child's own node inside what gtk_widget_snapshot_child() made: the
// placing transforms around it are new at each frame, the node is not.
GskRenderNode* childDrawing(GskRenderNode* node)
{
    while (node && gsk_render_node_get_node_type(node) == GSK_TRANSFORM_NODE)
        node = gsk_transform_node_get_child(node);
    return node;
}

}

KeptLayer::KeptLayer(Gtk::Widget& child)
    : m_child(&child)
{
    // A layer of drawing, not a control.
    property_accessible_role() = Gtk::Accessible::Role::GENERIC;
    set_layout_manager(Gtk::BinLayout::create());
    child.set_parent(*this);
    // A managed layer loses its GTK object before its C++ destructor runs:
    // the child is let go when the object is disposed.
    m_destroyConnection = signal_destroy().connect([this] { releaseChild(); });
}

KeptLayer::~KeptLayer()
{
    m_destroyConnection.disconnect();
    if (gobj())
        releaseChild();
    if (m_source)
        gsk_render_node_unref(m_source);
}

void KeptLayer::releaseChild()
{
    if (m_child)
        m_child->unparent();
    m_child = nullptr;
}

void KeptLayer::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    GtkSnapshot* snapshot = snapshotRef->gobj();
    GtkWidget* self = GTK_WIDGET(gobj());
    if (!m_child)
        return;
    if (KeptPicture::meansFor(self) != KeptPicture::Means::cairoNode) {
        snapshot_child(*m_child, snapshotRef);
        return;
    }
    GtkSnapshot* own = gtk_snapshot_new();
    gtk_widget_snapshot_child(self, m_child->gobj(), own);
    GskRenderNode* node = gtk_snapshot_free_to_node(own);
    if (!node)
        return;
    GskRenderNode* source = childDrawing(node);
    int scale = std::max(get_scale_factor(), 1);
    graphene_rect_t bounds;
    gsk_render_node_get_bounds(node, &bounds);
    // The same drawing at the same place and scale: the kept picture shows it.
    if (source != m_source || !graphene_rect_equal(&bounds, &m_sourceBounds) || scale != m_pictureScale || !m_picture) {
        // Whole device pixels, so that the kept picture lands on the pixels
        // the child would have drawn and is painted unscaled.
        double left = std::floor(bounds.origin.x * scale) / scale;
        double top = std::floor(bounds.origin.y * scale) / scale;
        int width = static_cast<int>(std::ceil((bounds.origin.x + bounds.size.width) * scale - left * scale));
        int height = static_cast<int>(std::ceil((bounds.origin.y + bounds.size.height) * scale - top * scale));
        m_picture.reset();
        // A child drawn far past any screen is drawn as it is, not kept.
        if (width > 0 && height > 0 && width <= largestSide && height <= largestSide) {
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
            if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
                cairo_t* cr = cairo_create(surface);
                cairo_scale(cr, scale, scale);
                cairo_translate(cr, -left, -top);
                gsk_render_node_draw(node, cr);
                cairo_destroy(cr);
                // The picture takes the drawn pixels as they are.
                m_picture = std::make_unique<KeptPicture>(surface);
                m_pictureBounds = GRAPHENE_RECT_INIT(static_cast<float>(left), static_cast<float>(top), static_cast<float>(width) / scale,
                    static_cast<float>(height) / scale);
                ++m_picturesMade;
            } else {
                cairo_surface_destroy(surface);
            }
        }
        if (m_source)
            gsk_render_node_unref(m_source);
        m_source = m_picture ? gsk_render_node_ref(source) : nullptr;
        m_sourceBounds = bounds;
        m_pictureScale = scale;
    }
    if (m_picture)
        m_picture->append(snapshot, KeptPicture::Means::cairoNode, m_pictureBounds);
    else
        gtk_snapshot_append_node(snapshot, node);
    gsk_render_node_unref(node);
}

}
