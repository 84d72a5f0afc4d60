// The slowly moving colour field behind scenes and the root view. Nine
// colours are drawn as a 3 × 3 mesh whose edge midpoints slide and whose
// centre wanders; any other number of colours as a field of blurred blobs
// (BlobField). A faint grain lies over both. While animated it redraws at
// most 30 times a second, and only while shown; still, it is drawn at t = 0.
#pragma once

#include "design/Color.h"
#include "design/FrameTimeline.h"

#include <array>
#include <cairo.h>
#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <memory>
#include <vector>

namespace vantrel {

struct MeshPoint {
    float x;
    float y;
};

// The blob field's geometry for a w × h canvas at time t.
struct BlobLayout {
    // The blur radius: min(w, h) × 0.12.
    double blurRadius = 0;
    // One ellipse per colour after the first: (x − r, y − 0.8 r, 2 r, 1.6 r).
    struct Blob {
        double x;
        double y;
        double width;
        double height;
        Color color;
    };
    // The fill under the blobs: the first colour, black for no colour.
    Color base;
    std::vector<Blob> blobs;
};

namespace BlobField {
BlobLayout layout(const std::vector<Color>& colors, double width, double height, double t);
// Appends the field: the base, then the blobs blurred.
void append(GtkSnapshot* snapshot, const std::vector<Color>& colors, double width, double height, double t);
}

class FluidGradient : public Gtk::Widget {
public:
    static constexpr double frameInterval = 1.0 / 30;
    static constexpr double grainOpacity = 0.035;
    // The mesh is rasterised at this fraction of the view's size and scaled
    // up: a smooth gradient loses nothing and a frame stays cheap.
    static constexpr double meshScale = 1.0 / 6;

    FluidGradient(std::vector<Color> colors, bool animated);
    ~FluidGradient() override;

    const std::vector<Color>& colors() const { return m_colors; }
    bool animated() const { return m_animated; }
    void setColors(std::vector<Color> colors);
    void setAnimated(bool animated);
    // The time the next frame is drawn at: seconds since the first instant
    // of 2001 (UTC) while animated, else 0.
    double currentTime() const;
    bool isTicking() const { return m_timeline.isRunning(); }
    // Whether the colours are drawn as the mesh (exactly nine).
    bool drawsMesh() const { return m_colors.size() == 9; }

    // The nine mesh points at time t, row by row.
    static std::array<MeshPoint, 9> meshPoints(double t);
    // The mesh rasterised into a new image surface of the given pixel size.
    static cairo_surface_t* renderMesh(const std::vector<Color>& colors, double t, int width, int height);
    // One whole frame on the processor into `cr` (mesh or blobs, scaled up,
    // then the grain): what a software renderer does for one frame.
    static void paintFrame(cairo_t* cr, const std::vector<Color>& colors, double t, int width, int height);

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::vector<Color> m_colors;
    bool m_animated;
    FrameTimeline m_timeline;
};

}
