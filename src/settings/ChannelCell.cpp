/*
 * Shows one channel as a tile with two floating buttons, and turns clicks and drags into calls on
 * the owner's callbacks and a shared ChannelDrag. The cell changes no record itself: a new one
 * arrives through setChannel, which rebuilds the tile. Hover, focus and the channel's enabled flag
 * feed updateLook, which derives the whole appearance from them and from the drag state. The
 * constructor builds the tile last, because rebuildTile ends in updateLook and that needs the
 * buttons and the eye symbol.
 */
#include "settings/ChannelCell.h"

#include "design/Accessibility.h"
#include "design/PressableStyle.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "settings/ChannelList.h"

#include <gdkmm/contentprovider.h>
#include <gtkmm/dragsource.h>
#include <gtkmm/droptarget.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/widgetpaintable.h>

#include <cmath>

namespace vantrel {

namespace {

// The symbol pointer is optional and hands back the image for later changes. Clicking does not
// take the keyboard focus; otherwise m_focusWithin would keep the buttons on show after the
// pointer has left.
Gtk::Button* makeCellButton(const std::string& icon, SymbolImage** symbol, std::function<void()> action)
{
    auto* image = Gtk::make_managed<SymbolImage>(icon, 10.5, FontWeight::bold);
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_child(*image);
    button->add_css_class("vn-cell-button");
    button->set_focus_on_click(false);
    PressableStyle::apply(*button);
    button->signal_clicked().connect(std::move(action));
    if (symbol)
        *symbol = image;
    return button;
}

// Climbs the parents from the widget, counting the ancestor itself as inside. A null widget, which
// pick can return, gives false.
bool isInside(Gtk::Widget* widget, Gtk::Widget& ancestor)
{
    for (; widget; widget = widget->get_parent()) {
        if (widget == &ancestor)
            return true;
    }
    return false;
}

}

// The drag object must not be null: updateLook asks it for the dragged channel already during
// construction.
ChannelCell::ChannelCell(const TVChannel& channel, double width, TileMaker tileMaker, std::shared_ptr<ChannelDrag> drag, std::function<void()> onEdit,
    std::function<void()> onToggle)
    : m_channel(channel)
    , m_width(width)
    , m_tileMaker(std::move(tileMaker))
    , m_drag(std::move(drag))
    , m_onEdit(std::move(onEdit))
    , m_onToggle(std::move(onToggle))
{
    add_css_class("vn-channel-cell");
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);

    m_buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    m_buttons->add_css_class("vn-cell-buttons");
    m_buttons->set_halign(Gtk::Align::END);
    m_buttons->set_valign(Gtk::Align::START);
    m_buttons->set_margin(7);
    m_eye = makeCellButton("eye.fill", &m_eyeSymbol, [this] {
        if (m_onToggle)
            m_onToggle();
    });
    m_pencil = makeCellButton("pencil", nullptr, [this] {
        if (m_onEdit)
            m_onEdit();
    });
    setAccessibleName(*m_pencil, L("Modifier la chaîne"));
    setTooltip(*m_pencil, L("Modifier la chaîne"));
    m_buttons->append(*m_eye);
    m_buttons->append(*m_pencil);
    add_overlay(*m_buttons);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHover(true); });
    motion->signal_leave().connect([this] { setHover(false); });
    add_controller(motion);
    // The buttons show as well while the keyboard focus is on one of them.
    auto focus = Gtk::EventControllerFocus::create();
    focus->signal_enter().connect([this] {
        m_focusWithin = true;
        updateLook();
    });
    focus->signal_leave().connect([this] {
        m_focusWithin = false;
        updateLook();
    });
    add_controller(focus);

    // A click on the tile, away from the two buttons, edits the channel.
    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_PRIMARY);
    // The second release of a double click arrives with presses at 2 and is ignored, so the editor
    // is asked for once. The gesture is captured as a raw pointer because a RefPtr held in its own
    // handler would keep it alive for good.
    click->signal_released().connect([this, click = click.get()](int presses, double x, double y) {
        if (presses != 1 || isInside(pick(x, y), *m_buttons))
            return;
        click->set_state(Gtk::EventSequenceState::CLAIMED);
        if (m_onEdit)
            m_onEdit();
    });
    add_controller(click);

    auto source = Gtk::DragSource::create();
    source->set_actions(Gdk::DragAction::MOVE | Gdk::DragAction::COPY);
    source->signal_prepare().connect(
        [this](double, double) {
            // A ustring value has the type G_TYPE_STRING, the one the drop target below accepts.
            Glib::Value<Glib::ustring> value;
            value.init(value.value_type());
            value.set(m_channel.id);
            return Gdk::ContentProvider::create(value);
        },
        false);
    source->signal_drag_begin().connect([this, source = source.get()](const Glib::RefPtr<Gdk::Drag>&) {
        // The drag picture is the tile without its buttons, held at its centre: a width of 160
        // gives the point 80, 45.
        if (m_tile)
            source->set_icon(Gtk::WidgetPaintable::create(*m_tile), static_cast<int>(m_width / 2), static_cast<int>(m_width * aspect / 2));
        m_drag->begin(m_channel.id);
    });
    // However the drag ends (dropped anywhere, cancelled, outside the
    // window), the fade goes.
    source->signal_drag_end().connect([this](const Glib::RefPtr<Gdk::Drag>&, bool) { m_drag->finish(); });
    add_controller(source);

    auto target = Gtk::DropTarget::create(G_TYPE_STRING, Gdk::DragAction::MOVE | Gdk::DragAction::COPY);
    // Passing false connects this handler ahead of the drop target's default one, so the answer
    // given here counts.
    target->signal_enter().connect(
        [this](double, double) {
            m_drag->enter(m_channel.id);
            return Gdk::DragAction::MOVE;
        },
        false);
    target->signal_motion().connect([](double, double) { return Gdk::DragAction::MOVE; }, false);
    target->signal_drop().connect(
        [this](const Glib::ValueBase&, double, double) {
            // The dropped text is not read. When the drag came from a cell, finish() is called
            // again at its drag end, so it has to bear a repeat.
            m_drag->finish();
            return true;
        },
        false);
    add_controller(target);

    rebuildTile();
}

void ChannelCell::setChannel(const TVChannel& channel)
{
    if (channel == m_channel)
        return;
    m_channel = channel;
    rebuildTile();
}

void ChannelCell::setWidth(double width)
{
    // The difference is taken from the last accepted width, so small steps add up: from 160, a
    // change to 160.3 is skipped, and 160.6 after it rebuilds.
    if (std::abs(width - m_width) < 0.5)
        return;
    m_width = width;
    rebuildTile();
}

bool ChannelCell::buttonsShown() const
{
    return m_hover || m_focusWithin || !m_channel.enabled;
}

bool ChannelCell::isFaded() const
{
    return m_drag->dragging() == m_channel.id;
}

// Replaces the main child and leaves the overlaid buttons alone, so a reference from tile() lasts
// only until the next rebuild. An empty box stands in when there is no tile, which keeps m_tile
// non-null. The tile takes no pointer events; they reach the cell's own controllers.
void ChannelCell::rebuildTile()
{
    Gtk::Widget* tile = m_tileMaker ? m_tileMaker(m_channel, m_width) : nullptr;
    if (!tile)
        tile = Gtk::make_managed<Gtk::Box>();
    tile->add_css_class("vn-channel-tile");
    tile->set_size_request(static_cast<int>(std::round(m_width)), static_cast<int>(std::round(m_width * aspect)));
    tile->set_can_target(false);
    set_child(*tile);
    m_tile = tile;
    std::string name = m_channel.name.empty() ? L("Chaîne sans nom") : m_channel.name;
    setTooltip(*this, m_channel.name);
    setAccessibleName(*this, name);
    updateLook();
}

void ChannelCell::updateLook()
{
    bool hidden = !m_channel.enabled;
    if (hidden)
        add_css_class("vn-channel-hidden");
    else
        remove_css_class("vn-channel-hidden");
    if (m_hover)
        add_css_class("vn-hover");
    else
        remove_css_class("vn-hover");
    // The icon shows the present state while the name tells what a click will do: a hidden channel
    // has the slashed eye and the name "Afficher la chaîne".
    m_eyeSymbol->setSymbolName(hidden ? "eye.slash.fill" : "eye.fill");
    std::string eyeName = L(hidden ? "Afficher la chaîne" : "Masquer la chaîne");
    setAccessibleName(*m_eye, eyeName);
    setTooltip(*m_eye, eyeName);
    bool shown = buttonsShown();
    // Opacity is used rather than visibility because an invisible widget cannot take the keyboard
    // focus, and focus is one way to reveal the buttons. While transparent they are no pointer
    // target, so a click on that corner edits the channel.
    m_buttons->set_opacity(shown ? 1 : 0);
    m_buttons->set_can_target(shown);
    set_opacity(isFaded() ? draggedOpacity : 1);
}

void ChannelCell::setHover(bool hover)
{
    if (hover == m_hover)
        return;
    m_hover = hover;
    updateLook();
}

}
