/*
 * Shows a small capsule over the page when a tab's count of blocked trackers and ads rises, then
 * fades it out after a delay. A change of either count reaches countsChanged, which decides
 * whether to show the capsule and schedules its hiding, then refreshes the text. Two values govern
 * its presence: m_visible is the state aimed at, and m_shown the animated value that follows it
 * and drives the opacity. Delayed callbacks hold only a weak reference to m_self, so they do
 * nothing once the capsule is destroyed.
 */
#include "shell/ShieldPop.h"

#include "design/ChildRelease.h"
#include "browser/BrowserTab.h"
#include "design/Accessibility.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/SymbolImage.h"
#include "platform/CountedText.h"
#include "platform/Localize.h"

#include <gtkmm/binlayout.h>
#include <gtkmm/gestureclick.h>

namespace vantrel {

namespace {

// The green disc with the white shield.
class ShieldBadge : public Gtk::Widget {
public:
    // The symbol is attached with set_parent rather than through a container, so this class must
    // itself detach it before it is destroyed.
    ShieldBadge()
    {
        set_layout_manager(Gtk::BinLayout::create());
        releaseChildrenOnDestroy(*this);
        set_size_request(24, 24);
        set_valign(Gtk::Align::CENTER);
        symbol = Gtk::make_managed<SymbolImage>("shield.lefthalf.filled", 11, FontWeight::bold);
        symbol->add_css_class("vn-shield-symbol");
        symbol->set_halign(Gtk::Align::CENTER);
        symbol->set_valign(Gtk::Align::CENTER);
        symbol->set_parent(*this);
    }
    ~ShieldBadge() override { unparentChildren(*this); }

    SymbolImage* symbol { nullptr };

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        // The disc is painted first so the shield lies on top. A radius of 12 on a 24 by 24 square
        // gives a full circle.
        LinearGradient green { { { Color::fromHex("#34D399"), 0 }, { Color::fromHex("#059669"), 1 } }, UnitPoint::top(), UnitPoint::bottom() };
        drawing::fillRoundedGradient(snapshot->gobj(), drawing::rect(0, 0, 24, 24), 12, green);
        // This override replaces the default drawing of children, so without this call the shield
        // would not appear.
        snapshot_child(*symbol, snapshot);
    }
};

std::string adsText(int64_t ads)
{
    return countedL(ads, "%d pub masquée", "%d pubs masquées");
}

}

// Shares a pointer to itself through m_self for the delayed callbacks, builds the badge and the
// two text lines, then follows the tab's counts. Without a tab there is nothing to follow and the
// total stays 0.
ShieldPop::ShieldPop(std::shared_ptr<BrowserTab> tab, Scheduler scheduler)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8)
    , m_tab(std::move(tab))
    , m_scheduler(std::move(scheduler))
    , m_self(std::make_shared<ShieldPop*>(this))
{
    add_css_class("vn-shield-pop");
    set_halign(Gtk::Align::START);
    set_valign(Gtk::Align::START);
    auto* badge = Gtk::make_managed<ShieldBadge>();
    m_badge = badge;
    m_symbol = badge->symbol;
    append(*badge);
    auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    lines->set_valign(Gtk::Align::CENTER);
    applyFont(m_first, uiFontName(FontWeight::semibold), 12.5);
    m_first.set_halign(Gtk::Align::START);
    applyFont(m_second, uiFontName(FontWeight::regular), 10.5);
    m_second.set_halign(Gtk::Align::START);
    m_second.add_css_class("vn-secondary");
    lines->append(m_first);
    lines->append(m_second);
    append(*lines);

    auto click = Gtk::GestureClick::create();
    click->signal_released().connect([this](int, double, double) { dismiss(); });
    add_controller(click);

    // Each step of the animation passes through updatePresence, which turns the value into opacity
    // and visibility.
    m_shown.changed().connect(sigc::mem_fun(*this, &ShieldPop::updatePresence));
    if (m_tab) {
        // What the tab has already blocked is the starting point, not news: with 3 trackers and 1
        // ad the total starts at 4, and the capsule is brought up when it reaches 5.
        m_lastTotal = total();
        m_lastTrackers = m_tab->trackersBlocked.get();
        m_connections += m_tab->trackersBlocked.changed().connect(sigc::mem_fun(*this, &ShieldPop::countsChanged));
        m_connections += m_tab->adsBlocked.changed().connect(sigc::mem_fun(*this, &ShieldPop::countsChanged));
    }
    update();
}

ShieldPop::~ShieldPop()
{
    *m_self = nullptr;
    // There is no pending hide until the capsule has been shown once. The badge's own timer is not
    // cancelled here and relies on m_self having been set to null.
    if (m_hide)
        m_hide->cancel();
}

// Trackers take the first line and ads follow: 3 and 2 give "3 traqueurs bloqués" and "+ 2 pubs
// masquées". With no tracker, the ads move up to the first line without the plus sign and there is
// no second line.
ShieldPop::Sentence ShieldPop::sentence(int64_t trackers, int64_t ads)
{
    Sentence result;
    if (trackers >= 1) {
        result.first = countedL(trackers, "%d traqueur bloqué", "%d traqueurs bloqués");
        if (ads >= 1)
            result.second = "+ " + adsText(ads);
    } else {
        result.first = adsText(ads);
    }
    return result;
}

std::optional<Glib::ustring> ShieldPop::secondLine() const
{
    // Visibility is what tells whether there is a second line, as update leaves the old text in
    // the label when hiding it.
    if (!m_second.get_visible())
        return std::nullopt;
    return m_second.get_text();
}

int64_t ShieldPop::total() const
{
    return m_tab ? m_tab->trackersBlocked.get() + m_tab->adsBlocked.get() : 0;
}

// Connected only when there is a tab, so m_tab is used unchecked.
void ShieldPop::countsChanged()
{
    int64_t now = total();
    int64_t before = m_lastTotal;
    // Stored on a fall too, so after a drop from 5 to 0 a new count of 2 is a rise and shows the
    // capsule again.
    m_lastTotal = now;
    if (m_tab->trackersBlocked.get() != m_lastTrackers) {
        m_lastTrackers = m_tab->trackersBlocked.get();
        // The badge bounces with each new tracker count.
        m_symbol->setDrawingTransform(1.15, 1);
        // Returns the badge to its normal size after 160 milliseconds, unless the capsule has been
        // destroyed meanwhile.
        Glib::signal_timeout().connect_once([self = std::weak_ptr<ShieldPop*>(m_self)] {
            if (auto pop = self.lock(); pop && *pop)
                (*pop)->m_symbol->setDrawingTransform(1, 0);
        }, 160);
    }
    if (now > before) {
        setVisible(true, showSpring);
        // The earlier hide is dropped so that the delay runs from the newest rise; otherwise it
        // would hide the capsule too soon.
        if (m_hide)
            m_hide->cancel();
        std::weak_ptr<ShieldPop*> self = m_self;
        m_hide = m_scheduler(hideDelay, [self] {
            if (auto pop = self.lock(); pop && *pop)
                (*pop)->setVisible(false, TimedCurve { 0.4, CubicBezier::easeInOut() });
        });
    }
    // Done outside the branch, because a fall must also correct the text, and a fall to 0 removes
    // the capsule at once.
    update();
}

void ShieldPop::dismiss()
{
    // A second click during the fade must not start it over.
    if (!m_visible)
        return;
    // The pending hide runs out on its own and finds the capsule hidden.
    setVisible(false, TimedCurve { 0.35, CubicBezier::easeInOut() });
}

void ShieldPop::setVisible(bool visible, const AnimationCurve& curve)
{
    m_visible = visible;
    // Called before the animation starts, so a capsule being hidden stops taking clicks from the
    // beginning of its fade, not at the end.
    updatePresence();
    m_shown.animateTo(visible ? 1 : 0, curve);
}

void ShieldPop::update()
{
    int64_t trackers = m_tab ? m_tab->trackersBlocked.get() : 0;
    int64_t ads = m_tab ? m_tab->adsBlocked.get() : 0;
    auto text = sentence(trackers, ads);
    m_first.set_text(text.first);
    m_second.set_visible(text.second.has_value());
    if (text.second)
        m_second.set_text(*text.second);
    // Read out as one phrase, such as "3 traqueurs bloqués + 2 pubs masquées".
    setAccessibleName(*this, text.first + (text.second ? " " + *text.second : std::string()));
    updatePresence();
}

void ShieldPop::updatePresence()
{
    // A hidden notice never covers the page; one without counts is gone at
    // once, one that fades stays drawn until it has faded.
    set_can_target(m_visible);
    // While fading, m_visible is false and a value of 0.4 keeps the capsule drawn; at 0.0005 it is
    // gone. The small threshold stands in for an exact 0. A total of 0 hides it whatever the
    // animation is doing.
    set_visible(total() >= 1 && (m_visible || m_shown.value() > 0.001));
    set_opacity(m_shown.value());
}

}
