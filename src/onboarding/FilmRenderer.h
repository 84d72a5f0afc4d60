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
    explicit FilmRenderer(std::string tagline);

    void draw(GtkSnapshot* snapshot, const FilmFrame& frame, const Glib::RefPtr<Pango::Context>& context);

    const std::vector<std::string>& words() const { return m_words; }

private:
    void drawCard(GtkSnapshot* snapshot, const FilmFrame& frame);
    void drawOutline(GtkSnapshot* snapshot, const FilmFrame& frame);
    void drawTagline(GtkSnapshot* snapshot, const FilmFrame& frame, const Glib::RefPtr<Pango::Context>& context);

    std::vector<std::string> m_words;
    std::vector<Glib::RefPtr<Pango::Layout>> m_layouts;
    double m_layoutSize { -1 };
    AuroraCanvas m_aurora;
};

}
