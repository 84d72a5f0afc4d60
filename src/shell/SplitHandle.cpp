/*
 * Turns a horizontal drag into new split ratios and paints a capsule that grows and brightens
 * under the pointer. The widget keeps no ratio of its own: each movement reads the current one
 * through a callback, computes the next and hands it back through another. Hover goes through
 * setHover into an animated value, whose changes queue the redraws.
 */
#include "shell/SplitHandle.h"

#include "design/Accessibility.h"
#include "design/Drawing.h"
#include "platform/Localize.h"

#include <gtkmm/eventcontrollermotion.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

SplitHandle::SplitHandle(std::function<double()> ratio, std::function<void(double)> setRatio, std::function<double()> total)
    : m_ratio(std::move(ratio))
    , m_setRatio(std::move(setRatio))
    , m_total(std::move(total))
{
    add_css_class("vn-split-handle");
    set_cursor("col-resize");
    setTooltip(*this, L("Redimensionner les volets"));
    setAccessibleName(*this, L("Redimensionner les volets"));
    m_hoverAmount.changed().connect(sigc::mem_fun(*this, &SplitHandle::queue_draw));

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHover(true); });
    motion->signal_leave().connect([this] { setHover(false); });
    add_controller(motion);

    m_drag = Gtk::GestureDrag::create();
    m_drag->signal_drag_begin().connect([this](double, double) { m_dragging = false; });
    m_drag->signal_drag_update().connect([this](double offsetX, double offsetY) {
        // The drag starts once the pointer has gone 10 points.
        if (!m_dragging && std::hypot(offsetX, offsetY) < dragThreshold)
            return;
        // Once set, the flag keeps the drag live even when the pointer comes back within the
        // threshold of its start; without it the ratio would stop following there.
        m_dragging = true;
        dragMoved(offsetX);
    });
    m_drag->signal_drag_end().connect([this](double, double) { m_dragging = false; });
    add_controller(m_drag);
}

double SplitHandle::draggedRatio(double ratio, double translation, double total)
{
    // A ratio of 0.5 with a translation of 100 over a total of 1000 gives 0.505. Raising the total
    // to at least 1 keeps the division finite while the area has no width.
    return std::clamp(ratio + 0.05 * translation / std::max(total, 1.0), minimumRatio, maximumRatio);
}

void SplitHandle::dragMoved(double translation)
{
    m_setRatio(draggedRatio(m_ratio(), translation, m_total()));
}

void SplitHandle::setHover(bool hover)
{
    if (hover == m_hover)
        return;
    m_hover = hover;
    m_hoverAmount.animateTo(hover ? 1 : 0, TimedCurve { 0.15, CubicBezier::easeOut() });
}

Gtk::SizeRequestMode SplitHandle::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void SplitHandle::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    // No height is asked for, so the strip's height is left to its parent; -1 means no baseline.
    minimum = natural = orientation == Gtk::Orientation::HORIZONTAL ? static_cast<int>(width) : 0;
    minimumBaseline = naturalBaseline = -1;
}

void SplitHandle::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    double amount = m_hoverAmount.value();
    // At rest the capsule is 3 wide at 0.25 opacity, fully hovered 4 wide at 0.6.
    double gripWidth = 3 + amount;
    double height = std::min(gripHeight, static_cast<double>(get_height()));
    auto bounds = drawing::rect((get_width() - gripWidth) / 2, (get_height() - height) / 2, gripWidth, height);
    drawing::fillRounded(snapshot->gobj(), bounds, gripWidth / 2, Color { 1, 1, 1, 0.25 + 0.35 * amount });
}

}
