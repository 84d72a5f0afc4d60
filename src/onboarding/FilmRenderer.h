// Draws one frame of the intro film into a snapshot: the aurora card (the
// aurora clipped to the tilted rounded card, blurred, with its blue shadow
// and the glow added in its middle), the mark's outline and the tagline.
// The buttons are widgets of the film. Keeps the reduced aurora surface and
// the tagline's laid-out words between frames.
#pragma once

#include "onboarding/AuroraDrawing.h"
#include "onboarding/FilmFrame.h"

#include <gtk/gtk.h>
#include <pangomm/context.h>
#include <pangomm/layout.h>

#include <string>
#include <vector>

namespace vantrel {

class FilmRenderer {
public:
    // A card blurred by this much or more is drawn soft at reduced size.
    static constexpr double softCardBlur = 2;

    explicit FilmRenderer(std::string tagline);
    ~FilmRenderer();
    FilmRenderer(const FilmRenderer&) = delete;
    FilmRenderer& operator=(const FilmRenderer&) = delete;

    // Room around a word's text for its shadow and blur.
    static constexpr int wordMargin = 44;

    // `scale`: device pixels per point, for the words' pictures.
    void draw(GtkSnapshot* snapshot, const FilmFrame& frame, const Glib::RefPtr<Pango::Context>& context, int scale = 1);

    const std::vector<std::string>& words() const { return m_words; }

private:
    void drawCard(GtkSnapshot* snapshot, const FilmFrame& frame);
    void drawOutline(GtkSnapshot* snapshot, const FilmFrame& frame);
    void drawTagline(GtkSnapshot* snapshot, const FilmFrame& frame, const Glib::RefPtr<Pango::Context>& context, int scale);

    // One word of the tagline drawn white over its shadow, with room for
    // the shadow and the blur around it; a blurred copy while it rises.
    struct Word {
        cairo_surface_t* sharp { nullptr };
        cairo_surface_t* soft { nullptr };
        Glib::RefPtr<Gdk::Texture> sharpTexture;
        double textWidth { 0 };
        double textHeight { 0 };
    };
    void layoutWords(double size, const Glib::RefPtr<Pango::Context>& context, int scale);
    void clearWords();

    std::vector<std::string> m_words;
    std::vector<Word> m_laidOut;
    double m_layoutSize { -1 };
    int m_layoutScale { 1 };
    AuroraCanvas m_aurora;
};

}
