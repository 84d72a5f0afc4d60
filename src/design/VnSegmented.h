// A horizontal picker of a few options (the library pages' filters). Each
// segment shows its illustration; the selected one also shows its label, and
// one highlight slides from the old segment to the new one when the user
// picks another. The selection belongs to the caller, through a binding; a
// selection that matches no item shows no highlight and dims every picture.
// Each segment keeps one slot whichever is selected, so none moves when
// another is picked: the picker asks for room for each item's label in its
// own slot, and where it gets less, the slots shrink in proportion to what
// their labels need. A label is never cut: the selected segment shows its
// picture and its label where both fit, its label alone where only that
// fits, and its picture alone where not even the label fits (the full text
// stays the segment's tooltip and accessible name).
#pragma once

#include "design/AnimatedValue.h"
#include "design/Binding.h"
#include "design/Spring.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class Illustration;
class DecoratedBin;

struct VnSegmentedItem {
    // The item's identity, what the selection holds.
    std::string id;
    // The French label, shown in the selected segment and as every tooltip.
    std::string label;
    // The name of the item's picture.
    std::string illustration;
};

class VnSegmented : public Gtk::Widget {
public:
    static constexpr Spring spring { 0.35, 0.8 };
    static constexpr double segmentHeight = 28;
    static constexpr double highlightOpacity = 0.09;
    static constexpr double trackOpacity = 0.04;
    // An unselected picture, faded and greyed, is darkened this much on the
    // light scheme so it still stands out 3:1 from the track.
    static constexpr double unselectedLightShade = 0.45;

    VnSegmented(std::vector<VnSegmentedItem> items, Binding<std::string> selection);
    ~VnSegmented() override;

    const std::vector<VnSegmentedItem>& items() const { return m_items; }
    // The index of the item equal to the selection, if any.
    std::optional<size_t> selectedIndex() const;
    Gtk::Button& segment(size_t index) { return *m_segments[index].button; }
    // Whether the segment's label is shown (selected, and room for it).
    bool isLabelShown(size_t index) const;
    // Whether the segment's picture is shown (the selected one drops it
    // where only its label fits).
    bool isPictureShown(size_t index) const;
    const Illustration& illustration(size_t index) const { return *m_segments[index].illustration; }
    // The highlight's frame as drawn now, in the picker's coordinates.
    std::optional<graphene_rect_t> highlightFrame() const;
    bool isAnimating() const { return m_slide.isAnimating(); }

    static double horizontalPadding(bool selected) { return selected ? 10 : 8; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    struct Segment {
        Gtk::Button* button = nullptr;
        Gtk::Widget* content = nullptr;
        Illustration* illustration = nullptr;
        DecoratedBin* labelBin = nullptr;
        Gtk::Label* label = nullptr;
    };

    // The widths of segment `index`'s slot: the least (its picture alone,
    // selected padding), the one that shows its label alone, and the one
    // that shows it selected with picture and label.
    int leastSlotWidth(size_t index) const;
    int labelSlotWidth(size_t index) const;
    int wholeSlotWidth(size_t index) const;

    void releaseSegments();
    void segmentClicked(size_t index);
    void selectionChanged();
    void apply(bool animated);
    std::optional<graphene_rect_t> segmentFrame(size_t index) const;

    std::vector<VnSegmentedItem> m_items;
    Binding<std::string> m_selection;
    std::vector<Segment> m_segments;
    std::optional<size_t> m_shownIndex;
    bool m_clickPending = false;
    bool m_applied = false;
    // The highlight slides from m_slideFrom to the selected segment's frame.
    std::optional<graphene_rect_t> m_slideFrom;
    AnimatedValue m_slide { *this, 1 };
    sigc::connection m_destroyConnection;
};

}
