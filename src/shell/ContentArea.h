// The page region of the browser window: the primary pane alone, or the two
// panes of a split side by side with the grip between them. The share of
// the width given to the left pane is this view's own (0.5 at first, never
// saved). While the sidebar reports a dragged tab, the whole area is a drop
// target that opens the tab on the half it is dropped on, with a hint.
#pragma once

#include "design/AnimatedValue.h"
#include "platform/Connections.h"

#include <gtkmm/widget.h>

#include <memory>
#include <optional>

namespace vantrel {

class BrowserStore;
class DragWatcher;
class PaneView;
class SettingsStore;
class SplitDropPreview;
class SplitHandle;
class TabSplitDrop;

class ContentArea : public Gtk::Widget {
public:
    static constexpr double spacing = 6;
    static constexpr double minimumPrimaryWidth = 240;

    ContentArea(BrowserStore& store, SettingsStore& settings, DragWatcher& dragWatcher);
    ~ContentArea() override;

    double splitRatio() const { return m_splitRatio; }
    void setSplitRatio(double ratio);
    std::optional<bool> dropSide() const { return m_dropSide; }

    // The left pane's width in an area `width` wide.
    static double primaryPaneWidth(double width, double ratio);

    PaneView* primaryPane() const { return m_primary; }
    // Null while there is no split.
    PaneView* secondaryPane() const { return m_secondary; }
    SplitHandle* handle() const { return m_handle; }
    SplitDropPreview& dropPreview() { return *m_preview; }
    // The drop handler, present only while a tab is being dragged.
    TabSplitDrop* drop() const { return m_drop.get(); }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void update();
    void updateDropLayer();
    void setDropSide(std::optional<bool> side);

    BrowserStore& m_store;
    SettingsStore& m_settings;
    DragWatcher& m_dragWatcher;
    double m_splitRatio { 0.5 };
    std::optional<bool> m_dropSide;
    PaneView* m_primary { nullptr };
    PaneView* m_secondary { nullptr };
    SplitHandle* m_handle { nullptr };
    SplitDropPreview* m_preview { nullptr };
    Gtk::Widget* m_dropLayer { nullptr };
    std::unique_ptr<TabSplitDrop> m_drop;
    // The split row fades in and out as the split opens and closes.
    AnimatedValue m_splitOpacity { *this, 1 };
    Connections m_connections;
};

}
