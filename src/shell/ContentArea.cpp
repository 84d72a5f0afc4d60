/*
 * Lays out and draws the page panes as children of one custom widget. Store changes run update(),
 * which creates, retargets or removes the panes and the grip to match the selected and secondary
 * tabs; changes of the dragged tab run updateDropLayer(), which adds or removes the drop layer.
 * Both end by queueing an allocation, in which size_allocate_vfunc turns the split ratio into
 * pixels. snapshot_vfunc draws the panes and grip under one shared fade, then the drop layer and
 * the hint at full strength.
 */
#include "shell/ContentArea.h"

#include "design/ChildRelease.h"
#include "browser/BrowserStore.h"
#include "shell/DragWatcher.h"
#include "shell/PaneView.h"
#include "shell/SplitDropPreview.h"
#include "shell/SplitHandle.h"
#include "shell/TabSplitDrop.h"
#include "storage/SettingsStore.h"

#include <gtkmm/box.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

ContentArea::ContentArea(BrowserStore& store, SettingsStore& settings, DragWatcher& dragWatcher)
    : m_store(store)
    , m_settings(settings)
    , m_dragWatcher(dragWatcher)
{
    add_css_class("vn-content-area");
    releaseChildrenOnDestroy(*this);
    set_hexpand(true);
    set_vexpand(true);
    // Created before anything else because the panes, the grip and the drop layer are all inserted
    // before it in the child order.
    m_preview = Gtk::make_managed<SplitDropPreview>(settings);
    m_preview->set_parent(*this);
    m_splitOpacity.changed().connect(sigc::mem_fun(*this, &ContentArea::queue_draw));

    // The store and the watcher are only referenced here and may outlive this view, so their
    // connections are kept for the destructor to cut.
    m_connections += m_store.selectedID.changed().connect(sigc::mem_fun(*this, &ContentArea::update));
    m_connections += m_store.secondaryID.changed().connect(sigc::mem_fun(*this, &ContentArea::update));
    m_connections += m_store.changes().connect([this](const BrowserStoreChange&) { update(); });
    m_connections += m_dragWatcher.draggingTab.changed().connect(sigc::mem_fun(*this, &ContentArea::updateDropLayer));
    // The handlers run on later changes only, so both are called once by hand to pick up the state
    // that already exists.
    update();
    updateDropLayer();
}

ContentArea::~ContentArea()
{
    // Cut first, so no store or drag change can call update() while the children are being taken
    // away.
    m_connections.clear();
    unparentChildren(*this);
}

double ContentArea::primaryPaneWidth(double width, double ratio)
{
    // One gap comes off before the ratio applies: 1006 wide at 0.5 gives 500. At 406 the share
    // would be 200, so the minimum of 240 wins. The result can exceed a very narrow area; the
    // allocation caps it.
    return std::max((width - spacing) * ratio, minimumPrimaryWidth);
}

void ContentArea::setSplitRatio(double ratio)
{
    ratio = std::clamp(ratio, SplitHandle::minimumRatio, SplitHandle::maximumRatio);
    // Compared after clamping, so dragging the grip on past a limit queues no further layouts.
    if (ratio == m_splitRatio)
        return;
    m_splitRatio = ratio;
    queue_allocate();
}

// Brings the children in line with the store and can run at any time, since it compares before it
// changes anything. A secondary tab without a primary one counts as no split.
void ContentArea::update()
{
    auto primary = m_store.tabWithID(m_store.selectedID.get());
    auto secondary = m_store.tabWithID(m_store.secondaryID.get());

    if (primary) {
        if (!m_primary) {
            m_primary = Gtk::make_managed<PaneView>(m_store, m_settings, primary, Pane::primary);
            m_primary->insert_before(*this, *m_preview);
        } else if (m_primary->tab() != primary) {
            // The pane is kept and given the other tab, not built again.
            m_primary->setTab(primary);
        }
    } else if (m_primary) {
        // Unparenting gives up this view's hold on the managed pane, so the pointer is cleared at
        // once.
        m_primary->unparent();
        m_primary = nullptr;
    }

    // Read before the branches below change m_secondary; it tells a split that opens or closes now
    // from one that merely goes on.
    bool wasSplit = m_secondary != nullptr;
    if (primary && secondary) {
        if (!m_handle) {
            m_handle = Gtk::make_managed<SplitHandle>([this] { return m_splitRatio; }, [this](double ratio) { setSplitRatio(ratio); },
                [this] { return static_cast<double>(get_width()); });
            m_handle->insert_before(*this, *m_preview);
        }
        if (!m_secondary) {
            m_secondary = Gtk::make_managed<PaneView>(m_store, m_settings, secondary, Pane::secondary);
            m_secondary->insert_before(*this, *m_preview);
        } else if (m_secondary->tab() != secondary) {
            m_secondary->setTab(secondary);
        }
        // Without this test every store change during a split would restart the fade.
        if (!wasSplit) {
            m_splitOpacity.setValue(0);
            m_splitOpacity.animateTo(1, TimedCurve { 0.3, CubicBezier::easeInOut() });
        }
    } else {
        if (m_secondary) {
            m_secondary->unparent();
            m_secondary = nullptr;
        }
        if (m_handle) {
            m_handle->unparent();
            m_handle = nullptr;
        }
        if (wasSplit) {
            // Closing starts at 0.6, not 0, so the page that stays dims briefly and does not
            // vanish.
            m_splitOpacity.setValue(0.6);
            m_splitOpacity.animateTo(1, TimedCurve { 0.25, CubicBezier::easeInOut() });
        }
    }
    queue_allocate();
}

void ContentArea::updateDropLayer()
{
    bool dragging = m_dragWatcher.draggingTab.get().has_value();
    // Only the start and the end of a drag matter here; a change from one dragged tab to another
    // keeps the same layer.
    if (dragging && !m_dropLayer) {
        // A clear layer over the whole area; it exists only while a tab is
        // dragged, so other drops (files, links) and clicks reach the panes.
        m_dropLayer = Gtk::make_managed<Gtk::Box>();
        m_dropLayer->add_css_class("vn-split-drop-layer");
        m_drop = std::make_unique<TabSplitDrop>(m_store, [this] { return static_cast<double>(get_width()); },
            [this](std::optional<bool> side) { setDropSide(side); });
        m_dropLayer->add_controller(m_drop->target());
        m_dropLayer->insert_before(*this, *m_preview);
    } else if (!dragging && m_dropLayer) {
        // The layer goes first, with the drop controller attached to it, and then the handler
        // behind it. The side is cleared by hand because that handler can no longer report one.
        m_dropLayer->unparent();
        m_dropLayer = nullptr;
        m_drop.reset();
        setDropSide(std::nullopt);
    }
    queue_allocate();
}

void ContentArea::setDropSide(std::optional<bool> side)
{
    m_dropSide = side;
    m_preview->setLeft(side);
}

void ContentArea::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    // A minimum of zero lets the window shrink freely; -1 means no baseline.
    minimum = 0;
    natural = orientation == Gtk::Orientation::HORIZONTAL ? 600 : 400;
    minimumBaseline = naturalBaseline = -1;
}

void ContentArea::size_allocate_vfunc(int width, int height, int baseline)
{
    if (m_primary && m_secondary && m_handle) {
        // In an area 200 wide the minimum of 240 is capped to 200, and the right pane's width then
        // stops at 0 instead of going negative. At 1000 and 0.5 the left pane gets 497 and the
        // grip starts at 503; the right pane takes what is left after the grip and a second gap.
        double primaryWidth = std::min(primaryPaneWidth(width, m_splitRatio), static_cast<double>(width));
        int left = static_cast<int>(std::lround(primaryWidth));
        m_primary->size_allocate(Gtk::Allocation(0, 0, left, height), baseline);
        int handleX = left + static_cast<int>(spacing);
        m_handle->size_allocate(Gtk::Allocation(handleX, 0, static_cast<int>(SplitHandle::width), height), baseline);
        int rightX = handleX + static_cast<int>(SplitHandle::width + spacing);
        m_secondary->size_allocate(Gtk::Allocation(rightX, 0, std::max(0, width - rightX), height), baseline);
    } else if (m_primary) {
        m_primary->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    }
    if (m_dropLayer)
        m_dropLayer->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    m_preview->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

void ContentArea::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    // Read once, so the push and the pop below are decided by the same value and stay paired.
    double opacity = m_splitOpacity.value();
    if (opacity < 1)
        gtk_snapshot_push_opacity(snapshot->gobj(), opacity);
    for (Gtk::Widget* child : { static_cast<Gtk::Widget*>(m_primary), static_cast<Gtk::Widget*>(m_handle), static_cast<Gtk::Widget*>(m_secondary) }) {
        if (child)
            snapshot_child(*child, snapshot);
    }
    if (opacity < 1)
        gtk_snapshot_pop(snapshot->gobj());
    if (m_dropLayer)
        snapshot_child(*m_dropLayer, snapshot);
    snapshot_child(*m_preview, snapshot);
}

}
