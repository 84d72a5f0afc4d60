/*
 * Paints a computed frame back to front: card, outline, then tagline. The card takes one of two
 * paths depending on its blur, and the outline is stroked afresh from the progress in the frame.
 * The tagline works from pictures of its words, which layoutWords makes once and drawTagline
 * reuses until the word size or the device scale changes; only a word still rising gets a newly
 * blurred copy. Each push and save on the snapshot is closed in reverse order within the method
 * that opened it.
 */
#include "onboarding/FilmRenderer.h"

#include "design/Color.h"
#include "design/Fonts.h"
#include "onboarding/FilmShapes.h"
#include "onboarding/SnapshotTranslate.h"

#include <cmath>

#include <pango/pangocairo.h>

namespace vantrel {

namespace {

// Copies the pixels into a texture: g_bytes_new duplicates the data, so the surface can be redrawn
// or destroyed afterwards without changing a texture already handed out. The flush makes cairo
// finish pending drawing before its memory is read, and the returned pointer owns the new texture.
Glib::RefPtr<Gdk::Texture> imageTexture(cairo_surface_t* surface)
{
    cairo_surface_flush(surface);
    int stride = cairo_image_surface_get_stride(surface);
    int height = cairo_image_surface_get_height(surface);
    GBytes* bytes = g_bytes_new(cairo_image_surface_get_data(surface), static_cast<gsize>(stride) * height);
    GdkTexture* made = gdk_memory_texture_new(cairo_image_surface_get_width(surface), height, GDK_MEMORY_DEFAULT, bytes, stride);
    g_bytes_unref(bytes);
    return Glib::wrap(made);
}

// The outline's white glow reaches this far beyond its strokes.
constexpr double glowRadius = 10;

GdkRGBA rgba(const Color& color, double opacity = 1)
{
    return { static_cast<float>(color.r), static_cast<float>(color.g), static_cast<float>(color.b), static_cast<float>(color.a * opacity) };
}

}

FilmRenderer::FilmRenderer(std::string tagline)
    : m_words(FilmFrame::words(tagline))
{
}

void FilmRenderer::draw(GtkSnapshot* snapshot, const FilmFrame& frame, const Glib::RefPtr<Pango::Context>& context, int scale)
{
    // Written as negated comparisons so that a NaN size is turned away along with zero.
    if (!(frame.width > 0) || !(frame.height > 0))
        return;
    drawCard(snapshot, frame);
    drawOutline(snapshot, frame);
    drawTagline(snapshot, frame, context, std::max(scale, 1));
}

void FilmRenderer::drawCard(GtkSnapshot* snapshot, const FilmFrame& f)
{
    if (!(f.cardOpacity > 0))
        return;
    graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(f.width), static_cast<float>(f.height));
    // Shadow and card share one opacity group; faded separately, the shadow would show through the
    // card.
    bool fading = f.cardOpacity < 1;
    if (fading)
        gtk_snapshot_push_opacity(snapshot, f.cardOpacity);

    // With a smaller side of 1000 the settled card is 300, its blur 48 * (1 - b), so the crisp
    // path takes over once b passes about 0.958. A very small area can fall under the limit from
    // the start.
    if (f.cardBlur >= softCardBlur) {
        // A soft card: its blurred edge and shadow are made at the reduced
        // size of the aurora, where blurring costs little.
        AuroraCanvas::Card card { f.cardWidth, f.cardHeight, f.cornerRadius, f.tiltDegrees, f.cardBlur, f.shadowRadius, f.shadowOpacity };
        auto texture = m_aurora.renderCard(f.width, f.height, f.auroraPhase, f.glowRadius * f.glowScale, f.glowOpacity, card);
        gtk_snapshot_append_texture(snapshot, texture->gobj(), &area);
    } else {
        // Nearly grown: a crisp rounded card at full size.
        auto texture = m_aurora.render(f.width, f.height, f.auroraPhase, f.glowRadius * f.glowScale, f.glowOpacity);
        GskRoundedRect card;
        graphene_rect_t cardBounds = GRAPHENE_RECT_INIT(static_cast<float>(-f.cardWidth / 2), static_cast<float>(-f.cardHeight / 2), static_cast<float>(f.cardWidth), static_cast<float>(f.cardHeight));
        // The frame's radius heads for 14 whatever the card's size, so a card less than 28 points
        // across would get corners larger than half its side.
        double radius = std::max(0.0, std::min(f.cornerRadius, std::min(f.cardWidth, f.cardHeight) / 2));
        gsk_rounded_rect_init_from_rect(&card, &cardBounds, static_cast<float>(radius));
        gtk_snapshot_save(snapshot);
        translate(snapshot, f.width / 2, f.height / 2);
        gtk_snapshot_rotate(snapshot, static_cast<float>(f.tiltDegrees));
        if (f.shadowOpacity > 0.01) {
            GdkRGBA blue = rgba(Color::fromHex("#4060CD"), f.shadowOpacity);
            gtk_snapshot_append_outset_shadow(snapshot, &card, &blue, 0, 0, 0, static_cast<float>(f.shadowRadius));
        }
        // The clip is pushed while the tilt is in force, so its shape is tilted. The turn and
        // shift after it cancel the earlier ones for the content only, which puts the texture back
        // on the area's own coordinates. The clip has to be popped before the restore.
        gtk_snapshot_push_rounded_clip(snapshot, &card);
        // The aurora itself stays upright behind the turned card.
        gtk_snapshot_rotate(snapshot, static_cast<float>(-f.tiltDegrees));
        translate(snapshot, -f.width / 2, -f.height / 2);
        gtk_snapshot_append_texture(snapshot, texture->gobj(), &area);
        gtk_snapshot_pop(snapshot);
        gtk_snapshot_restore(snapshot);
    }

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
    // Opacity encloses the saved transform, which encloses the blur; the closing calls at the end
    // mirror this order. Scaling happens around the area's centre, and only then does the origin
    // move to the corner of the outline's square.
    gtk_snapshot_push_opacity(snapshot, f.outlineOpacity);
    gtk_snapshot_save(snapshot);
    translate(snapshot, f.width / 2, f.height / 2);
    gtk_snapshot_scale(snapshot, static_cast<float>(f.outlineScale), static_cast<float>(f.outlineScale));
    bool blurred = f.outlineBlur > 0.05;
    if (blurred)
        gtk_snapshot_push_blur(snapshot, f.outlineBlur);
    translate(snapshot, -side / 2, -side / 2);
    // Must cover the widest glow stroke, or cairo's drawing is cut at the edge. For a side of 340
    // the line is 4.08 wide and the widest stroke 24.08, reaching 12.04 beyond the path; the
    // margin is 14.08.
    double margin = strokes.lineWidth + glowRadius;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(-margin), static_cast<float>(-margin), static_cast<float>(side + 2 * margin), static_cast<float>(side + 2 * margin));
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Runs hold at least two points each, so front() is valid. A finished ring ends on its
    // starting point without being closed as a path, and the round caps cover that seam.
    for (const auto& run : strokes.runs) {
        cairo_move_to(cr, run.front().x, run.front().y);
        for (size_t index = 1; index < run.size(); ++index)
            cairo_line_to(cr, run[index].x, run[index].y);
    }
    // The white glow around the strokes: wide, faint strokes under them
    // stand for a shadow of radius 10 (a blur of the strokes would cost a
    // full software blur each frame).
    for (auto [extra, alpha] : { std::pair { 2 * glowRadius, 0.07 }, std::pair { 1.3 * glowRadius, 0.1 }, std::pair { 0.7 * glowRadius, 0.16 }, std::pair { 0.3 * glowRadius, 0.22 } }) {
        cairo_set_source_rgba(cr, 1, 1, 1, alpha);
        cairo_set_line_width(cr, strokes.lineWidth + extra);
        // Keeps the path for the next pass; the final plain stroke uses it up.
        cairo_stroke_preserve(cr);
    }
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, strokes.lineWidth);
    cairo_stroke(cr);
    // The context belongs to the caller, and releasing it completes the drawing, so this comes
    // before the pops.
    cairo_destroy(cr);
    if (blurred)
        gtk_snapshot_pop(snapshot);
    gtk_snapshot_restore(snapshot);
    gtk_snapshot_pop(snapshot);
}

FilmRenderer::~FilmRenderer()
{
    clearWords();
}

// Word holds bare cairo pointers and has no destructor, so this is where its surfaces are
// released; the list must not be emptied any other way. The textures hold their own pixel copies
// and free themselves.
void FilmRenderer::clearWords()
{
    for (auto& word : m_laidOut) {
        if (word.sharp)
            cairo_surface_destroy(word.sharp);
        if (word.soft)
            cairo_surface_destroy(word.soft);
    }
    m_laidOut.clear();
}

// Rebuilds each word's pictures from scratch and records the size and scale they were made for,
// which drawTagline compares to decide whether they still fit. Costly because of the shadow blur,
// so it must not run on every frame.
void FilmRenderer::layoutWords(double size, const Glib::RefPtr<Pango::Context>& context, int scale)
{
    clearWords();
    m_layoutSize = size;
    m_layoutScale = scale;
    auto font = fontFor("Unbounded-Bold", size);
    Color shade = Color::fromHex("#141A3C");
    for (const auto& text : m_words) {
        auto layout = Pango::Layout::create(context);
        layout->set_font_description(font);
        layout->set_text(text);
        int width = 0;
        int height = 0;
        layout->get_pixel_size(width, height);
        Word word;
        word.textWidth = width;
        word.textHeight = height;
        // In device pixels; drawn in points.
        int surfaceWidth = (width + 2 * wordMargin) * scale;
        // At scale 2, a text 100 points wide gets a surface of (100 + 88) * 2 = 376 pixels.
        int surfaceHeight = (height + 2 * wordMargin) * scale;
        // The shadow: the text's shape, blurred by 18, 6 points lower.
        cairo_surface_t* shadow = cairo_image_surface_create(CAIRO_FORMAT_A8, surfaceWidth, surfaceHeight);
        cairo_t* cr = cairo_create(shadow);
        cairo_scale(cr, scale, scale);
        cairo_move_to(cr, wordMargin, wordMargin + 6);
        pango_cairo_show_layout(cr, layout->gobj());
        cairo_destroy(cr);
        blurAlpha(shadow, 18.0 * scale);
        word.sharp = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, surfaceWidth, surfaceHeight);
        cr = cairo_create(word.sharp);
        cairo_set_source_rgba(cr, shade.r, shade.g, shade.b, 0.25);
        // The mask is applied before the scale call because the shadow is already in device
        // pixels; scaled again, it would no longer line up with the text.
        cairo_mask_surface(cr, shadow, 0, 0);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_scale(cr, scale, scale);
        cairo_move_to(cr, wordMargin, wordMargin);
        pango_cairo_show_layout(cr, layout->gobj());
        cairo_destroy(cr);
        cairo_surface_destroy(shadow);
        // Blurred copies are made at half size: a blur hides the difference.
        word.soft = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, (surfaceWidth + 1) / 2, (surfaceHeight + 1) / 2);
        // Made once, as the sharp picture no longer changes after this; the soft surface is filled
        // during drawing.
        word.sharpTexture = imageTexture(word.sharp);
        m_laidOut.push_back(std::move(word));
    }
}

void FilmRenderer::drawTagline(GtkSnapshot* snapshot, const FilmFrame& f, const Glib::RefPtr<Pango::Context>& context, int scale)
{
    // Later words start later, so while word 0 has not begun to rise there is nothing to draw, and
    // the layout work is put off too.
    if (m_words.empty() || !context || !(f.wordSize > 0) || FilmFrame::wordRise(f.t, 0) <= 0)
        return;
    if (m_layoutSize != f.wordSize || m_layoutScale != scale || m_laidOut.size() != m_words.size())
        layoutWords(f.wordSize, context, scale);
    // n words have n - 1 gaps between them.
    double total = f.wordSpacing * (static_cast<double>(m_laidOut.size()) - 1);
    double lineHeight = 0;
    for (const auto& word : m_laidOut) {
        total += word.textWidth;
        lineHeight = std::max(lineHeight, word.textHeight);
    }
    double x = f.width / 2 - total / 2;
    double y = f.taglineY - lineHeight / 2;
    for (auto& word : m_laidOut) {
        // The index comes from the word's position in the vector, whose elements are contiguous.
        double rise = FilmFrame::wordRise(f.t, static_cast<int>(&word - m_laidOut.data()));
        if (rise > 0) {
            // Each word rises 14 points out of a blur of 16.
            Glib::RefPtr<Gdk::Texture> texture = word.sharpTexture;
            double blur = 16 * (1 - rise);
            if (blur > 0.25) {
                cairo_t* cr = cairo_create(word.soft);
                // Replaces the pixels of the previous frame, transparent ones included; the
                // default operator would blend the new picture over the old blur.
                cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                cairo_scale(cr, 0.5, 0.5);
                cairo_set_source_surface(cr, word.sharp, 0, 0);
                cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
                cairo_paint(cr);
                cairo_destroy(cr);
                // The radius is converted to the half-size pixels: at rise 0.5 the blur is 8
                // points, which at scale 2 is 16 device pixels and 8 here.
                blurImage(word.soft, blur * scale / 2);
                texture = imageTexture(word.soft);
            }
            // Taken from the sharp surface for both textures, so the half-size copy is stretched
            // back to the word's full size.
            double width = cairo_image_surface_get_width(word.sharp) / static_cast<double>(scale);
            double height = cairo_image_surface_get_height(word.sharp) / static_cast<double>(scale);
            graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(x - wordMargin), static_cast<float>(y - wordMargin + 14 * (1 - rise)), static_cast<float>(width), static_cast<float>(height));
            bool fading = rise < 1;
            if (fading)
                gtk_snapshot_push_opacity(snapshot, rise);
            gtk_snapshot_append_texture(snapshot, texture->gobj(), &bounds);
            if (fading)
                gtk_snapshot_pop(snapshot);
        }
        // Advances for words not yet rising as well, so each word already stands at its final
        // horizontal place.
        x += word.textWidth + f.wordSpacing;
    }
}

}
