// Where an acting agent points in a page: over one pane's page, a pointer that
// glides to BrowserStore::agentCursor's point, a label capsule beside it and
// a ring on each click, shown only while the cursor belongs to this pane's
// tab. It never takes pointer events, so the page stays usable underneath.
#pragma once

#include "browser/AgentCursor.h"
#include "design/AnimatedValue.h"
#include "platform/Uuid.h"
#include "platform/Connections.h"

#include <gtkmm/fixed.h>

#include <array>

namespace Gtk {
class Box;
class Label;
}

namespace vantrel {

class AgentMascotView;
class BrowserStore;

class AgentCursorOverlay : public Gtk::Fixed {
public:
    static constexpr double pointerWidth = 22;
    static constexpr double pointerHeight = 26;
    static constexpr double rippleSize = 44;
    // The label hangs this far under and right of the pointer frame's corner.
    static constexpr AgentCursor::Point labelOffset { 18, 22 };
    static constexpr double mascotSize = 20;

    AgentCursorOverlay(BrowserStore& browser, Uuid tabID);

    // The pointer's outline in a w × h frame: move, lines and quadratic
    // curves as (kind, point, control) in unit coordinates.
    struct PathStep {
        enum class Kind { move, line, quad, close } kind;
        double x, y, cx, cy;
    };
    static const std::array<PathStep, 7>& pointerPath();
    // The pointer frame's top-left corner for a target point.
    static AgentCursor::Point pointerOrigin(AgentCursor::Point point) { return { point.x - 2, point.y - 2 }; }

    // Whether the cursor belongs to this overlay's tab.
    bool isShowing() const { return m_showing; }
    // The point the pointer is drawn at now (it glides towards the target).
    AgentCursor::Point shownPoint() const { return { m_x.value(), m_y.value() }; }
    bool clicking() const { return m_clicking; }
    // The capsule under the pointer: the acting persona's mascot and the label.
    Gtk::Box& capsule() { return *m_capsule; }
    AgentMascotView& mascot() { return *m_mascot; }
    Gtk::Label& label() { return *m_label; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void update();
    void placeLabel();

    BrowserStore& m_browser;
    Uuid m_tabID;
    bool m_showing { false };
    bool m_clicking { false };
    Gtk::Box* m_capsule { nullptr };
    AgentMascotView* m_mascot { nullptr };
    Gtk::Label* m_label { nullptr };
    AnimatedValue m_x { *this, 0 };
    AnimatedValue m_y { *this, 0 };
    AnimatedValue m_presence { *this, 0 };
    AnimatedValue m_ripple { *this, 0 };
    Connections m_connections;
};

}
