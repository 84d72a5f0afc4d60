#include "onboarding/FilmRenderer.h"

#include "design/Color.h"
#include "design/Fonts.h"
#include "onboarding/FilmShapes.h"

#include <cmath>

namespace vantrel {

namespace {

GdkRGBA rgba(const Color& color, double opacity = 1)
{
    return { static_cast<float>(color.r), static_cast<float>(color.g), static_cast<float>(color.b), static_cast<float>(color.a * opacity) };
}

void translate(GtkSnapshot* snapshot, double x, double y)
{
    graphene_point_t point = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    gtk_snapshot_translate(snapshot, &point);
}

}

FilmRenderer::FilmRenderer(std::string tagline)
    : m_words(FilmFrame::words(tagline))
{
}

void FilmRenderer::draw(GtkSnapshot* snapshot, const FilmFrame& frame, const Glib::RefPtr<Pango::Context>& context)
{
    if (!(frame.width > 0) || !(frame.height > 0))
        return;
    drawCard(snapshot, frame);
    drawOutline(snapshot, frame);
    drawTagline(snapshot, frame, context);
}

void FilmRenderer::drawCard(GtkSnapshot* snapshot, const FilmFrame& f)
{
    if (!(f.cardOpacity > 0))
        return;
    auto texture = m_aurora.render(f.width, f.height, f.auroraPhase, f.glowRadius * f.glowScale, f.glowOpacity);
    graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(f.width), static_cast<float>(f.height));
    GskRoundedRect card;
    graphene_rect_t cardBounds = GRAPHENE_RECT_INIT(static_cast<float>(-f.cardWidth / 2), static_cast<float>(-f.cardHeight / 2), static_cast<float>(f.cardWidth), static_cast<float>(f.cardHeight));
    double radius = std::max(0.0, std::min(f.cornerRadius, std::min(f.cardWidth, f.cardHeight) / 2));
    gsk_rounded_rect_init_from_rect(&card, &cardBounds, static_cast<float>(radius));

    bool fading = f.cardOpacity < 1;
    if (fading)
        gtk_snapshot_push_opacity(snapshot, f.cardOpacity);

    // The blue shadow of the card, turned with it.
    if (f.shadowOpacity > 0.001) {
        gtk_snapshot_save(snapshot);
        translate(snapshot, f.width / 2, f.height / 2);
        gtk_snapshot_rotate(snapshot, static_cast<float>(f.tiltDegrees));
        GdkRGBA blue = rgba(Color::fromHex("#4060CD"), f.shadowOpacity);
        gtk_snapshot_append_outset_shadow(snapshot, &card, &blue, 0, 0, 0, static_cast<float>(f.shadowRadius));
        gtk_snapshot_restore(snapshot);
    }

    bool blurred = f.cardBlur > 0.05;
    if (blurred)
        gtk_snapshot_push_blur(snapshot, f.cardBlur);
    gtk_snapshot_save(snapshot);
    translate(snapshot, f.width / 2, f.height / 2);
    gtk_snapshot_rotate(snapshot, static_cast<float>(f.tiltDegrees));
    gtk_snapshot_push_rounded_clip(snapshot, &card);
    // The aurora itself stays upright behind the turned card.
    gtk_snapshot_rotate(snapshot, static_cast<float>(-f.tiltDegrees));
    translate(snapshot, -f.width / 2, -f.height / 2);
    gtk_snapshot_append_texture(snapshot, texture->gobj(), &area);
    gtk_snapshot_pop(snapshot);
    gtk_snapshot_restore(snapshot);
    if (blurred)
        gtk_snapshot_pop(snapshot);

    if (fading)
        gtk_snapshot_pop(snapshot);
}

void FilmRenderer::drawOutline(GtkSnapshot* snapshot, const FilmFrame& f)
{
    if (!(f.outlineOpacity > 0.001) || !(f.outlineSide > 0))
        return;
    auto strokes = LogoOutlineStrokes::forProgress(f.c, f.outlineSide);
    if (strokes.runs.empty())
        return;
    double side = strokes.side;
    gtk_snapshot_push_opacity(snapshot, f.outlineOpacity);
    gtk_snapshot_save(snapshot);
    translate(snapshot, f.width / 2, f.height / 2);
    gtk_snapshot_scale(snapshot, static_cast<float>(f.outlineScale), static_cast<float>(f.outlineScale));
    bool blurred = f.outlineBlur > 0.05;
    if (blurred)
        gtk_snapshot_push_blur(snapshot, f.outlineBlur);
    GskShadow glow { { 1, 1, 1, 0.7f }, 0, 0, 10 };
    gtk_snapshot_push_shadow(snapshot, &glow, 1);
    translate(snapshot, -side / 2, -side / 2);
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(-strokes.lineWidth), static_cast<float>(-strokes.lineWidth), static_cast<float>(side + 2 * strokes.lineWidth), static_cast<float>(side + 2 * strokes.lineWidth));
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, strokes.lineWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (const auto& run : strokes.runs) {
        cairo_move_to(cr, run.front().x, run.front().y);
        for (size_t index = 1; index < run.size(); ++index)
            cairo_line_to(cr, run[index].x, run[index].y);
    }
    cairo_stroke(cr);
    cairo_destroy(cr);
    gtk_snapshot_pop(snapshot);
    if (blurred)
        gtk_snapshot_pop(snapshot);
    gtk_snapshot_restore(snapshot);
    gtk_snapshot_pop(snapshot);
}

void FilmRenderer::drawTagline(GtkSnapshot* snapshot, const FilmFrame& f, const Glib::RefPtr<Pango::Context>& context)
{
    if (m_words.empty() || !context || !(f.wordSize > 0) || FilmFrame::wordRise(f.t, 0) <= 0)
        return;
    if (m_layoutSize != f.wordSize || m_layouts.size() != m_words.size()) {
        m_layouts.clear();
        auto font = fontFor("Unbounded-Bold", f.wordSize);
        for (const auto& word : m_words) {
            auto layout = Pango::Layout::create(context);
            layout->set_font_description(font);
            layout->set_text(word);
            m_layouts.push_back(layout);
        }
        m_layoutSize = f.wordSize;
    }
    std::vector<double> widths;
    double total = f.wordSpacing * (static_cast<double>(m_layouts.size()) - 1);
    double lineHeight = 0;
    for (const auto& layout : m_layouts) {
        int width = 0;
        int height = 0;
        layout->get_pixel_size(width, height);
        widths.push_back(width);
        total += width;
        lineHeight = std::max(lineHeight, static_cast<double>(height));
    }
    double x = f.width / 2 - total / 2;
    double y = f.taglineY - lineHeight / 2;
    GdkRGBA white { 1, 1, 1, 1 };
    for (size_t index = 0; index < m_layouts.size(); ++index) {
        double rise = FilmFrame::wordRise(f.t, static_cast<int>(index));
        if (rise > 0) {
            gtk_snapshot_push_opacity(snapshot, rise);
            bool blurred = 16 * (1 - rise) > 0.05;
            if (blurred)
                gtk_snapshot_push_blur(snapshot, 16 * (1 - rise));
            GskShadow shade { rgba(Color::fromHex("#141A3C"), 0.25), 0, 6, 18 };
            gtk_snapshot_push_shadow(snapshot, &shade, 1);
            gtk_snapshot_save(snapshot);
            translate(snapshot, x, y + 14 * (1 - rise));
            gtk_snapshot_append_layout(snapshot, m_layouts[index]->gobj(), &white);
            gtk_snapshot_restore(snapshot);
            gtk_snapshot_pop(snapshot);
            if (blurred)
                gtk_snapshot_pop(snapshot);
            gtk_snapshot_pop(snapshot);
        }
        x += widths[index] + f.wordSpacing;
    }
}

}
