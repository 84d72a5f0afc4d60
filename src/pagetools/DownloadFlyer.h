// A transparent layer over the whole browser window: each time a download
// starts, a file icon flies from a little right of the window's middle to
// the downloads button, bulging upwards, shrinking and fading as it lands.
// The layer takes no pointer events: clicks reach what lies under it.
// Follows DownloadStore's pulse (its first value starts nothing), unless
// the store says the flyer is hidden.
#pragma once

#include "platform/Connections.h"
#include "platform/Uuid.h"

#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <vector>

namespace vantrel {

class DownloadStore;

class DownloadFlyer : public Gtk::Widget {
public:
    struct Point {
        double x { 0 };
        double y { 0 };
        friend bool operator==(const Point&, const Point&) = default;
    };
    // Where a flight ends, in the layer's own coordinates, for its size:
    // where the downloads button sits. Given by the window.
    using Target = std::function<Point(double width, double height)>;

    static constexpr double flightDuration = 0.75;
    // A flight is removed this long after it is first shown.
    static constexpr double flightLife = 0.8;
    static constexpr double startSize = 44;
    static constexpr double endSize = 18;
    static constexpr double bulge = 140;

    DownloadFlyer(DownloadStore& store, Target target);
    ~DownloadFlyer() override;

    // Where a flight is at time t (0 to 1) in a layer of that size.
    struct Frame {
        double x { 0 };
        double y { 0 };
        double size { 0 };
        double opacity { 1 };
    };
    static Frame frameAt(double t, double width, double height, Point end);
    // The flight's time for a linear progress from 0 to 1 (its easing).
    static double eased(double progress);

    // The flights in progress.
    const std::vector<Uuid>& runs() const { return m_runs; }
    // Starts a flight (what a new download does).
    void launch();

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    bool tick();

    DownloadStore& m_store;
    Target m_target;
    std::vector<Uuid> m_runs;
    std::vector<std::pair<Uuid, gint64>> m_starts;
    guint m_tick { 0 };
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    Connections m_connections;
};

}
