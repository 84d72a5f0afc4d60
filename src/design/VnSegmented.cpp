#include "design/VnSegmented.h"

#include "design/Accessibility.h"
#include "design/DecoratedBin.h"
#include "design/Drawing.h"
#include "design/Illustration.h"
#include "platform/Localize.h"

#include <algorithm>

namespace vantrel {

namespace {

constexpr int rowSpacing = 2;
constexpr int contentSpacing = 5;

}

VnSegmented::VnSegmented(std::vector<VnSegmentedItem> items, Binding<std::string> selection)
    : m_items(std::move(items))
    , m_selection(std::move(selection))
{
    add_css_class("vn-segmented");
    set_halign(Gtk::Align::START);
    set_valign(Gtk::Align::CENTER);

    m_row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, rowSpacing);
    m_row->set_homogeneous(true);
    m_row->set_valign(Gtk::Align::CENTER);
    m_row->set_margin(3);
    m_row->set_parent(*this);
    m_destroyConnection = signal_destroy().connect([this] { releaseRow(); });

    for (size_t index = 0; index < m_items.size(); ++index) {
        const auto& item = m_items[index];
        Segment segment;
        segment.button = Gtk::make_managed<Gtk::Button>();
        segment.button->add_css_class("vn-button");
        segment.button->add_css_class("vn-segment");
        segment.button->set_focus_on_click(false);
        std::string label = L(item.label);
        segment.button->set_tooltip_text(label);
        setAccessibleName(*segment.button, label);

        segment.content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, contentSpacing);
        segment.content->set_halign(Gtk::Align::CENTER);
        segment.content->set_size_request(-1, static_cast<int>(segmentHeight));
        segment.illustration = Gtk::make_managed<Illustration>(item.illustration, 15);
        segment.illustration->set_valign(Gtk::Align::CENTER);
        segment.content->append(*segment.illustration);

        auto* text = Gtk::make_managed<Gtk::Label>(label);
        text->add_css_class("vn-segment-label");
        text->set_single_line_mode(true);
        text->set_ellipsize(Pango::EllipsizeMode::END);
        segment.labelBin = Gtk::make_managed<DecoratedBin>();
        segment.label = text;
        segment.labelBin->setChild(text);
        segment.labelBin->set_valign(Gtk::Align::CENTER);
        segment.content->append(*segment.labelBin);

        segment.button->set_child(*segment.content);
        segment.button->signal_clicked().connect([this, index] { segmentClicked(index); });
        m_row->append(*segment.button);
        m_segments.push_back(segment);
    }

    m_selection.changed().connect(sigc::mem_fun(*this, &VnSegmented::selectionChanged));
    m_slide.changed().connect([this] {
        // The label that appears fades in and grows from 80 % with the slide.
        if (m_shownIndex) {
            double t = std::clamp(m_slide.value(), 0.0, 1.0);
            m_segments[*m_shownIndex].labelBin->setContentOpacity(t);
            m_segments[*m_shownIndex].labelBin->setContentScale(0.8 + 0.2 * t);
        }
        queue_draw();
    });
    apply(false);
}

VnSegmented::~VnSegmented()
{
    m_destroyConnection.disconnect();
    if (gobj())
        releaseRow();
}

void VnSegmented::releaseRow()
{
    if (m_row)
        m_row->unparent();
    m_row = nullptr;
}

std::optional<size_t> VnSegmented::selectedIndex() const
{
    std::string selected = m_selection.get();
    for (size_t index = 0; index < m_items.size(); ++index) {
        if (m_items[index].id == selected)
            return index;
    }
    return std::nullopt;
}

bool VnSegmented::isLabelShown(size_t index) const
{
    return m_segments[index].labelBin->get_visible();
}

void VnSegmented::segmentClicked(size_t index)
{
    // Picking the selected segment again writes the same value and changes
    // nothing visible.
    m_clickPending = true;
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
    if (!gtk_widget_compute_bounds(GTK_WIDGET(m_segments[index].button->gobj()), GTK_WIDGET(const_cast<GtkWidget*>(gobj())), &bounds))
        return std::nullopt;
    return bounds;
}

std::optional<graphene_rect_t> VnSegmented::highlightFrame() const
{
    if (!m_shownIndex)
        return std::nullopt;
    auto target = segmentFrame(*m_shownIndex);
    if (!target || !m_slideFrom || !m_slide.isAnimating())
        return target;
    double t = m_slide.value();
    auto mix = [t](float a, float b) { return static_cast<float>(a + (b - a) * t); };
    return GRAPHENE_RECT_INIT(mix(m_slideFrom->origin.x, target->origin.x), mix(m_slideFrom->origin.y, target->origin.y),
        mix(m_slideFrom->size.width, target->size.width), mix(m_slideFrom->size.height, target->size.height));
}

void VnSegmented::apply(bool animated)
{
    auto selected = selectedIndex();
    if (selected == m_shownIndex && !m_slide.isAnimating() && m_applied)
        return;
    m_applied = true;
    m_slideFrom = animated ? highlightFrame() : std::nullopt;
    m_shownIndex = selected;
    for (size_t index = 0; index < m_segments.size(); ++index) {
        bool isSelected = selected == index;
        auto& segment = m_segments[index];
        segment.labelBin->set_visible(isSelected);
        segment.labelBin->setContentOpacity(1);
        segment.labelBin->setContentScale(1);
        segment.content->set_margin_start(static_cast<int>(horizontalPadding(isSelected)));
        segment.content->set_margin_end(static_cast<int>(horizontalPadding(isSelected)));
        segment.illustration->setSaturation(isSelected ? 1 : 0.2);
        segment.illustration->setDrawingOpacity(isSelected ? 1 : 0.7);
        if (isSelected)
            segment.button->add_css_class("selected");
        else
            segment.button->remove_css_class("selected");
    }
    if (animated && selected) {
        m_slide.setValue(0);
        m_slide.animateTo(1, spring);
    } else {
        m_slide.setValue(1);
    }
    queue_draw();
}

int VnSegmented::selectedSegmentWidth(size_t index) const
{
    const Segment& segment = m_segments[index];
    // What the button adds around its content (its own padding and border),
    // read from a segment as it is now.
    int ignored = 0;
    int buttonWidth = 0;
    int contentWidth = 0;
    segment.button->measure(Gtk::Orientation::HORIZONTAL, -1, ignored, buttonWidth, ignored, ignored);
    segment.content->measure(Gtk::Orientation::HORIZONTAL, -1, ignored, contentWidth, ignored, ignored);
    int pictureWidth = 0;
    segment.illustration->measure(Gtk::Orientation::HORIZONTAL, -1, ignored, pictureWidth, ignored, ignored);
    // A hidden label measures nothing: its text is measured in its font.
    int labelWidth = 0;
    int labelHeight = 0;
    segment.label->create_pango_layout(segment.label->get_text())->get_pixel_size(labelWidth, labelHeight);
    return buttonWidth - contentWidth + 2 * static_cast<int>(horizontalPadding(true)) + pictureWidth + contentSpacing + labelWidth;
}

Gtk::SizeRequestMode VnSegmented::get_request_mode_vfunc() const
{
    return m_row ? m_row->get_request_mode() : Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void VnSegmented::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
    int& naturalBaseline) const
{
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
    if (!m_row)
        return;
    m_row->measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    if (orientation != Gtk::Orientation::HORIZONTAL || m_segments.empty())
        return;
    // The natural width fits every item's label in every segment, whichever
    // is selected: the picker keeps its width when the selection changes.
    int widest = 0;
    for (size_t index = 0; index < m_segments.size(); ++index)
        widest = std::max(widest, selectedSegmentWidth(index));
    int count = static_cast<int>(m_segments.size());
    int whole = count * widest + (count - 1) * rowSpacing + m_row->get_margin_start() + m_row->get_margin_end();
    natural = std::max({ natural, whole, minimum });
}

void VnSegmented::size_allocate_vfunc(int width, int height, int baseline)
{
    if (m_row)
        m_row->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

void VnSegmented::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    GtkSnapshot* snapshot = snapshotRef->gobj();
    Color primary = drawing::foreground(GTK_WIDGET(gobj()));
    primary.a = 1;
    auto track = drawing::rect(0, 0, get_width(), get_height());
    drawing::fillRounded(snapshot, track, get_height() / 2.0, primary.withOpacity(trackOpacity));
    if (auto frame = highlightFrame())
        drawing::fillRounded(snapshot, *frame, frame->size.height / 2, primary.withOpacity(highlightOpacity));
    if (m_row)
        snapshot_child(*m_row, snapshotRef);
}

}
