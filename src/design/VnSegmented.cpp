/*
 * Lays out and draws a row of picture buttons of which only the selected one also carries its
 * label. A click writes the item's id to the binding; the binding's change signal leads to
 * apply(), the one place that sets the shown index, restyles the segments and starts or skips the
 * slide. Slot widths ignore the selection, and SegmentFace then decides inside its slot what fits.
 * The buttons are parented by hand, so this code also measures, places, draws and unparents them.
 */
#include "design/VnSegmented.h"

#include "design/Accessibility.h"
#include "design/ChoiceGroup.h"
#include "design/DecoratedBin.h"
#include "design/Drawing.h"
#include "design/Illustration.h"
#include "platform/Localize.h"

#include <algorithm>

namespace vantrel {

namespace {

// Pixels between neighbouring slots; a row of n segments has n - 1 of these gaps.
constexpr int rowSpacing = 2;
// Pixels kept free on all four sides of the row, so it counts twice in each direction.
constexpr int rowMargin = 3;
// Pixels between picture and label, counted only where both are shown.
constexpr int contentSpacing = 5;

// What a segment's button shows: its picture, and in the selected segment
// its label, centred in whatever width the picker's slot gives. It never
// cuts the label: where picture and label do not both fit, the label shows
// alone, and where the label does not fit either, the picture alone.
class SegmentFace : public Gtk::Widget {
public:
    SegmentFace(Illustration& picture, DecoratedBin& label)
        : m_picture(picture)
        , m_label(label)
    {
        // Children parented by hand have to be unparented by hand before this widget is finalised,
        // which releaseChildren() does.
        picture.set_parent(*this);
        label.set_parent(*this);
        set_size_request(-1, static_cast<int>(VnSegmented::segmentHeight));
        // The widget can be destroyed on the GTK side before the C++ destructor runs, so the
        // children are let go at whichever comes first.
        m_destroyConnection = signal_destroy().connect([this] { releaseChildren(); });
    }

    ~SegmentFace() override
    {
        // The handler captures this, so it is cut before the object goes. A null gobj() means the
        // C widget is already gone and has nothing left to unparent.
        m_destroyConnection.disconnect();
        if (gobj())
            releaseChildren();
    }

    void setSelected(bool selected)
    {
        // Only a real change asks for a new layout; it is needed because the padding differs
        // between the two states.
        if (selected == m_selected)
            return;
        m_selected = selected;
        queue_resize();
    }

    int padding() const { return static_cast<int>(VnSegmented::horizontalPadding(m_selected)); }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const override
    {
        // -1 tells GTK that there is no baseline to align to.
        minimumBaseline = naturalBaseline = -1;
        int pictureMinimum = 0, pictureNatural = 0, labelMinimum = 0, labelNatural = 0, ignored = 0;
        m_picture.measure(orientation, -1, pictureMinimum, pictureNatural, ignored, ignored);
        if (m_label.get_visible())
            m_label.measure(orientation, -1, labelMinimum, labelNatural, ignored, ignored);
        if (orientation == Gtk::Orientation::VERTICAL) {
            // Picture and label stand side by side or alone, never stacked, so the taller one sets
            // the height.
            minimum = std::max(pictureMinimum, labelMinimum);
            natural = std::max(pictureNatural, labelNatural);
            return;
        }
        // The label counts only in the natural width, so a slot may be too narrow for it.
        // Selected, with a picture 20 wide and a label 60 wide, the minimum is 2 * 10 + 20 = 40
        // and the natural width 40 + 5 + 60 = 105.
        minimum = 2 * padding() + pictureNatural;
        natural = minimum + (m_label.get_visible() ? contentSpacing + labelNatural : 0);
    }

    void size_allocate_vfunc(int width, int height, int) override
    {
        int pictureWidth = naturalWidth(m_picture);
        int labelWidth = m_label.get_visible() ? naturalWidth(m_label) : 0;
        // Picks one of three layouts. With a picture of 20, a label of 60 and padding 10, a width
        // of 105 or more leaves room for both (85), 80 to 104 fits the label alone, and less than
        // 80 leaves the picture.
        int room = width - 2 * padding();
        bool both = m_label.get_visible() && pictureWidth + contentSpacing + labelWidth <= room;
        bool labelAlone = m_label.get_visible() && !both && labelWidth <= room;
        // Only child visibility is switched here. Plain visibility is set by apply() to mark the
        // selected segment, and measuring reads it, so changing it here would mix up the two
        // decisions.
        m_picture.set_child_visible(!labelAlone);
        // A hidden label keeps no verdict of its own: shown again, it counts
        // as shown until the next layout weighs it.
        m_label.set_child_visible(!m_label.get_visible() || both || labelAlone);
        int used = both ? pictureWidth + contentSpacing + labelWidth : labelAlone ? labelWidth : pictureWidth;
        // Centres what is shown as one group: at width 120 with 85 used, x is 17, the picture
        // starts there and the label at 17 + 20 + 5 = 42. A label alone starts at x itself.
        int x = (width - used) / 2;
        if (!labelAlone) {
            place(m_picture, x, pictureWidth, height);
            x += pictureWidth + contentSpacing;
        }
        if (both || labelAlone)
            place(m_label, x, labelWidth, height);
    }

private:
    void releaseChildren()
    {
        // Both the destroy handler and the destructor can get here, and the children may be
        // unparented only once.
        if (m_released)
            return;
        m_released = true;
        m_picture.unparent();
        m_label.unparent();
    }

    static int naturalWidth(const Gtk::Widget& child)
    {
        int minimum = 0, natural = 0, ignored = 0;
        child.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
        return natural;
    }

    static void place(Gtk::Widget& child, int x, int width, int height)
    {
        int minimum = 0, natural = 0, ignored = 0;
        // The height is asked for the width actually given, then capped to the slot and centred in
        // it.
        child.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, ignored, ignored);
        int childHeight = std::min(natural, height);
        child.size_allocate(Gtk::Allocation(x, (height - childHeight) / 2, width, childHeight), -1);
    }

    Illustration& m_picture;
    DecoratedBin& m_label;
    bool m_selected = false;
    bool m_released = false;
    sigc::connection m_destroyConnection;
};

}

// The segments are built first, then the signals are connected, and apply(false) runs after that,
// since it walks the finished segments to give them their first look without a slide.
VnSegmented::VnSegmented(std::vector<VnSegmentedItem> items, Binding<std::string> selection)
    : m_items(std::move(items))
    , m_selection(std::move(selection))
{
    add_css_class("vn-segmented");
    // Heard as a row of tabs, the shown one selected; one stop for Tab, the
    // arrow keys move and choose.
    property_accessible_role() = Gtk::Accessible::Role::TAB_LIST;
    set_halign(Gtk::Align::START);
    set_valign(Gtk::Align::CENTER);
    m_destroyConnection = signal_destroy().connect([this] { releaseSegments(); });

    for (size_t index = 0; index < m_items.size(); ++index) {
        const auto& item = m_items[index];
        Segment segment;
        segment.button = Gtk::make_managed<Gtk::Button>();
        segment.button->add_css_class("vn-button");
        segment.button->add_css_class("vn-segment");
        segment.button->set_focus_on_click(false);
        segment.button->property_accessible_role() = Gtk::Accessible::Role::TAB;
        std::string label = L(item.label);
        // The label is hidden in unselected or narrow segments, so tooltip and accessible name
        // carry its text at all times.
        setTooltip(*segment.button, label);
        setAccessibleName(*segment.button, label);

        segment.illustration = Gtk::make_managed<Illustration>(item.illustration, 15);
        auto* text = Gtk::make_managed<Gtk::Label>(label);
        text->add_css_class("vn-segment-label");
        text->set_single_line_mode(true);
        segment.labelBin = Gtk::make_managed<DecoratedBin>();
        segment.label = text;
        segment.labelBin->setChild(text);
        segment.content = Gtk::make_managed<SegmentFace>(*segment.illustration, *segment.labelBin);

        segment.button->set_child(*segment.content);
        // The index is captured by value and stays right because m_items and m_segments keep the
        // same order and are not changed after construction.
        segment.button->signal_clicked().connect([this, index] { segmentClicked(index); });
        segment.button->set_parent(*this);
        m_segments.push_back(segment);
    }

    m_selection.changed().connect(sigc::mem_fun(*this, &VnSegmented::selectionChanged));
    m_slide.changed().connect([this] {
        // The label that appears fades in and grows from 80 % with the slide.
        if (m_shownIndex) {
            // Opacity and scale must not leave their ranges even if the animated value does, hence
            // the clamp. Halfway, at 0.5, the label has opacity 0.5 and scale 0.9.
            double t = std::clamp(m_slide.value(), 0.0, 1.0);
            m_segments[*m_shownIndex].labelBin->setContentOpacity(t);
            m_segments[*m_shownIndex].labelBin->setContentScale(0.8 + 0.2 * t);
        }
        // The highlight's place is worked out from the slide's value while drawing, so each step
        // needs a redraw but no new layout.
        queue_draw();
    });
    apply(false);
    installChoiceGroup(*this);
}

VnSegmented::~VnSegmented()
{
    m_destroyConnection.disconnect();
    if (gobj())
        releaseSegments();
}

void VnSegmented::releaseSegments()
{
    for (auto& segment : m_segments) {
        // A null button marks a segment as released. Measuring, allocation and drawing test for
        // it, and a second call finds nothing to do.
        if (segment.button)
            segment.button->unparent();
        segment.button = nullptr;
    }
}

std::optional<size_t> VnSegmented::selectedIndex() const
{
    std::string selected = m_selection.get();
    // With duplicate ids the first item wins; an id that matches no item gives an empty result.
    for (size_t index = 0; index < m_items.size(); ++index) {
        if (m_items[index].id == selected)
            return index;
    }
    return std::nullopt;
}

bool VnSegmented::isLabelShown(size_t index) const
{
    // Two flags must agree: apply() makes the label visible on selection, and the last layout of
    // SegmentFace decides whether it had room. The index is not range-checked.
    const auto* label = m_segments[index].labelBin;
    return label->get_visible() && label->get_child_visible();
}

bool VnSegmented::isPictureShown(size_t index) const
{
    return m_segments[index].illustration->get_child_visible();
}

void VnSegmented::segmentClicked(size_t index)
{
    // Picking the selected segment again writes the same value and changes
    // nothing visible.
    m_clickPending = true;
    // The flag is up only while the value is being written, so a change reported during the write
    // slides, while a change from elsewhere jumps straight to its place.
    m_selection.set(m_items[index].id);
    m_clickPending = false;
}

void VnSegmented::selectionChanged()
{
    apply(m_clickPending);
}

std::optional<graphene_rect_t> VnSegmented::segmentFrame(size_t index) const
{
    graphene_rect_t bounds;
    // Gives the button's bounds in the picker's own coordinates, or nothing when GTK cannot relate
    // the two widgets. The cast is there because the C function takes a non-const pointer.
    if (!gtk_widget_compute_bounds(GTK_WIDGET(m_segments[index].button->gobj()), GTK_WIDGET(const_cast<GtkWidget*>(gobj())), &bounds))
        return std::nullopt;
    return bounds;
}

std::optional<graphene_rect_t> VnSegmented::highlightFrame() const
{
    if (!m_shownIndex)
        return std::nullopt;
    auto target = segmentFrame(*m_shownIndex);
    // Without a starting frame or a running slide, the highlight sits right on the selected
    // segment. The target is read afresh at each call, so a slide follows a layout that changes
    // under it.
    if (!target || !m_slideFrom || !m_slide.isAnimating())
        return target;
    double t = m_slide.value();
    // The value is not clamped, so one above 1 carries the highlight past its target: from x = 3
    // to x = 103, 0.5 gives 53 and 1.05 gives 108.
    auto mix = [t](float a, float b) { return static_cast<float>(a + (b - a) * t); };
    return GRAPHENE_RECT_INIT(mix(m_slideFrom->origin.x, target->origin.x), mix(m_slideFrom->origin.y, target->origin.y),
        mix(m_slideFrom->size.width, target->size.width), mix(m_slideFrom->size.height, target->size.height));
}

void VnSegmented::apply(bool animated)
{
    auto selected = selectedIndex();
    // m_applied lets the first call through even when nothing is selected, where both indices are
    // empty and compare equal. A call during a slide also goes on, so that the slide can be
    // restarted or ended.
    if (selected == m_shownIndex && !m_slide.isAnimating() && m_applied)
        return;
    m_applied = true;
    // Must come before m_shownIndex changes, since highlightFrame() reads the old index. During a
    // slide it returns the in-between frame, so a quick second pick starts from where the
    // highlight is now.
    m_slideFrom = animated ? highlightFrame() : std::nullopt;
    m_shownIndex = selected;
    for (size_t index = 0; index < m_segments.size(); ++index) {
        // An empty selection equals no index, so every segment then takes the unselected look.
        bool isSelected = selected == index;
        auto& segment = m_segments[index];
        segment.labelBin->set_visible(isSelected);
        // A label whose fade was cut short would otherwise keep its partial opacity and scale,
        // because the slide handler touches only the shown segment.
        segment.labelBin->setContentOpacity(1);
        segment.labelBin->setContentScale(1);
        // The cast holds because the constructor stores nothing but a SegmentFace in content.
        static_cast<SegmentFace*>(segment.content)->setSelected(isSelected);
        segment.illustration->setSaturation(isSelected ? 1 : 0.2);
        segment.illustration->setDrawingOpacity(isSelected ? 1 : 0.7);
        segment.illustration->setLightSchemeShade(isSelected ? 1 : unselectedLightShade);
        if (isSelected)
            segment.button->add_css_class("selected");
        else
            segment.button->remove_css_class("selected");
        gtk_accessible_update_state(GTK_ACCESSIBLE(segment.button->gobj()), GTK_ACCESSIBLE_STATE_SELECTED, isSelected ? TRUE : FALSE, -1);
    }
    updateChoiceGroup(*this);
    if (animated && selected) {
        // The value is the fraction of the way from m_slideFrom to the new frame, so each new
        // slide has to start again at 0.
        m_slide.setValue(0);
        m_slide.animateTo(1, spring);
    } else {
        m_slide.setValue(1);
    }
    queue_draw();
}

int VnSegmented::leastSlotWidth(size_t index) const
{
    int ignored = 0;
    int pictureWidth = 0;
    m_segments[index].illustration->measure(Gtk::Orientation::HORIZONTAL, -1, ignored, pictureWidth, ignored, ignored);
    // The selected padding is used whatever the state, so that the slot does not change on
    // selection: a picture of 20 gives 40.
    return 2 * static_cast<int>(horizontalPadding(true)) + pictureWidth;
}

int VnSegmented::labelSlotWidth(size_t index) const
{
    // A hidden label measures nothing: its text is measured in its font.
    int labelWidth = 0;
    int labelHeight = 0;
    m_segments[index].label->create_pango_layout(m_segments[index].label->get_text())->get_pixel_size(labelWidth, labelHeight);
    // A label narrower than the picture must not shrink the slot: with a picture of 20, a label of
    // 60 gives 80, but a label of 8 still gives 40.
    return std::max(leastSlotWidth(index), 2 * static_cast<int>(horizontalPadding(true)) + labelWidth);
}

int VnSegmented::wholeSlotWidth(size_t index) const
{
    // Both widths include the side padding, so one pair is taken off: 80 + 5 + 40 - 20 = 105 for a
    // picture of 20 and a label of 60.
    return std::max(labelSlotWidth(index), labelSlotWidth(index) + contentSpacing + leastSlotWidth(index) - 2 * static_cast<int>(horizontalPadding(true)));
}

Gtk::SizeRequestMode VnSegmented::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void VnSegmented::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
    int& naturalBaseline) const
{
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
    // Buttons are released all together, so testing the first is enough. Leaving on an empty row
    // also keeps size() - 1 below from wrapping round.
    if (m_segments.empty() || !m_segments.front().button)
        return;
    if (orientation == Gtk::Orientation::VERTICAL) {
        for (const auto& segment : m_segments) {
            int segmentMinimum = 0, segmentNatural = 0, ignored = 0;
            segment.button->measure(orientation, -1, segmentMinimum, segmentNatural, ignored, ignored);
            minimum = std::max(minimum, segmentMinimum);
            natural = std::max(natural, segmentNatural);
        }
    } else {
        // Each slot keeps its width whichever segment is selected: at least
        // its picture with the selected padding, at best its label whole.
        for (size_t index = 0; index < m_segments.size(); ++index) {
            minimum += leastSlotWidth(index);
            natural += wholeSlotWidth(index);
        }
        int gaps = static_cast<int>(m_segments.size() - 1) * rowSpacing;
        minimum += gaps;
        natural += gaps;
    }
    minimum += 2 * rowMargin;
    natural += 2 * rowMargin;
}

void VnSegmented::size_allocate_vfunc(int width, int height, int)
{
    if (m_segments.empty() || !m_segments.front().button)
        return;
    size_t count = m_segments.size();
    double room = width - 2 * rowMargin - static_cast<double>(count - 1) * rowSpacing;
    // Three widths a slot can grow through: its picture alone, its label
    // alone, and both. The room is shared tier by tier: every slot first gets
    // the width for its label alone, in proportion to what it lacks, before
    // any gets the width for its picture beside it. Past all that, the slots
    // share the rest equally.
    std::vector<double> tiers[3] = { std::vector<double>(count), std::vector<double>(count), std::vector<double>(count) };
    double sums[3] = { 0, 0, 0 };
    for (size_t index = 0; index < count; ++index) {
        tiers[0][index] = leastSlotWidth(index);
        tiers[1][index] = labelSlotWidth(index);
        tiers[2][index] = wholeSlotWidth(index);
        for (int tier = 0; tier < 3; ++tier)
            sums[tier] += tiers[tier][index];
    }
    // Chooses the two tiers to blend. Take least widths 40 and 40, label widths 80 and 60, whole
    // widths 105 and 85, with sums 80, 140 and 190. Room 110 blends the first two halfway, giving
    // 60 and 50; room 165 blends the last two halfway, giving 92.5 and 72.5.
    int lower = room >= sums[1] ? 1 : 0;
    double span = sums[lower + 1] - sums[lower];
    // A zero span, where no label needs more than its picture does, would divide by zero, so the
    // share is then 1.
    double share = span > 0 ? std::clamp((room - sums[lower]) / span, 0.0, 1.0) : 1;
    // With sums ending at 190 and two slots, room 210 adds 10 to each.
    double extra = room > sums[2] ? (room - sums[2]) / static_cast<double>(count) : 0;
    double x = rowMargin;
    for (size_t index = 0; index < count; ++index) {
        double slot = tiers[lower][index] + (tiers[lower + 1][index] - tiers[lower][index]) * share + extra;
        // Both edges are rounded from the exact position, so rounding errors do not add up along
        // the row. Slots of 92.5 and 72.5 starting at 3 become 3 to 96 and 98 to 170.
        int left = static_cast<int>(std::lround(x));
        int right = static_cast<int>(std::lround(x + slot));
        m_segments[index].button->size_allocate(Gtk::Allocation(left, rowMargin, right - left, std::max(0, height - 2 * rowMargin)), -1);
        x += slot + rowSpacing;
    }
}

void VnSegmented::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    GtkSnapshot* snapshot = snapshotRef->gobj();
    Color primary = drawing::foreground(GTK_WIDGET(gobj()));
    // Full alpha here leaves the strength of track and highlight to the two opacity constants
    // alone.
    primary.a = 1;
    auto track = drawing::rect(0, 0, get_width(), get_height());
    // Paint order matters: track, then highlight, then the buttons on top. A radius of half the
    // height gives round ends.
    drawing::fillRounded(snapshot, track, get_height() / 2.0, primary.withOpacity(trackOpacity));
    if (auto frame = highlightFrame())
        drawing::fillRounded(snapshot, *frame, frame->size.height / 2, primary.withOpacity(highlightOpacity));
    for (const auto& segment : m_segments) {
        // Overriding the snapshot replaces GTK's own drawing of children, so each button has to be
        // drawn here.
        if (segment.button)
            snapshot_child(*segment.button, snapshotRef);
    }
}

}
