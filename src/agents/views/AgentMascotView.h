// One of the three agents drawn as a small character with eyes, moving by
// what it does: Ivra on the product globe, Murel a water drop, Kavel a
// cloud. Every frame is computed from the wall clock, so all mascots move in
// step; an idle mascot schedules no frames.
#pragma once

#include "agents/AgentKind.h"
#include "design/FrameTimeline.h"

#include <gtkmm/drawingarea.h>

#include <cairo.h>

namespace vantrel {

class AgentMascotView : public Gtk::DrawingArea {
public:
    AgentMascotView(AgentKind kind, AgentActivity activity, double size);

    AgentKind kind() const { return m_kind; }
    AgentActivity activity() const { return m_activity; }
    double size() const { return m_size; }
    void setKind(AgentKind kind);
    void setActivity(AgentActivity activity);
    void setSize(double size);
    // Points taken off the width the mascot asks for: it still draws whole,
    // over its neighbours, so a row of mascots overlaps.
    void setOverlap(double overlap);

    const FrameTimeline& timeline() const { return m_timeline; }

    // Seconds since 1 January 2001, 00:00 UTC.
    static double referenceTime();
    // Draws the mascot in the square (0, 0, size, size) of `cr` at time t.
    static void draw(cairo_t* cr, AgentKind kind, AgentActivity activity, double size, double t);
    // The outlines in the rectangle.
    static void dropPath(cairo_t* cr, double x0, double y0, double w, double h);
    static void cloudPath(cairo_t* cr, double x0, double y0, double w, double h);

private:
    void update();

    AgentKind m_kind;
    AgentActivity m_activity;
    double m_size;
    double m_overlap { 0 };
    FrameTimeline m_timeline { *this, 1.0 / 30 };
};

}
