/*
 * Stacks the controls and effects of a video view over a web page and ties them to a
 * MediaPinModel. Buttons only call the model; what they change comes back through its signals,
 * where ready, playing and speed lead to update while flash and hint start animations. The
 * animated numbers live in Motion, and each one's changed handler turns it into opacity, scale or
 * offset on its widget. Hovering drives the control bar the same way without going through the
 * model. The constructor makes every widget before subscribing, since the handlers write to them.
 */
#include "pagetools/MediaPinView.h"

#include "design/Accessibility.h"
#include "design/AnimatedValue.h"
#include "design/ColorScheme.h"
#include "design/DecoratedBin.h"
#include "design/Fonts.h"
#include "design/PressableStyle.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"

#include <gtkmm/aspectframe.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/separator.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/spinner.h>

namespace vantrel {

namespace {

// The snapshot's white flash fades out over this curve.
constexpr TimedCurve flashFade { 0.4, CubicBezier::easeOut() };

// A bin whose drawing moves down by an offset (the control bar slides up
// into view); layout and clicks keep the resting frame.
class SlidingBin : public DecoratedBin {
public:
    void setOffsetY(double offset)
    {
        m_offset = offset;
        // Asks for a redraw and no new layout, which makes it cheap enough to call on each
        // animation step.
        queue_draw();
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        // Positive y points down, so an offset of 14 draws the content 14 below its resting place
        // and 0 draws it in place. The save and restore keep the shift from reaching whatever is
        // drawn next.
        graphene_point_t point = GRAPHENE_POINT_INIT(0.f, static_cast<float>(m_offset));
        gtk_snapshot_save(snapshot->gobj());
        gtk_snapshot_translate(snapshot->gobj(), &point);
        DecoratedBin::snapshot_vfunc(snapshot);
        gtk_snapshot_restore(snapshot->gobj());
    }

private:
    double m_offset = 0;
};

// The button holds the symbol image as its child. A caller that needs to change the symbol later
// passes `image` to receive a pointer to it, which is valid as long as the button keeps that
// child.
Gtk::Button* symbolButton(const char* symbol, const std::string& help, std::function<void()> action, SymbolImage** image = nullptr)
{
    auto* symbolImage = Gtk::make_managed<SymbolImage>(symbol, 13, FontWeight::semibold);
    symbolImage->set_size_request(22, 22);
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_child(*symbolImage);
    button->add_css_class("vn-button");
    button->add_css_class("vn-pin-button");
    setTooltip(*button, help);
    setAccessibleName(*button, help);
    PressableStyle::apply(*button);
    button->signal_clicked().connect(std::move(action));
    if (image)
        *image = symbolImage;
    return button;
}

Gtk::Label* label(const std::string& text, const std::string& face, double size, const char* cssClass)
{
    auto* made = Gtk::make_managed<Gtk::Label>(text);
    applyFont(*made, face, size);
    made->add_css_class(cssClass);
    return made;
}

}

// The three numbers that move: the bar's presence, the hint's and the
// flash's opacity.
struct MediaPinView::Motion {
    // All three start at 0, so the bar, the hint and the flash are invisible until something
    // animates them.
    explicit Motion(Gtk::Widget& owner)
        : bar(owner, 0)
        , hint(owner, 0)
        , flash(owner, 0)
    {
    }
    AnimatedValue bar;
    AnimatedValue hint;
    AnimatedValue flash;
    // The snapshot's flash ended while still rising: it fades once it has
    // reached full white, so slow frames never swallow it.
    bool flashFadeWaiting { false };
};

MediaPinView::MediaPinView(std::shared_ptr<MediaPinModel> model, Gtk::Widget& webView)
    : m_model(std::move(model))
    , m_webView(webView)
{
    add_css_class("vn-media-pin");
    setColorScheme(*this, ColorScheme::dark);
    set_hexpand(true);
    set_vexpand(true);
    m_motion = std::make_unique<Motion>(*this);
    // The handlers below capture this reference, which means the Motion object itself. It sits on
    // the heap in m_motion, so it is still there once the constructor has returned.
    auto& motion = *m_motion;

    // Black, and the page in 16:9 on it (letterboxed when the window is not).
    auto* black = Gtk::make_managed<Gtk::Box>();
    black->add_css_class("vn-pin-black");
    // The last argument makes the frame keep the given ratio instead of asking its child. In a 400
    // × 300 view the page gets 400 × 225, with black bands of 37.5 above and below.
    auto* frame = Gtk::make_managed<Gtk::AspectFrame>(0.5f, 0.5f, 16.0f / 9.0f, false);
    frame->set_hexpand(true);
    frame->set_vexpand(true);
    // GTK allows a widget one parent at a time, so the web view must be out of its former
    // container before this view is built.
    frame->set_child(m_webView);
    black->append(*frame);
    set_child(*black);

    m_spinner = Gtk::make_managed<Gtk::Spinner>();
    m_spinner->add_css_class("vn-pin-spinner");
    m_spinner->set_size_request(16, 16);
    m_spinner->set_halign(Gtk::Align::CENTER);
    m_spinner->set_valign(Gtk::Align::CENTER);
    // Lets the pointer through to the page below. The flash and the hint do the same.
    m_spinner->set_can_target(false);
    add_overlay(*m_spinner);

    auto* flash = Gtk::make_managed<Gtk::Box>();
    flash->add_css_class("vn-pin-flash");
    flash->set_can_target(false);
    flash->set_opacity(0);
    m_flash = flash;
    // Later overlays are drawn on top of earlier ones: the flash covers the page and the spinner
    // but stays below the hint, the bar and the close button.
    add_overlay(*flash);

    // The hint capsule grows from 0.6 as it fades in.
    m_hint = label("", displayFontName(FontWeight::bold), 22, "vn-pin-hint-text");
    auto* capsule = Gtk::make_managed<Gtk::Box>();
    capsule->add_css_class("vn-pin-capsule");
    capsule->add_css_class("vn-pin-hint");
    capsule->append(*m_hint);
    auto* hintBin = Gtk::make_managed<DecoratedBin>();
    hintBin->setChild(capsule);
    hintBin->set_halign(Gtk::Align::CENTER);
    hintBin->set_valign(Gtk::Align::CENTER);
    hintBin->set_can_target(false);
    hintBin->set_visible(false);
    m_hintCapsule = hintBin;
    add_overlay(*hintBin);
    motion.hint.changed().connect([hintBin, &motion] {
        double amount = motion.hint.value();
        hintBin->setContentOpacity(std::clamp(amount, 0.0, 1.0));
        // Goes from 0.6 at 0 through 0.8 at 0.5 to 1 at 1. The amount isn't limited here, so a
        // spring that overshoots to 1.1 gives 1.04, while the opacity above stays within its
        // range.
        hintBin->setContentScale(0.6 + 0.4 * amount);
        // The target counts too, because at the start of a fade-in the amount is still near 0 and
        // the capsule would be hidden again. On the way out the target is 0, so it disappears once
        // the amount has all but reached 0.
        hintBin->set_visible(amount > 0.001 || motion.hint.target() > 0);
    });

    // The control bar.
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 14);
    row->add_css_class("vn-pin-capsule");
    row->add_css_class("vn-pin-bar");
    m_back = symbolButton("gobackward.10", L("Reculer de 10 secondes"), [this] { m_model->seek(-10); });
    row->append(*m_back);
    // m_playSymbol is filled in so that update can switch this button between its two symbols.
    m_play = symbolButton("pause.fill", L("Lecture ou pause"), [this] { m_model->togglePlay(); }, &m_playSymbol);
    row->append(*m_play);
    m_forward = symbolButton("goforward.10", L("Avancer de 10 secondes"), [this] { m_model->seek(10); });
    row->append(*m_forward);
    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::VERTICAL);
    divider->add_css_class("vn-pin-divider");
    divider->set_size_request(1, 16);
    divider->set_valign(Gtk::Align::CENTER);
    row->append(*divider);

    m_speedMenu = Gtk::make_managed<Gtk::MenuButton>();
    m_speedMenu->add_css_class("vn-pin-speed");
    m_speedLabel = label("", uiFontName(FontWeight::semibold), 12, "vn-pin-speed-text");
    m_speedMenu->set_child(*m_speedLabel);
    setTooltip(*m_speedMenu, L("Vitesse de lecture"));
    setAccessibleName(*m_speedMenu, L("Vitesse de lecture"));
    auto* popover = Gtk::make_managed<Gtk::Popover>();
    popover->add_css_class("vn-pin-speed-menu");
    auto* items = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    for (double speed : MediaPinModel::menuSpeeds) {
        std::string text = MediaPinModel::speedText(speed);
        auto* item = Gtk::make_managed<Gtk::Button>();
        item->set_child(*label(text, uiFontName(FontWeight::medium), 12.5, "vn-pin-speed-item"));
        item->set_has_frame(false);
        setAccessibleName(*item, text);
        // speed is captured by value, since the loop variable is gone by the time of a click. The
        // menu closes first, then the model takes the new speed, and the label follows from the
        // model's signal.
        item->signal_clicked().connect([this, popover, speed] {
            popover->popdown();
            m_model->selectSpeed(speed);
        });
        items->append(*item);
        // Appended in the order of menuSpeeds, so an index means the same speed in both.
        m_speedItems.push_back(item);
    }
    popover->set_child(*items);
    m_speedMenu->set_popover(*popover);
    row->append(*m_speedMenu);

    m_snapshot = symbolButton("camera.aperture", L("Copier une image"), [this] { m_model->snapshot(); });
    row->append(*m_snapshot);

    auto* bar = Gtk::make_managed<SlidingBin>();
    bar->setChild(row);
    bar->set_halign(Gtk::Align::CENTER);
    bar->set_valign(Gtk::Align::END);
    bar->set_margin_bottom(12);
    // Opacity 0 and offset 14 are what the handler below computes for an amount of 0. They are set
    // by hand so that the bar starts hidden before any animation has run.
    bar->setContentOpacity(0);
    bar->setOffsetY(14);
    // An invisible bar would still catch clicks meant for the page, so it becomes a target only
    // while hovered, in setHover.
    bar->set_can_target(false);
    m_bar = bar;
    add_overlay(*bar);
    motion.bar.changed().connect([bar, &motion] {
        double amount = motion.bar.value();
        bar->setContentOpacity(std::clamp(amount, 0.0, 1.0));
        // Amount 0 gives 14, 0.5 gives 7 and 1 gives 0. When the spring overshoots, the result
        // turns negative and the bar rises slightly past its place before settling.
        bar->setOffsetY(14 * (1 - amount));
    });

    // The window's close button, where a title bar would hold it.
    m_close = symbolButton("xmark", L("Fermer"), [this] { m_model->close(); });
    m_close->add_css_class("vn-pin-close");
    m_close->set_halign(Gtk::Align::START);
    m_close->set_valign(Gtk::Align::START);
    m_close->set_margin(10);
    // Added last, so it lies above the other overlays. Its visibility does not depend on hovering.
    add_overlay(*m_close);

    motion.flash.changed().connect([flash, &motion] {
        // The white layer peaks at an opacity of 0.85, so even at full flash the picture shows
        // through a little.
        flash->set_opacity(std::clamp(motion.flash.value(), 0.0, 1.0) * 0.85);
        // Starts the postponed fade once the rise is over. The flag is cleared before animateTo,
        // so the changes made by the fade itself can't start it again.
        if (motion.flashFadeWaiting && !motion.flash.isAnimating() && motion.flash.value() >= 1) {
            motion.flashFadeWaiting = false;
            motion.flash.animateTo(0, flashFade);
        }
    });

    auto pointer = Gtk::EventControllerMotion::create();
    pointer->signal_enter().connect([this](double, double) { setHover(true); });
    pointer->signal_leave().connect([this] { setHover(false); });
    add_controller(pointer);

    m_connections += m_model->ready.changed().connect([this] { update(); });
    m_connections += m_model->playing.changed().connect([this] { update(); });
    m_connections += m_model->speed.changed().connect([this] { update(); });
    m_connections += m_model->flash.changed().connect([this, &motion] {
        // A new flash cancels a fade still waiting from the previous one. If the model's flag
        // drops 0.05 into the rise of 0.12, the rise goes on to 1 and the handler above then fades
        // it; if the rise was already over, the fade starts at once.
        if (m_model->flash.get()) {
            motion.flashFadeWaiting = false;
            motion.flash.animateTo(1, TimedCurve { 0.12, CubicBezier::easeOut() });
        } else if (motion.flash.isAnimating() && motion.flash.target() == 1) {
            motion.flashFadeWaiting = true;
        } else {
            motion.flash.animateTo(0, flashFade);
        }
    });
    m_connections += m_model->hint.changed().connect([this, &motion] {
        // The hint is optional. When it goes away, the label keeps its last text, so the capsule
        // fades out with its words still in it.
        if (const auto& text = m_model->hint.get()) {
            m_hint->set_text(L(*text));
            m_hintCapsule->set_visible(true);
            motion.hint.animateTo(1, Spring { 0.3, 0.7 });
        } else {
            motion.hint.animateTo(0, TimedCurve { 0.35, CubicBezier::easeOut() });
        }
    });
    // Brings the page, spinner, play symbol and speed label to the model's present values. The
    // hint and the flash have no part in update; they react only to their own signals.
    update();
}

MediaPinView::~MediaPinView()
{
    // The model is shared and may outlive this view. Its handlers use `this` and the Motion
    // object, so they are disconnected before either is torn down.
    m_connections.clear();
}

const std::string& MediaPinView::playSymbol() const
{
    return m_playSymbol->symbolName();
}

void MediaPinView::setHover(bool hover)
{
    if (m_hover == hover)
        return;
    m_hover = hover;
    // Takes effect at once, while the spring still moves the bar: the buttons can be clicked as
    // soon as the pointer enters, and clicks reach the page again as soon as it leaves.
    m_bar->set_can_target(hover);
    m_motion->bar.animateTo(hover ? 1 : 0, Spring { 0.35, 0.8 });
}

void MediaPinView::update()
{
    bool ready = m_model->ready.get();
    // Made transparent instead of hidden, so the page keeps its place and size in the frame while
    // it loads.
    m_webView.set_opacity(ready ? 1 : 0);
    m_spinner->set_visible(!ready);
    // Stopped as well as hidden, so no animation runs once the page is ready.
    m_spinner->set_spinning(!ready);
    // The symbol shows what a click will do: pause while playing, play while paused.
    m_playSymbol->setSymbolName(m_model->playing.get() ? "pause.fill" : "play.fill");
    m_speedLabel->set_text(MediaPinModel::speedText(m_model->speed.get()));
}

}
