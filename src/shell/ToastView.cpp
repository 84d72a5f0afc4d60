/*
 * Draws one toast as a capsule that slides in while its icon grows and turns upright. The
 * constructor builds the row of badge, texts and optional button; mapping the view starts two
 * springs, whose values feed snapshot_vfunc() and drawPop(). The capsule is painted by hand
 * beneath the children, so that shadow, glass, rim and content share one transform and one fade. A
 * click on the button goes through runAction(), which ends by taking the toast out of the store's
 * list.
 */
#include "shell/ToastView.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/ColorScheme.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/GlassCard.h"
#include "design/PressableStyle.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "platform/Localize.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace vantrel {

namespace {

constexpr Spring entranceSpring { 0.45, 0.78 };
constexpr Spring popSpring { 0.5, 0.6 };
// The icon starts a little after the capsule, so the two movements read as one following the
// other.
constexpr unsigned popDelayMilliseconds = 60;

// The badge: the tinted circle and its ring behind the symbol.
class ToastBadge : public Gtk::Box {
public:
    explicit ToastBadge(Color tint)
        : m_tint(tint)
    {
        set_size_request(static_cast<int>(ToastView::badgeSize), static_cast<int>(ToastView::badgeSize));
        set_valign(Gtk::Align::CENTER);
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        double side = std::min(get_width(), get_height());
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(side), static_cast<float>(side));
        // Circle and ring are drawn before the rotation below and stay still; only the child
        // symbol turns.
        drawing::fillRounded(snapshot->gobj(), bounds, side / 2, m_tint.withOpacity(0.22));
        drawing::strokeInside(snapshot->gobj(), bounds, side / 2, 0.6, m_tint.withOpacity(0.35));
        auto* s = snapshot->gobj();
        gtk_snapshot_save(s);
        // A rotation turns about the origin, so the centre is moved there and back again: for a
        // side of 30, by 15 and then by −15 on both axes.
        graphene_point_t centre = GRAPHENE_POINT_INIT(static_cast<float>(side / 2), static_cast<float>(side / 2));
        gtk_snapshot_translate(s, &centre);
        gtk_snapshot_rotate(s, static_cast<float>(m_turn));
        graphene_point_t back = GRAPHENE_POINT_INIT(static_cast<float>(-side / 2), static_cast<float>(-side / 2));
        gtk_snapshot_translate(s, &back);
        Gtk::Box::snapshot_vfunc(snapshot);
        gtk_snapshot_restore(s);
    }

public:
    // Degrees, about the centre.
    void setTurn(double degrees)
    {
        m_turn = degrees;
        queue_draw();
    }

private:
    Color m_tint;
    // The same angle drawPop() gives at the start of the pop, −25 × (1 − 0).
    double m_turn { -25 };
};

}

ToastView::ToastView(BrowserStore& browser, Toast toast)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 11)
    , m_browser(browser)
    , m_toast(std::move(toast))
{
    add_css_class("vn-toast");
    set_halign(Gtk::Align::END);

    Color tint = tintColor(m_toast.tint);
    auto* badge = Gtk::make_managed<ToastBadge>(tint);
    m_badge = badge;
    m_symbol = Gtk::make_managed<SymbolImage>(badgeSymbol(m_toast), 12.5, FontWeight::semibold);
    m_symbol->set_halign(Gtk::Align::CENTER);
    m_symbol->set_valign(Gtk::Align::CENTER);
    // Without expanding, the symbol would get only its natural width at the start of the badge's
    // row, leaving no spare width to be centred in.
    m_symbol->set_hexpand(true);
    m_symbol->set_vexpand(true);
    badge->append(*m_symbol);
    append(*badge);

    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    texts->set_valign(Gtk::Align::CENTER);
    auto* title = Gtk::make_managed<Gtk::Label>(L(m_toast.title));
    applyFont(*title, uiFontName(FontWeight::semibold), 12.5);
    title->add_css_class("vn-toast-title");
    title->set_halign(Gtk::Align::START);
    title->set_xalign(0);
    title->set_wrap(true);
    title->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    // One line while it fits in the capsule's widest; wrapped beyond.
    title->set_natural_wrap_mode(Gtk::NaturalWrapMode::NONE);
    texts->append(*title);
    if (m_toast.subtitle) {
        auto* subtitle = Gtk::make_managed<Gtk::Label>(L(*m_toast.subtitle));
        applyFont(*subtitle, uiFontName(FontWeight::regular), 11);
        subtitle->add_css_class("vn-toast-subtitle");
        subtitle->set_halign(Gtk::Align::START);
        subtitle->set_xalign(0);
        subtitle->set_single_line_mode(true);
        subtitle->set_ellipsize(Pango::EllipsizeMode::END);
        texts->append(*subtitle);
    }
    append(*texts);

    if (hasAction(m_toast)) {
        std::string label = L(*m_toast.actionLabel);
        m_action = Gtk::make_managed<Gtk::Button>();
        auto* text = Gtk::make_managed<Gtk::Label>(label);
        applyFont(*text, uiFontName(FontWeight::semibold), 11.5);
        m_action->set_child(*text);
        m_action->add_css_class("vn-toast-action");
        m_action->set_valign(Gtk::Align::CENTER);
        setAccessibleName(*m_action, label);
        PressableStyle::apply(*m_action);
        m_action->signal_clicked().connect(sigc::mem_fun(*this, &ToastView::runAction));
        append(*m_action);
    }
    // The capsule is drawn over the content box: the row's insets are the
    // children's margins.
    for (auto* child = get_first_child(); child; child = child->get_next_sibling()) {
        child->set_margin_top(7);
        child->set_margin_bottom(7);
    }
    // Set on whichever children are at the ends: the last one is the button when there is an
    // action, otherwise the texts. The badge is appended in every case, so neither call meets
    // null.
    get_first_child()->set_margin_start(8);
    get_last_child()->set_margin_end(14);

    // The entrance changes only how the view is painted, so a redraw is enough and no new layout
    // is asked for.
    m_entrance.changed().connect([this] { queue_draw(); });
    m_pop.changed().connect(sigc::mem_fun(*this, &ToastView::drawPop));
    // Puts the icon in its first pose, small and tilted, before the spring has reported a value.
    drawPop();
    // Started on mapping rather than in the constructor, so the movement is not spent before the
    // view can be seen.
    signal_map().connect([this] {
        m_entrance.animateTo(1, entranceSpring);
        // Tracking the view disconnects the timeout when the view is destroyed first; otherwise
        // the callback would reach a dead m_pop.
        Glib::signal_timeout().connect_once(sigc::track_obj([this] { m_pop.animateTo(1, popSpring); }, *this), popDelayMilliseconds);
    });
}

Color ToastView::tintColor(const std::string& tint)
{
    // The system colours toasts are tinted with, as the light appearance
    // draws them.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> named { {
        { "red", "#FF3B30" }, { "orange", "#FF9500" }, { "yellow", "#FFCC00" }, { "green", "#34C759" }, { "mint", "#00C7BE" },
        { "teal", "#30B0C7" }, { "cyan", "#32ADE6" }, { "blue", "#007AFF" }, { "indigo", "#5856D6" }, { "purple", "#AF52DE" },
        { "pink", "#FF2D55" }, { "brown", "#A2845E" }, { "gray", "#8E8E93" },
    } };
    // Names match exactly, in lower case: "Red" is not found and goes to fromHex() like any other
    // text.
    for (const auto& [name, hex] : named) {
        if (tint == name)
            return Color::fromHex(hex);
    }
    return Color::fromHex(tint);
}

std::string ToastView::badgeSymbol(const Toast& toast)
{
    return toast.style == Toast::Style::cookie ? "hand.raised.fill" : toast.icon;
}

void ToastView::runAction()
{
    // The action may post another toast: it runs before this one leaves.
    auto action = m_toast.action;
    // The id and the store are taken into locals as well, because the action or the removal can
    // lead to this view being dropped, after which its members must not be read.
    Uuid id = m_toast.id;
    BrowserStore& browser = m_browser;
    if (action)
        action();
    // Erased by id and not by position, since the action may have changed the list; an id that is
    // already gone erases nothing.
    browser.perform(std::nullopt, [&browser, id] {
        browser.toasts.modify([&](std::vector<Toast>& list) { std::erase_if(list, [&](const Toast& toast) { return toast.id == id; }); });
    });
}

void ToastView::drawPop()
{
    // Not clamped, so a spring value beyond 1 shows: 0.5 gives scale 0.65 and −12.5°, while 1.1
    // would give 1.07 and a tilt of 2.5° the other way.
    double t = m_pop.value();
    // Scale 0.3 → 1 (a turn cannot be drawn by the symbol; its growth
    // carries the pop).
    m_symbol->setDrawingTransform(0.3 + 0.7 * t, 0);
    // The member is a plain widget pointer because the badge's class is local to this source; the
    // constructor stores nothing but a ToastBadge in it, which makes the cast valid.
    static_cast<ToastBadge*>(m_badge)->setTurn(-25 * (1 - t));
}

void ToastView::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
    int& naturalBaseline) const
{
    Gtk::Box::measure_vfunc(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    // Only the natural width is capped, and not below the minimum, as GTK requires natural to be
    // at least minimum: 120 and 560 become 120 and 400, but a minimum of 430 gives 430.
    if (orientation == Gtk::Orientation::HORIZONTAL)
        natural = std::min(natural, std::max(minimum, static_cast<int>(maximumWidth)));
}

void ToastView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    // Values up to 1.2 are kept so that an overshoot stays visible: 0 gives scale 0.85 and 60
    // pixels to the right, 1.2 gives scale 1.03 and 12 pixels to the left. Opacity is held to 1
    // separately.
    double t = std::clamp(m_entrance.value(), 0.0, 1.2);
    double scale = 0.85 + 0.15 * t;
    double width = get_width();
    double height = get_height();
    auto* s = snapshot->gobj();
    gtk_snapshot_save(s);
    gtk_snapshot_push_opacity(s, std::clamp(t, 0.0, 1.0));
    // Carries both the slide and the first half of scaling about the centre; the translation after
    // the scale undoes only the centring part.
    graphene_point_t shift = GRAPHENE_POINT_INIT(static_cast<float>((1 - t) * 60 + width / 2), static_cast<float>(height / 2));
    gtk_snapshot_translate(s, &shift);
    gtk_snapshot_scale(s, static_cast<float>(scale), static_cast<float>(scale));
    graphene_point_t back = GRAPHENE_POINT_INIT(static_cast<float>(-width / 2), static_cast<float>(-height / 2));
    gtk_snapshot_translate(s, &back);
    graphene_rect_t capsule = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    double radius = height / 2;
    bool dark = isDark(colorScheme(*this));
    drawing::shadow(s, capsule, radius, Color { 0, 0, 0, 0.18 }, 18, 0, 10);
    // Frosted glass over the page behind; the plain capsule where there is
    // nothing to blur.
    bool blurred = m_backdrop.draw(s, capsule, radius, GlassCard::frostColor(dark));
    // With the page blurred behind, the frost colour tints it; without, a nearly opaque fill takes
    // its place so the text does not sit on the bare page.
    drawing::fillRounded(s, capsule, radius, blurred ? GlassCard::frostColor(dark) : (dark ? rgb255(44, 44, 52, 0.94) : rgb255(250, 250, 252, 0.94)));
    LinearGradient rim { { { Color { 1, 1, 1, 0.5 }, 0 }, { Color { 1, 1, 1, 0.08 }, 1 } }, UnitPoint::top(), UnitPoint::bottom() };
    drawing::strokeInsideGradient(s, capsule, radius, 0.7, rim);
    // The children come last, over the capsule, and still inside the opacity group, so they fade
    // with it.
    Gtk::Box::snapshot_vfunc(snapshot);
    // Closes the opacity group, which was pushed after the save and so has to be popped before the
    // restore.
    gtk_snapshot_pop(s);
    gtk_snapshot_restore(s);
}

}
