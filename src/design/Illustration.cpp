/*
 * Draws a named picture or, when there is no file, a child symbol widget, in a fixed square frame.
 * The constructor settles which of the two it is; the setters change how it is painted, through an
 * opacity layer and a colour matrix around the content. The symbol is a child that has to be
 * unparented before the widget goes away, which the destroy signal and the destructor see to
 * between them.
 */
#include "design/Illustration.h"

#include "design/Drawing.h"
#include "design/SymbolImage.h"
#include "design/SymbolTable.h"
#include "platform/Resources.h"

#include <gdkmm/pixbuf.h>

namespace vantrel {

Illustration::Illustration(std::string name, double size)
    : m_size(size)
{
    add_css_class("vn-illustration");
    // Clicks and hover pass through to whatever lies beneath.
    set_can_target(false);
    if (auto path = picturePath(name)) {
        try {
            // Vector pictures are rendered at twice the frame for sharp edges.
            auto pixbuf = Gdk::Pixbuf::create_from_file(*path, static_cast<int>(size * 2), static_cast<int>(size * 2), false);
            m_texture = Gdk::Texture::create_for_pixbuf(pixbuf);
        } catch (const Glib::Error&) {
            // A picture that can't be decoded leaves the frame empty: the symbol branch is tied to
            // there being no file.
            m_texture.reset();
        }
    } else if (SymbolTable::contains(name)) {
        auto* symbol = Gtk::make_managed<SymbolImage>(name, size / 1.25, FontWeight::regular);
        symbol->set_parent(*this);
        m_symbol = symbol;
        m_destroyConnection = signal_destroy().connect([this] { releaseSymbol(); });
    }
}

Illustration::~Illustration()
{
    // Disconnected first so that the handler, which captures this, cannot run on a half-destroyed
    // object.
    m_destroyConnection.disconnect();
    // The C object may already be gone. If the destroy signal came earlier, m_symbol is null and a
    // second release does nothing.
    if (gobj())
        releaseSymbol();
}

void Illustration::releaseSymbol()
{
    if (m_symbol)
        m_symbol->unparent();
    m_symbol = nullptr;
}

std::optional<std::string> Illustration::picturePath(const std::string& name)
{
    // A slash is refused so that a name stands for a file directly in the images folder.
    if (name.empty() || name.find('/') != std::string::npos)
        return std::nullopt;
    for (const char* extension : { ".png", ".svg" }) {
        if (auto path = Resources::path("images/" + name + extension))
            return path;
    }
    return std::nullopt;
}

void Illustration::setSaturation(double saturation)
{
    if (saturation == m_saturation)
        return;
    m_saturation = saturation;
    queue_draw();
}

void Illustration::setDrawingOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    queue_draw();
}

void Illustration::setLightSchemeShade(double shade)
{
    if (shade == m_lightShade)
        return;
    m_lightShade = shade;
    queue_draw();
}

Gtk::SizeRequestMode Illustration::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void Illustration::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    minimum = natural = static_cast<int>(m_size);
    minimumBaseline = naturalBaseline = -1;
}

void Illustration::size_allocate_vfunc(int width, int height, int baseline)
{
    // GTK needs a child allocated before it is drawn; this one gets the whole frame.
    if (m_symbol)
        m_symbol->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

void Illustration::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    GtkSnapshot* snapshot = snapshotRef->gobj();
    if (!drawsSomething() || m_opacity <= 0)
        return;
    gtk_snapshot_push_opacity(snapshot, m_opacity);
    // The scheme follows the foreground colour, whose change redraws.
    double shade = m_lightShade < 1 && drawing::foreground(GTK_WIDGET(gobj())).luminance() < 0.5 ? m_lightShade : 1;
    bool desaturate = m_saturation < 1 || shade < 1;
    if (desaturate) {
        // The usual saturation matrix on Rec. 709 luma weights, scaled by
        // the shade.
        float s = static_cast<float>(m_saturation);
        float k = static_cast<float>(shade);
        float r = 0.2126f * (1 - s) * k;
        float g = 0.7152f * (1 - s) * k;
        float b = 0.0722f * (1 - s) * k;
        float d = s * k;
        // Each colour column adds up to the shade, so greys stay grey. With saturation 0.5 and
        // shade 0.8, d is 0.4 and r + g + b is 0.4: white comes out at 0.8 in all three channels.
        // Alpha passes unchanged.
        float values[16] = {
            r + d, r, r, 0,
            g, g + d, g, 0,
            b, b, b + d, 0,
            0, 0, 0, 1,
        };
        graphene_matrix_t matrix;
        graphene_matrix_init_from_float(&matrix, values);
        graphene_vec4_t offset;
        graphene_vec4_init(&offset, 0, 0, 0, 0);
        gtk_snapshot_push_color_matrix(snapshot, &matrix, &offset);
    }
    if (m_texture) {
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
        gtk_snapshot_append_texture(snapshot, m_texture->gobj(), &bounds);
    } else if (m_symbol) {
        snapshot_child(*m_symbol, snapshotRef);
    }
    // The pops must mirror the pushes: the matrix if it was pushed, then the opacity.
    if (desaturate)
        gtk_snapshot_pop(snapshot);
    gtk_snapshot_pop(snapshot);
}

}
