/*
 * Draws a square that is either a cached site icon or a letter on a gradient. The constructor
 * makes the choice once: a cache hit creates an image child, and from then on measuring,
 * allocation and drawing depend on whether that child exists. An icon cached later does not
 * replace the letter in a widget already built.
 */
#include "pages/PageFavicon.h"

#include "browser/FaviconLookup.h"
#include "design/Color.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/Typography.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

PageFavicon::PageFavicon(std::optional<std::string> host, const std::string& fallbackText, double size)
    : m_letter(fallbackLetter(fallbackText, host))
    , m_size(size)
{
    set_overflow(Gtk::Overflow::HIDDEN);
    set_valign(Gtk::Align::CENTER);
    if (host && !host->empty()) {
        if (auto icon = cachedFavicon(*host)) {
            m_image = Gtk::make_managed<Gtk::Image>(icon);
            m_image->set_pixel_size(static_cast<int>(std::lround(size)));
            m_image->set_parent(*this);
            // Clearing the pointer here keeps the destructor from unparenting the image a second
            // time.
            signal_destroy().connect([this] {
                if (m_image) {
                    m_image->unparent();
                    m_image = nullptr;
                }
            });
        }
    }
}

PageFavicon::~PageFavicon()
{
    if (m_image)
        m_image->unparent();
}

std::string PageFavicon::fallbackLetter(const std::string& text, const std::optional<std::string>& host)
{
    // Text wins over host: an empty text with host "example.org" gives "E". Text that is not valid
    // UTF-8 gives "?" without trying the host, since decoding its first character would be
    // undefined.
    const std::string* source = !text.empty() ? &text : (host && !host->empty() ? &*host : nullptr);
    if (!source || !g_utf8_validate(source->c_str(), static_cast<gssize>(source->size()), nullptr))
        return "?";
    gunichar upper = g_unichar_toupper(g_utf8_get_char(source->c_str()));
    // The encoder writes at most six bytes and no terminator, so the zeroed buffer ends the
    // string.
    char buffer[8] = {};
    g_unichar_to_utf8(upper, buffer);
    return buffer;
}

Gtk::SizeRequestMode PageFavicon::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void PageFavicon::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    minimum = natural = static_cast<int>(std::lround(m_size));
    minimumBaseline = naturalBaseline = -1;
}

void PageFavicon::size_allocate_vfunc(int width, int height, int baseline)
{
    if (m_image)
        m_image->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

void PageFavicon::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    if (m_image) {
        snapshot_child(*m_image, snapshotRef);
        return;
    }
    GtkSnapshot* snapshot = snapshotRef->gobj();
    double side = std::min(get_width(), get_height());
    auto bounds = drawing::rect(0, 0, side, side);
    LinearGradient gradient { { { Color::fromHex("#F28A5C"), 0 }, { Color::fromHex("#EB6371"), 1 } }, UnitPoint::topLeading(), UnitPoint::bottomTrailing() };
    // Corner and letter scale with the side: at 32 the radius is 8 and the font size 19.84.
    drawing::fillRoundedGradient(snapshot, bounds, side * 0.25, gradient);
    auto layout = create_pango_layout(m_letter);
    layout->set_font_description(fontFor(uiFontName(FontWeight::bold), side * 0.62));
    int textWidth = 0;
    int textHeight = 0;
    layout->get_pixel_size(textWidth, textHeight);
    // Centres the laid-out text; a 12 by 22 layout in a side of 32 starts at (10, 5).
    graphene_point_t origin = GRAPHENE_POINT_INIT(static_cast<float>((side - textWidth) / 2), static_cast<float>((side - textHeight) / 2));
    gtk_snapshot_save(snapshot);
    gtk_snapshot_translate(snapshot, &origin);
    GdkRGBA white = { 1, 1, 1, 1 };
    gtk_snapshot_append_layout(snapshot, layout->gobj(), &white);
    gtk_snapshot_restore(snapshot);
}

}
