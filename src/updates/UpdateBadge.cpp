/*
 * Builds and draws the floating capsule that sums up the updater's state. refresh() copies state
 * and info into the child widgets, at construction and on every change of either. Hovering
 * animates the scale and the close button's opacity, and a click builds a fresh detail inside the
 * popover, dropped once that has closed. The row and the popover are parented by hand, so
 * release() must unparent them before the widget goes, from the destroy signal or the destructor,
 * whichever comes first.
 */
#include "updates/UpdateBadge.h"

#include "design/Accessibility.h"
#include "design/ChildRelease.h"
#include "design/ColorScheme.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/GlassCard.h"
#include "design/PressableStyle.h"
#include "design/ReadableFill.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "platform/Localize.h"
#include "updates/FixedWidth.h"
#include "updates/UpdateDetail.h"
#include "updates/UpdatePresentation.h"
#include "updates/Updater.h"

#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/binlayout.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/spinner.h>

#include <algorithm>

namespace vantrel {

namespace {

// The kind's circle behind the symbol or the spinner.
class BadgeIcon : public Gtk::Widget {
public:
    BadgeIcon()
    {
        // The symbol and the spinner are both centred in the same place; refresh() shows one of
        // them at a time.
        set_layout_manager(Gtk::BinLayout::create());
        releaseChildrenOnDestroy(*this);
        set_size_request(26, 26);
        set_valign(Gtk::Align::CENTER);
    }
    ~BadgeIcon() override { unparentChildren(*this); }
    void setAccent(Color accent)
    {
        m_accent = accent;
        queue_draw();
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        auto bounds = drawing::rect(0, 0, get_width(), get_height());
        // Half the shorter side as radius turns the 26 by 26 square into a circle of radius 13.
        drawing::fillRounded(snapshot->gobj(), bounds, std::min(get_width(), get_height()) / 2.0, m_accent.withOpacity(0.18));
        Gtk::Widget::snapshot_vfunc(snapshot);
    }

private:
    Color m_accent;
};

// The kind's label on its capsule.
class KindTag : public Gtk::Label {
public:
    KindTag()
    {
        // These margins leave room for the capsule, which is drawn outside the label's own bounds.
        set_margin_start(5);
        set_margin_end(5);
        set_valign(Gtk::Align::CENTER);
    }
    void setAccent(Color accent)
    {
        m_accent = accent;
        queue_draw();
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        // The capsule reaches 5 points beyond the text on each side, 1.5 above and below.
        auto bounds = drawing::rect(-5, -1.5, get_width() + 10, get_height() + 3);
        // Half the capsule's height as radius gives round ends: a label 13 high gets a capsule 16
        // high with radius 8.
        drawing::fillRounded(snapshot->gobj(), bounds, (get_height() + 3) / 2.0, m_accent.withOpacity(0.16));
        Gtk::Label::snapshot_vfunc(snapshot);
    }

private:
    Color m_accent;
};

// The kind's colour for the tag's text: on its capsule over the badge's
// card it is darkened (light) or lightened (dark), hue kept, until it reads,
// with room for the glass the card lets through.
std::string tagTextColor(const Color& accent, bool dark)
{
    Color card = GlassCard::denseColor(dark);
    // The 0.16 matches the opacity KindTag fills its capsule with; if only one changed, the
    // contrast would be measured against the wrong background.
    Color capsule = card.blended(accent, 0.16);
    return readableOn(accent, capsule, 5.5).hexString();
}

// Only the text is escaped, so that a "&" in it does not break the markup. `hex` goes in as it is
// and must be a valid colour.
std::string hexMarkup(const std::string& text, const char* hex)
{
    return std::string("<span foreground=\"") + hex + "\">" + Glib::Markup::escape_text(text).raw() + "</span>";
}

}

UpdateBadge::UpdateBadge(Updater& updater)
    : m_updater(updater)
{
    add_css_class("vn-update-badge");
    set_halign(Gtk::Align::START);
    set_valign(Gtk::Align::END);

    m_row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    // The row hangs directly on this widget, without a layout manager, so measuring, allocating,
    // drawing and unparenting it are all done by hand below.
    m_row->set_parent(*this);

    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 9);
    content->set_margin_start(7);
    auto* icon = Gtk::make_managed<BadgeIcon>();
    m_icon = icon;
    m_symbol = Gtk::make_managed<SymbolImage>("sparkles", 11.5, FontWeight::semibold);
    m_symbol->set_halign(Gtk::Align::CENTER);
    m_symbol->set_valign(Gtk::Align::CENTER);
    m_symbol->set_parent(*icon);
    m_spinner = Gtk::make_managed<Gtk::Spinner>();
    m_spinner->set_size_request(14, 14);
    m_spinner->set_halign(Gtk::Align::CENTER);
    m_spinner->set_valign(Gtk::Align::CENTER);
    m_spinner->set_parent(*icon);
    content->append(*icon);

    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    texts->set_valign(Gtk::Align::CENTER);
    texts->set_hexpand(true);
    m_title = Gtk::make_managed<Gtk::Label>();
    applyFont(*m_title, uiFontName(FontWeight::semibold), 12);
    m_title->set_xalign(0);
    m_title->set_ellipsize(Pango::EllipsizeMode::END);
    texts->append(*m_title);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    line->set_valign(Gtk::Align::CENTER);
    auto* tag = Gtk::make_managed<KindTag>();
    m_tag = tag;
    line->append(*m_tag);
    m_subtitle = Gtk::make_managed<Gtk::Label>();
    applyFont(*m_subtitle, uiFontName(FontWeight::regular), 10.5);
    m_subtitle->add_css_class("vn-secondary");
    m_subtitle->set_xalign(0);
    m_subtitle->set_single_line_mode(true);
    m_subtitle->set_ellipsize(Pango::EllipsizeMode::END);
    m_subtitle->set_hexpand(true);
    line->append(*m_subtitle);
    texts->append(*line);
    content->append(*texts);

    m_button = Gtk::make_managed<Gtk::Button>();
    m_button->set_has_frame(false);
    m_button->add_css_class("vn-update-badge-button");
    m_button->set_child(*content);
    m_button->set_hexpand(true);
    PressableStyle::apply(*m_button);
    m_button->signal_clicked().connect([this] { setOpen(!isOpen()); });
    m_row->append(*m_button);

    m_popover = Gtk::make_managed<Gtk::Popover>();
    m_popover->add_css_class("vn-update-popover");
    m_popover->set_position(Gtk::PositionType::RIGHT);
    m_popover->set_autohide(true);
    m_popover->set_has_arrow(true);
    m_popover->set_parent(*this);
    m_popover->signal_closed().connect([this] {
        // A new detail each time it opens (its header rises again). The old
        // one goes once the click that closed it is over.
        m_dropDetail.disconnect();
        m_dropDetail = Glib::signal_idle().connect([this] {
            // By the time the main loop is idle the popover may have opened again or been
            // released.
            if (m_popover && !m_popover->get_visible()) {
                m_popover->unset_child();
                m_detail = nullptr;
            }
            return false;
        });
    });

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHover(true); });
    motion->signal_leave().connect([this] { setHover(false); });
    add_controller(motion);
    // Each step of the animation fades the close button and redraws the scaled badge. The clamp is
    // there because a spring can run past its target, while an opacity ends at 1.
    m_hoverAmount.changed().connect([this] {
        if (m_close)
            m_close->set_opacity(std::clamp(m_hoverAmount.value(), 0.0, 1.0));
        queue_draw();
    });

    m_connections += updater.state.changed().connect([this] { refresh(); });
    m_connections += updater.info.changed().connect([this] { refresh(); });
    refresh();
    // GTK may destroy the widget before the C++ object goes, and the children have to be
    // unparented at that point.
    m_destroyConnection = signal_destroy().connect([this] { release(); });
}

UpdateBadge::~UpdateBadge()
{
    m_connections.clear();
    m_dropDetail.disconnect();
    m_tagUpdate.disconnect();
    m_destroyConnection.disconnect();
    // The children are touched only while the underlying GTK object still exists.
    if (gobj())
        release();
}

// Can run twice, from the destroy signal and then from the destructor: each pointer is cleared
// once its widget is unparented, so the second call finds nothing left to do.
void UpdateBadge::release()
{
    m_connections.clear();
    if (m_popover) {
        // An open popover holds the pointer: it lets go before it goes.
        if (m_popover->get_visible())
            m_popover->popdown();
        m_popover->unparent();
        m_popover = nullptr;
    }
    // After the popdown, whose "closed" would schedule it again.
    m_dropDetail.disconnect();
    if (m_row) {
        m_row->unparent();
        m_row = nullptr;
    }
}

std::string UpdateBadge::title() const
{
    return m_title->get_text();
}

std::string UpdateBadge::subtitle() const
{
    return m_subtitle->get_text();
}

std::string UpdateBadge::tag() const
{
    return m_tagText;
}

bool UpdateBadge::showsSpinner() const
{
    return m_spinner->get_visible();
}

const std::string& UpdateBadge::symbolName() const
{
    return m_symbol->symbolName();
}

void UpdateBadge::refresh()
{
    const auto& info = m_updater.info.get();
    const auto& state = m_updater.state.get();
    const auto& look = kindPresentation(displayKind(info));
    Color accent = Color::fromHex(look.accent);

    m_title->set_text(UpdateBadgeTexts::title(state, info));
    m_subtitle->set_text(UpdateBadgeTexts::subtitle(state, info));
    // Glib::ustring upper-cases whole characters, so "é" becomes "É". The plain text is kept
    // because updateTag() wraps it in markup again when the scheme changes.
    m_tagText = Glib::ustring(L(look.label)).uppercase();
    updateTag();
    static_cast<KindTag*>(m_tag)->setAccent(accent);
    static_cast<BadgeIcon*>(m_icon)->setAccent(accent);

    bool working = UpdateBadgeTexts::isWorking(state);
    m_spinner->set_visible(working);
    m_spinner->set_spinning(working);
    m_symbol->set_visible(!working);
    m_symbol->setSymbolName(look.symbol);
    // Two equal stops give one flat colour through the gradient call.
    m_symbol->setGradient(LinearGradient::evenlySpaced({ accent, accent }, UnitPoint::top(), UnitPoint::bottom()));

    // A failure stays on screen until it is resolved (the updater keeps its
    // badge whatever was put aside): a close button there would do nothing.
    bool closable = UpdateBadgeTexts::canPutAside(info) && !state.is(UpdateState::Case::failed);
    // The button is made or removed only when closability changes, so repeated refreshes keep the
    // same one.
    if (closable && !m_close) {
        m_close = Gtk::make_managed<Gtk::Button>();
        m_close->set_has_frame(false);
        m_close->add_css_class("vn-update-badge-close");
        auto* cross = Gtk::make_managed<SymbolImage>("xmark", 9, FontWeight::bold);
        cross->add_css_class("vn-secondary");
        m_close->set_child(*cross);
        m_close->set_valign(Gtk::Align::CENTER);
        m_close->set_margin_end(12);
        setTooltip(*m_close, L("Plus tard"));
        setAccessibleName(*m_close, L("Plus tard"));
        // Starts at the current hover value, since the pointer may already be over the badge when
        // the button appears.
        m_close->set_opacity(std::clamp(m_hoverAmount.value(), 0.0, 1.0));
        m_close->signal_clicked().connect([this] { m_updater.dismiss(); });
        m_row->append(*m_close);
        m_button->set_margin_end(0);
    } else if (!closable && m_close) {
        m_row->remove(*m_close);
        // The hover callback reads this pointer, so it must not outlive the removed button.
        m_close = nullptr;
    }
    // The 12-point end margin belongs to whichever button comes last: the close button if there is
    // one, else the main button.
    if (!m_close)
        m_button->set_margin_end(12);

    std::string name = m_title->get_text() + ", " + m_tagText + ", " + m_subtitle->get_text();
    setAccessibleName(*m_button, name);
    queue_resize();
}

// Picks a readable colour for the current scheme and records that scheme in m_tagDark, which
// snapshot_vfunc() compares to notice that the colour is out of date. Uses m_tagText, so refresh()
// sets that first.
void UpdateBadge::updateTag()
{
    const auto& look = kindPresentation(displayKind(m_updater.info.get()));
    bool dark = isDark(colorScheme(*this));
    m_tagDark = dark;
    setMarkupInFont(*m_tag, hexMarkup(m_tagText, tagTextColor(Color::fromHex(look.accent), dark).c_str()), uiFontName(FontWeight::bold), 9.5);
}

void UpdateBadge::setHover(bool hover)
{
    if (hover == m_hover)
        return;
    m_hover = hover;
    m_hoverAmount.animateTo(hover ? 1 : 0, hoverSpring);
}

bool UpdateBadge::isOpen() const
{
    return m_popover && m_popover->get_visible();
}

void UpdateBadge::setOpen(bool open)
{
    if (!m_popover || open == isOpen())
        return;
    if (!open) {
        // Only hides the popover. Its closed signal then schedules the removal of the detail, so a
        // button inside the detail that asked for the close is not destroyed during its own click.
        m_popover->popdown();
        return;
    }
    // Cancels the removal left over from the last close; set_child() below replaces the old detail
    // in any case.
    m_dropDetail.disconnect();
    m_detail = Gtk::make_managed<UpdateDetail>(m_updater, [this] { setOpen(false); });
    m_popover->set_child(*Gtk::make_managed<FixedWidth>(UpdateDetail::width, *m_detail));
    // The popover is a surface of its own: it takes the badge's scheme.
    setColorScheme(*m_popover, colorScheme(*this));
    m_popover->popup();
}

Gtk::SizeRequestMode UpdateBadge::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

// The height is fixed at 42 and the width follows the row up to 228. A row asking for 180 to 300
// gets 180 to 228; one whose minimum is 250 gets 228 for both, and its labels ellipsize.
void UpdateBadge::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::VERTICAL) {
        minimum = natural = height;
        return;
    }
    int ignored = 0;
    minimum = natural = 0;
    if (m_row)
        m_row->measure(orientation, -1, minimum, natural, ignored, ignored);
    // The minimum is capped first because std::clamp needs its lower bound to be no greater than
    // its upper one.
    minimum = std::min(minimum, maximumWidth);
    natural = std::clamp(natural, minimum, maximumWidth);
}

void UpdateBadge::size_allocate_vfunc(int width, int height, int)
{
    if (m_row)
        m_row->size_allocate(Gtk::Allocation(0, 0, width, height), -1);
    // GTK expects a widget that parents a popover itself to present it at each allocation, so that
    // the popover is laid out and follows the badge.
    if (m_popover)
        m_popover->present();
}

void UpdateBadge::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    auto* s = snapshot->gobj();
    double width = get_width();
    double height = get_height();
    // Full hover enlarges the drawing by 2 percent, so a badge 228 wide is drawn 232.56 wide.
    // Moving to the centre, scaling and moving back makes it grow evenly on all sides, while the
    // layout keeps its size.
    double scale = 1 + 0.02 * m_hoverAmount.value();
    gtk_snapshot_save(s);
    graphene_point_t centre = GRAPHENE_POINT_INIT(static_cast<float>(width / 2), static_cast<float>(height / 2));
    gtk_snapshot_translate(s, &centre);
    gtk_snapshot_scale(s, static_cast<float>(scale), static_cast<float>(scale));
    graphene_point_t back = GRAPHENE_POINT_INIT(static_cast<float>(-width / 2), static_cast<float>(-height / 2));
    gtk_snapshot_translate(s, &back);

    auto bounds = drawing::rect(0, 0, width, height);
    bool dark = isDark(colorScheme(*this));
    // The window's scheme changed (or is known only now): the tag's colour
    // follows, outside the drawing.
    if (m_tagDark != dark && !m_tagUpdate.connected())
        m_tagUpdate = Glib::signal_idle().connect([this] {
            // Once this has run, m_tagDark equals the current scheme and later frames schedule
            // nothing more. Until then the connected() check keeps it to one pending call.
            updateTag();
            return false;
        });
    drawing::shadow(s, bounds, cornerRadius, Color { 0, 0, 0, 0.14 }, 12, 0, 5);
    // The regular material: what lies behind, frosted; a dense tint where
    // nothing can be blurred.
    bool blurred = m_backdrop.draw(s, bounds, cornerRadius, GlassCard::frostColor(dark));
    drawing::fillRounded(s, bounds, cornerRadius, blurred ? GlassCard::frostColor(dark) : GlassCard::denseColor(dark));
    Color primary = drawing::foreground(GTK_WIDGET(gobj()));
    drawing::strokeInside(s, bounds, cornerRadius, 0.6, primary.withOpacity(0.08));
    // Drawn inside the saved transform, so the row scales with its card; the popover comes after
    // the restore and keeps its size.
    if (m_row)
        snapshot_child(*m_row, snapshot);
    gtk_snapshot_restore(s);
    // The popover draws itself in its own surface.
    if (m_popover && m_popover->get_visible())
        snapshot_child(*m_popover, snapshot);
}

}
