// The picture of the TV mode: a sun rising over a violet sea at dusk, drawn
// from gradients and simple shapes at any size. The intro shows it full
// screen with the sun rising and a light sweep crossing; the emblem shows
// it small and still. The reflections on the water shimmer with time when
// `animated`, on a frame clock capped at 30 frames a second that stops while
// the view is unmapped, not animated, or the user asked for reduced motion
// (a change of that preference takes effect at once).
#pragma once

#include "design/FrameTimeline.h"
#include "platform/Connections.h"

#include <gtkmm/drawingarea.h>

#include <cairo.h>

namespace vantrel {

class SettingsStore;

class CinemaHorizon : public Gtk::DrawingArea {
public:
    // `sun` from 0 (hidden under the horizon) to 1 (its centre on the line);
    // `shine` negative for no light sweep, else 0 to 1 across the picture.
    CinemaHorizon(SettingsStore& settings, double sun, double shine, bool animated);
    ~CinemaHorizon() override;

    double sun() const { return m_sun; }
    double shine() const { return m_shine; }
    bool animated() const { return m_animated; }

    // Moves the sun (and with it the glow and the reflections).
    void setSun(double sun);
    // For a sun that moves along an animation: the sun and the glow are
    // drawn at `shown` while the reflections take the animation's `target`
    // at once, as a per-frame drawing does.
    void setSun(double shown, double target);
    void setShine(double shine);
    void setAnimated(bool animated);

    // Whether the reflections are being redrawn with the frame clock.
    bool isTicking() const { return m_timeline.isRunning(); }
    uint64_t tickCount() const { return m_timeline.tickCount(); }
    // The time the reflections are drawn at: seconds since 2001-01-01 while
    // animated (standing still while paused), 0 when not animated.
    double reflectionTime() const { return m_animated ? m_time : 0; }

    // Draws the whole picture on `cr`, `width` × `height` points: the still
    // background (sky, glow, sun, sea), then what moves over it
    // (reflections, horizon line, light sweep).
    static void draw(cairo_t* cr, double width, double height, double sun, double reflectionSun, double shine, double time);
    static void drawBackground(cairo_t* cr, double width, double height, double sun);
    static void drawForeground(cairo_t* cr, double width, double height, double reflectionSun, double shine, double time);

private:
    void updateTimeline();
    void onTick();
    void drawFrame(cairo_t* cr, int width, int height);

    SettingsStore& m_settings;
    double m_sun;
    double m_reflectionSun;
    double m_shine;
    bool m_animated;
    double m_time { 0 };
    FrameTimeline m_timeline;
    Connections m_connections;
    // The background as last drawn, and what it was drawn for.
    cairo_surface_t* m_background { nullptr };
    double m_backgroundSun { -1 };
    int m_backgroundWidth { 0 };
    int m_backgroundHeight { 0 };
    int m_backgroundScale { 0 };
};

}
