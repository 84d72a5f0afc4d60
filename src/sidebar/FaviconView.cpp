/*
 * Resolves a site's icon once, when the source is set, and then draws from the stored result.
 * setSource() turns the image or the cached icon into a texture and also works out the letter, so
 * the snapshot needs no lookup: it paints the texture if there is one and the letter tile
 * otherwise. A cached icon that arrives later shows only after another setSource().
 */
#include "sidebar/FaviconView.h"

#include "design/Color.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/Gradient.h"
#include "design/Typography.h"

#include <gio/gio.h>
#include <glib.h>
#include <pango/pango.h>

#include <cmath>
#include <vector>

namespace vantrel {

namespace {

// The first user-perceived character, so that an emoji with its modifiers
// stays whole.
std::string firstGrapheme(const std::string& text)
{
    // Invalid UTF-8 gives an empty result like empty text does, and fallbackLetter() turns that
    // into "?".
    if (text.empty() || !g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr))
        return {};
    glong characters = g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size()));
    // Pango wants one entry more than there are characters, for the position after the last.
    std::vector<PangoLogAttr> attributes(static_cast<size_t>(characters) + 1);
    pango_get_log_attrs(text.c_str(), static_cast<int>(text.size()), -1, pango_language_from_string("fr"), attributes.data(),
        static_cast<int>(attributes.size()));
    // Moves to the next place a cursor may stand. For "e", a combining acute and "t", position 1
    // is none, so end becomes 2 and the first 3 bytes are returned.
    glong end = 1;
    while (end < characters && !attributes[static_cast<size_t>(end)].is_cursor_position)
        ++end;
    const char* stop = g_utf8_offset_to_pointer(text.c_str(), end);
    return text.substr(0, static_cast<size_t>(stop - text.c_str()));
}

}

FaviconView::FaviconView(std::optional<std::string> host, std::string fallbackText, double size, FaviconImage image)
    : m_size(size)
{
    add_css_class("vn-favicon");
    setSource(std::move(host), std::move(fallbackText), std::move(image));
}

void FaviconView::setSource(std::optional<std::string> host, std::string fallbackText, FaviconImage image)
{
    // An empty host counts as none, so the cache is not asked for it.
    if (host && host->empty())
        host.reset();
    // The caller's image wins even if it cannot be decoded; the cache is not tried after it and
    // the letter shows.
    FaviconImage icon = image ? image : (host ? cachedFavicon(*host) : FaviconImage {});
    m_texture = textureOf(icon);
    m_letter = fallbackLetter(fallbackText, host);
    queue_draw();
}

std::string FaviconView::fallbackLetter(const std::string& title, const std::optional<std::string>& host)
{
    std::string source = !title.empty() ? title : (host && !host->empty() ? *host : std::string("?"));
    std::string first = firstGrapheme(source);
    if (first.empty())
        return "?";
    // Upper case can be longer than its source ("ß" becomes "SS"), so the result is a string. GLib
    // allocates it, hence the copy before the free.
    char* upper = g_utf8_strup(first.c_str(), static_cast<gssize>(first.size()));
    std::string result = upper;
    g_free(upper);
    return result;
}

std::string FaviconView::letterFace(double size)
{
    // The face changes between sizes 27 and 28: 27 gives a letter of 16.74 and the interface face,
    // 28 gives 17.36 and the display face.
    return letterSize(size) >= 17 ? displayFontName(FontWeight::bold) : uiFontName(FontWeight::bold);
}

Glib::RefPtr<Gdk::Texture> FaviconView::textureOf(const FaviconImage& image)
{
    if (!image)
        return {};
    if (auto texture = std::dynamic_pointer_cast<Gdk::Texture>(image))
        return texture;
    // The cache keeps the bytes the site served, as a GBytesIcon (giomm has
    // no wrapper of its own for it).
    if (!G_IS_BYTES_ICON(image->gobj()))
        return {};
    GBytes* bytes = g_bytes_icon_get_bytes(G_BYTES_ICON(image->gobj()));
    if (!bytes)
        return {};
    try {
        // The icon only lends its bytes, while the wrapper takes over a reference, so one is added
        // for it to release.
        return Gdk::Texture::create_from_bytes(Glib::wrap(g_bytes_ref(bytes)));
    } catch (const Glib::Error&) {
        // Bytes that are no picture: the letter tile.
        return {};
    }
}

Gtk::SizeRequestMode FaviconView::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void FaviconView::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    // The size is the same in both directions and ignores the space offered; a side of 15.5 asks
    // for 16 pixels.
    minimum = natural = static_cast<int>(std::lround(m_size));
    minimumBaseline = naturalBaseline = -1;
}

void FaviconView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    GtkSnapshot* snapshot = snapshotRef->gobj();
    double side = m_size;
    // Centres the square in a larger allocation: a width of 40 and a side of 16 give x = 12.
    double x = (get_width() - side) / 2;
    double y = (get_height() - side) / 2;
    auto bounds = drawing::rect(x, y, side, side);
    if (m_texture) {
        // Stretched to the square: a favicon that is not square is not
        // letter-boxed.
        auto clip = drawing::roundedRect(bounds, side * 0.22);
        // The clip must be popped before returning, as pushes and pops on a snapshot have to
        // balance.
        gtk_snapshot_push_rounded_clip(snapshot, &clip);
        gtk_snapshot_append_texture(snapshot, m_texture->gobj(), &bounds);
        gtk_snapshot_pop(snapshot);
        return;
    }
    LinearGradient gradient { { { Color::fromHex("#F28A5C"), 0 }, { Color::fromHex("#EB6371"), 1 } }, UnitPoint::topLeading(),
        UnitPoint::bottomTrailing() };
    drawing::fillRoundedGradient(snapshot, bounds, side * 0.25, gradient);

    auto layout = create_pango_layout(m_letter);
    layout->set_font_description(fontFor(letterFace(side), letterSize(side)));
    int textWidth = 0;
    int textHeight = 0;
    layout->get_pixel_size(textWidth, textHeight);
    // A layout is drawn from its top left corner, so half the space left over on each axis is
    // added to the tile's corner. The translation is undone by the restore.
    graphene_point_t origin = GRAPHENE_POINT_INIT(static_cast<float>(x + (side - textWidth) / 2), static_cast<float>(y + (side - textHeight) / 2));
    gtk_snapshot_save(snapshot);
    gtk_snapshot_translate(snapshot, &origin);
    GdkRGBA white = { 1, 1, 1, 1 };
    gtk_snapshot_append_layout(snapshot, layout->gobj(), &white);
    gtk_snapshot_restore(snapshot);
}

}
