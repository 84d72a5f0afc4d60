/*
 * Shows a tab's page over an ambient stage, with a bar that fades out when the pointer rests.
 * Changes of the tab, the settings and the saved passwords reach the widgets through signals, each
 * handled by an update method that reads the current values again, so these can run in any order.
 * Two timers drive the rest while the player is mapped: one hides the bar after the last pointer
 * movement, the other samples the page's mean color and hands it to the stage. Both animations
 * store only start, target and duration, and compute their value on each frame.
 */
#include "tv/TVPlayer.h"

#include "design/Accessibility.h"
#include "design/SymbolImage.h"
#include "design/ZelthLoadingBar.h"
#include "library/PasswordStore.h"
#include "platform/CountedText.h"
#include "platform/Localize.h"
#include "storage/SettingsStore.h"
#include "web/PagePasswords.h"
#include "web/WebTabController.h"
#include "web/WebViewHost.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtk/gtk.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

// Two parabolas that meet at t = 0.5: 0.25 gives 0.125 and 0.75 gives 0.875. The clamp holds the
// result at 1 once the duration has passed, so a late frame can't overshoot.
double easeInOut(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
}

// Fast at first, then slowing: half the time already covers 0.75 of the way.
double easeOut(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return 1 - (1 - t) * (1 - t);
}

// The monotonic clock is used so that a change of the system time can't make a running animation
// jump.
double nowSeconds()
{
    return static_cast<double>(g_get_monotonic_time()) / G_USEC_PER_SEC;
}

// A value moving from one number to another over a duration, read on each
// frame.
struct Tween {
    double from { 0 };
    double to { 0 };
    double start { 0 };
    double duration { 0 };
    double (*curve)(double) { easeInOut };

    double value() const
    {
        // A tween without duration is at rest on its target; this also avoids dividing by zero for
        // one that has never moved.
        if (duration <= 0)
            return to;
        return from + (to - from) * curve((nowSeconds() - start) / duration);
    }
    bool done() const { return duration <= 0 || nowSeconds() - start >= duration; }
    void moveTo(double target, double seconds, double (*shape)(double))
    {
        // The current value must be taken first, as value() reads the fields overwritten below. A
        // move interrupted midway thus continues from where it is: a fade from 1 to 0 stopped at
        // 0.5 goes on from 0.5.
        from = value();
        to = target;
        start = nowSeconds();
        duration = seconds;
        curve = shape;
    }
};

}

// The black stage and its blurred glow, drawn only while the ambient light
// is on.
class TVPlayer::Stage : public Gtk::Widget {
public:
    Stage()
    {
        set_hexpand(true);
        set_vexpand(true);
        // The stage is only a backdrop and takes no pointer events.
        set_can_target(false);
    }

    void setAmbient(bool ambient)
    {
        m_ambient = ambient;
        queue_draw();
    }

    void setGlow(GlowRGB color, bool animated)
    {
        // Without animation the duration is 0, so the tweens are on the new color at once and the
        // tick callback ends after its first frame.
        const double seconds = animated ? TVPlayer::glowFade : 0;
        m_red.moveTo(color.red, seconds, easeInOut);
        m_green.moveTo(color.green, seconds, easeInOut);
        m_blue.moveTo(color.blue, seconds, easeInOut);
        animate();
    }

private:
    void animate()
    {
        // One callback serves all three channels. If it is already running it picks up the new
        // targets by itself, and a second one would only repeat the redraws.
        if (m_tick)
            return;
        m_tick = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
            // The redraw is requested before checking for the end, so the frame showing the final
            // color is drawn too. Returning false removes the callback, so m_tick is zeroed first
            // to let the next animate() start a new one.
            queue_draw();
            if (m_red.done() && m_green.done() && m_blue.done()) {
                m_tick = 0;
                return false;
            }
            return true;
        });
        queue_draw();
    }

    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef) override
    {
        if (!m_ambient)
            return;
        GtkSnapshot* snapshot = snapshotRef->gobj();
        const float width = static_cast<float>(get_width());
        const float height = static_cast<float>(get_height());
        GdkRGBA black { 0, 0, 0, 1 };
        graphene_rect_t whole = GRAPHENE_RECT_INIT(0, 0, width, height);
        gtk_snapshot_append_color(snapshot, &black, &whole);
        constexpr float inset = 10;
        // Too small for the glow's 10 point border on both sides: the stage stays plain black.
        if (width <= 2 * inset || height <= 2 * inset)
            return;
        GdkRGBA glow { static_cast<float>(m_red.value()), static_cast<float>(m_green.value()), static_cast<float>(m_blue.value()), 0.85f };
        // A rounded rectangle blurred by 70 points: its solid core and a
        // blurred shadow of the same shape around it, which the renderer
        // draws from a cached edge instead of blurring the whole window.
        constexpr float blur = 70;
        // The core is 10 + 35 = 45 points from each edge. In a stage of 1920 by 1080 it measures
        // 1830 by 990, and its shadow, spread by 35, reaches back out to 10 points from the edge
        // before blurring.
        constexpr float core = inset + blur / 2;
        // At 90 points or less in either direction the core would have no area, so only the black
        // is drawn.
        if (width <= 2 * core || height <= 2 * core)
            return;
        GskRoundedRect shape;
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(core, core, width - 2 * core, height - 2 * core);
        gsk_rounded_rect_init_from_rect(&shape, &bounds, 40);
        // An outset shadow paints only outside its shape. The core is therefore filled separately,
        // clipped to the same rounded corners, and the translucent color isn't laid down twice.
        gtk_snapshot_append_outset_shadow(snapshot, &shape, &glow, 0, 0, blur / 2, blur);
        gtk_snapshot_push_rounded_clip(snapshot, &shape);
        gtk_snapshot_append_color(snapshot, &glow, &bounds);
        gtk_snapshot_pop(snapshot);
    }

    bool m_ambient { false };
    Tween m_red { TVPlayer::initialGlow.red, TVPlayer::initialGlow.red };
    Tween m_green { TVPlayer::initialGlow.green, TVPlayer::initialGlow.green };
    Tween m_blue { TVPlayer::initialGlow.blue, TVPlayer::initialGlow.blue };
    guint m_tick { 0 };
};

// Draws the bar faded and moved up by 70 points as it hides.
class TVPlayer::ChromeHolder : public Gtk::Box {
public:
    explicit ChromeHolder(Gtk::Widget& child)
        : m_child(child)
    {
        append(child);
        child.set_hexpand(true);
        set_valign(Gtk::Align::START);
        set_hexpand(true);
    }

    // Showing takes 0.25 seconds and hiding 0.5. Calling it again with the same value would
    // restart the timing, which is why setChromeShown filters out repeats.
    void setShown(bool shown)
    {
        m_progress.moveTo(shown ? 1.0 : 0.0, shown ? 0.25 : 0.5, shown ? easeOut : easeInOut);
        // A bar on its way out stops taking the pointer at once, not when the fade ends, so clicks
        // there reach the page.
        set_can_target(shown);
        if (!m_tick) {
            m_tick = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
                queue_draw();
                if (m_progress.done()) {
                    m_tick = 0;
                    return false;
                }
                return true;
            });
        }
        queue_draw();
    }

    double progress() const { return m_progress.value(); }

private:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef) override
    {
        const double progress = m_progress.value();
        // Below this the bar is invisible, and skipping it spares drawing its children.
        if (progress <= 0.001)
            return;
        GtkSnapshot* snapshot = snapshotRef->gobj();
        // At half progress the bar is 35 points above its place and half opaque. Only the drawing
        // moves; the allocation stays, so the page is not laid out again.
        graphene_point_t offset = GRAPHENE_POINT_INIT(0, static_cast<float>(-70 * (1 - progress)));
        gtk_snapshot_save(snapshot);
        gtk_snapshot_translate(snapshot, &offset);
        gtk_snapshot_push_opacity(snapshot, progress);
        snapshot_child(m_child, snapshotRef);
        gtk_snapshot_pop(snapshot);
        gtk_snapshot_restore(snapshot);
    }

    Gtk::Widget& m_child;
    Tween m_progress { 1.0, 1.0 };
    guint m_tick { 0 };
};

// Overlays stack in the order they are added: the page over the stage, then the loading bar, then
// the player bar on top. The settings are held by reference and must outlive the player, while the
// tab is shared.
TVPlayer::TVPlayer(std::shared_ptr<BrowserTab> tab, std::optional<TVChannel> channel, SettingsStore& settings, std::function<void()> back)
    : m_tab(std::move(tab))
    , m_channel(std::move(channel))
    , m_settings(settings)
    , m_back(std::move(back))
    , m_pageFrame(Gtk::Orientation::VERTICAL)
    , m_bar(Gtk::Orientation::HORIZONTAL, 14)
    , m_badge(Gtk::Orientation::HORIZONTAL, 6)
{
    add_css_class("tv-player");
    set_hexpand(true);
    set_vexpand(true);

    m_stage = Gtk::make_managed<Stage>();
    set_child(*m_stage);

    m_pageFrame.add_css_class("tv-player-page");
    // Clips the page to the frame's shape, since a web view would otherwise draw over its corners.
    m_pageFrame.set_overflow(Gtk::Overflow::HIDDEN);
    m_host = WebViewHost::create(m_tab);
    m_host->set_hexpand(true);
    m_host->set_vexpand(true);
    m_pageFrame.append(*m_host);
    add_overlay(m_pageFrame);

    m_loadingBar = Gtk::make_managed<ZelthLoadingBar>();
    m_loadingBar->set_valign(Gtk::Align::START);
    m_loadingBar->set_hexpand(true);
    m_loadingBar->set_margin_top(2);
    m_loadingBar->set_can_target(false);
    add_overlay(*m_loadingBar);

    // The bar, left to right.
    m_bar.add_css_class("tv-player-bar");
    m_bar.set_size_request(-1, barHeight);
    auto homeContent = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    homeContent->append(*Gtk::make_managed<SymbolImage>("chevron.left", 17, FontWeight::semibold));
    homeContent->append(*Gtk::make_managed<Gtk::Label>(L("Accueil")));
    m_home.set_child(*homeContent);
    m_home.add_css_class("tv-chrome-button");
    m_home.set_valign(Gtk::Align::CENTER);
    setAccessibleName(m_home, L("Accueil"));
    m_home.signal_clicked().connect([this] {
        if (m_back)
            m_back();
    });
    m_bar.append(m_home);

    m_title.add_css_class("tv-player-title");
    m_title.set_ellipsize(Pango::EllipsizeMode::END);
    m_title.set_single_line_mode(true);
    m_title.set_hexpand(true);
    m_title.set_xalign(0);
    m_bar.append(m_title);

    m_badge.add_css_class("tv-player-badge");
    m_badge.append(*Gtk::make_managed<SymbolImage>("shield.lefthalf.filled", 15, FontWeight::medium));
    m_badge.append(m_badgeLabel);
    m_bar.append(m_badge);

    auto passwordsContent = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    passwordsContent->append(*Gtk::make_managed<SymbolImage>("key.fill", 15, FontWeight::semibold));
    passwordsContent->append(*Gtk::make_managed<Gtk::Label>(L("Mots de passe")));
    m_passwords.set_child(*passwordsContent);
    m_passwords.set_has_frame(false);
    m_passwords.add_css_class("tv-player-passwords");
    m_passwords.set_valign(Gtk::Align::CENTER);
    m_badge.set_valign(Gtk::Align::CENTER);
    m_title.set_valign(Gtk::Align::CENTER);
    setAccessibleName(m_passwords, L("Mots de passe"));
    auto group = Gio::SimpleActionGroup::create();
    group->add_action_with_parameter("fill", Glib::VARIANT_TYPE_INT32, [this](const Glib::VariantBase& value) {
        auto index = Glib::VariantBase::cast_dynamic<Glib::Variant<int>>(value).get();
        // The index comes from a menu entry and is checked against the list as it is now, which
        // may have been replaced since the menu was made.
        if (index < 0 || static_cast<size_t>(index) >= m_listed.size())
            return;
        // The fill checks the page's site again and asks the owner.
        if (auto* controller = dynamic_cast<WebTabController*>(m_tab->controller.get()))
            fillCredential(*controller, m_listed[static_cast<size_t>(index)]);
    });
    m_passwords.insert_action_group("tvpasswords", group);
    // The list is refreshed just before the menu opens, so it matches the page shown at that
    // moment.
    m_passwords.set_create_popup_func([this] { updatePasswords(); });
    m_bar.append(m_passwords);

    auto ambientContent = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    m_ambientSymbol = Gtk::make_managed<SymbolImage>("light.beacon.max.fill", 15, FontWeight::semibold);
    ambientContent->append(*m_ambientSymbol);
    ambientContent->append(m_ambientLabel);
    m_ambient.set_child(*ambientContent);
    m_ambient.add_css_class("tv-chrome-button");
    m_ambient.set_valign(Gtk::Align::CENTER);
    // The click only changes the setting; updateAmbient follows from its change signal, so a
    // change made elsewhere has the same effect.
    m_ambient.signal_clicked().connect([this] { m_settings.tvAmbient.set(!m_settings.tvAmbient.get()); });
    m_bar.append(m_ambient);

    m_reload.set_child(*Gtk::make_managed<SymbolImage>("arrow.clockwise", 17, FontWeight::semibold));
    m_reload.add_css_class("tv-chrome-button");
    m_reload.set_valign(Gtk::Align::CENTER);
    setTooltip(m_reload, L("Recharger"));
    setAccessibleName(m_reload, L("Recharger"));
    m_reload.signal_clicked().connect([this] {
        if (m_tab->controller)
            m_tab->controller->reload();
    });
    m_bar.append(m_reload);

    m_chromeHolder = Gtk::make_managed<ChromeHolder>(m_bar);
    add_overlay(*m_chromeHolder);

    // The page eats pointer motion: the player watches it on its way down.
    auto motion = Gtk::EventControllerMotion::create();
    motion->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    motion->signal_motion().connect([this](double, double) { wakeChrome(); });
    motion->signal_enter().connect([this](double, double) { wakeChrome(); });
    motion->signal_leave().connect([this] { wakeChrome(); });
    add_controller(motion);

    m_connections += m_tab->title.changed().connect(sigc::mem_fun(*this, &TVPlayer::updateTitle));
    m_connections += m_tab->url.changed().connect([this] {
        updateTitle();
        updatePasswords();
    });
    m_connections += m_tab->trackersBlocked.changed().connect(sigc::mem_fun(*this, &TVPlayer::updateBadge));
    m_connections += m_tab->adsBlocked.changed().connect(sigc::mem_fun(*this, &TVPlayer::updateBadge));
    m_connections += m_tab->isLoading.changed().connect(sigc::mem_fun(*this, &TVPlayer::updateLoading));
    m_connections += m_tab->progress.changed().connect(sigc::mem_fun(*this, &TVPlayer::updateLoading));
    m_connections += m_settings.tvAmbient.changed().connect(sigc::mem_fun(*this, &TVPlayer::updateAmbient));
    m_connections += PasswordStore::shared().credentials.changed().connect(sigc::mem_fun(*this, &TVPlayer::updatePasswords));

    // The signals above report later changes only, so each part is filled once by hand.
    updateTitle();
    updateBadge();
    updatePasswords();
    updateAmbient();
    updateLoading();

    // Sampling runs only while the player is mapped, so a hidden one takes no snapshots. Any
    // earlier timer is cancelled first to keep a single one running, and the first sample comes
    // one interval after mapping.
    signal_map().connect([this] {
        wakeChrome();
        m_glowTimer.cancel();
        m_glowTimer = MainQueue::repeating(glowInterval, [this] { sampleGlow(); });
    });
    signal_unmap().connect([this] {
        m_glowTimer.cancel();
        m_hideTimer.cancel();
    });
}

TVPlayer::~TVPlayer()
{
    // Both timers capture this and must not fire after it is gone. A snapshot still under way
    // can't be cancelled here; its callback checks m_alive instead.
    m_glowTimer.cancel();
    m_hideTimer.cancel();
    m_connections.clear();
}

// Returns nothing for a missing address, one without a host, or when no lookup is installed. The
// lookup goes by host alone, so entries that don't fit the page's port are removed afterwards.
std::vector<SavedCredential> TVPlayer::credentialsFor(const std::optional<Url>& url)
{
    if (!url)
        return {};
    auto host = siteHost(*url);
    if (!host || host->empty())
        return {};
    auto& access = PasswordAccess::current();
    if (!access.credentialsForHost)
        return {};
    auto found = access.credentialsForHost(host);
    std::erase_if(found, [&](const SavedCredential& credential) { return !PasswordStore::isForPort(credential, url->port()); });
    return found;
}

std::string TVPlayer::badgeText() const
{
    // The label keeps its text while the badge is hidden, so visibility decides whether there is
    // anything to report.
    return m_badge.get_visible() ? std::string(m_badgeLabel.get_text()) : std::string();
}

std::vector<std::string> TVPlayer::passwordEntries() const
{
    std::vector<std::string> entries;
    for (const auto& credential : m_listed)
        entries.push_back(L("Se connecter : ") + credential.username);
    return entries;
}

// Each pointer movement restarts the delay, so the bar hides hideDelay after the last one.
// setChromeShown ignores repeats, which keeps a steady stream of movements from restarting the
// fade.
void TVPlayer::wakeChrome()
{
    setChromeShown(true);
    m_hideTimer.cancel();
    m_hideTimer = MainQueue::postAfter(hideDelay, [this] { setChromeShown(false); });
}

void TVPlayer::setChromeShown(bool shown)
{
    if (m_chromeShown == shown)
        return;
    m_chromeShown = shown;
    m_chromeHolder->setShown(shown);
}

void TVPlayer::updateTitle()
{
    // A channel keeps its own name whatever the page calls itself; the page's title is used only
    // without a channel.
    m_title.set_text(m_channel ? m_channel->name : m_tab->displayTitle());
}

void TVPlayer::updateBadge()
{
    // Each count is held at 0 or more before adding, so a negative one can't eat into the other:
    // -1 and 3 give 3, not 2. A sum of 0 hides the badge.
    const int64_t blocked = std::max<int64_t>(m_tab->trackersBlocked.get(), 0) + std::max<int64_t>(m_tab->adsBlocked.get(), 0);
    m_badge.set_visible(blocked >= 1);
    m_badgeLabel.set_text(countedL(blocked, "%d bloqué", "%d bloqués"));
}

// The list and the menu are replaced together, since each entry carries only its position in
// m_listed. The target must be an int32 to match the parameter type the fill action declares.
void TVPlayer::updatePasswords()
{
    m_listed = credentialsFor(m_tab->url.get());
    auto menu = Gio::Menu::create();
    for (size_t index = 0; index < m_listed.size(); ++index) {
        auto item = Gio::MenuItem::create(L("Se connecter : ") + m_listed[index].username, "");
        item->set_action_and_target("tvpasswords.fill", Glib::Variant<int>::create(static_cast<int>(index)));
        menu->append_item(item);
    }
    m_passwords.set_menu_model(menu);
    m_passwords.set_visible(!m_listed.empty());
}

void TVPlayer::updateAmbient()
{
    const bool ambient = m_settings.tvAmbient.get();
    m_stage->setAmbient(ambient);
    // The margin uncovers the stage around the page so the glow can be seen; without ambient light
    // the page fills the player.
    m_pageFrame.set_margin(ambient ? stageInset : 0);
    if (ambient)
        m_pageFrame.add_css_class("tv-player-page-ambient");
    else
        m_pageFrame.remove_css_class("tv-player-page-ambient");
    // Label, symbol and accessible name tell the mode in force, not the one a click leads to.
    const std::string label = ambient ? L("Lumière d'ambiance") : L("Plein écran");
    m_ambientLabel.set_text(label);
    m_ambientSymbol->setSymbolName(ambient ? "light.beacon.max.fill" : "rectangle.inset.filled");
    setAccessibleName(m_ambient, label);
}

void TVPlayer::updateLoading()
{
    m_loadingBar->setProgress(m_tab->progress.get());
    m_loadingBar->setLoadVisible(m_tab->isLoading.get());
}

void TVPlayer::sampleGlow()
{
    // One snapshot at a time: if a page takes longer than the interval to deliver, the ticks in
    // between are skipped instead of piling up.
    if (m_sampling || !m_settings.tvAmbient.get())
        return;
    auto* controller = dynamic_cast<WebTabController*>(m_tab->controller.get());
    if (!controller)
        return;
    m_sampling = true;
    std::weak_ptr<bool> alive = m_alive;
    takePageSnapshot(controller->webView().webView(), [this, alive](GdkTexture* texture) {
        // The snapshot arrives later, possibly after the player is destroyed. The weak pointer is
        // captured separately so this can be tested before any member is touched.
        if (alive.expired())
            return;
        // Reset before the other checks, so that switching the light off during a snapshot doesn't
        // stop sampling for good.
        m_sampling = false;
        if (!m_settings.tvAmbient.get())
            return;
        auto* native = get_native();
        // The renderer is passed when the player sits in a window, null otherwise. If no mean
        // color results, the glow stays as it was.
        if (auto mean = meanColor(texture, native ? gtk_native_get_renderer(native->gobj()) : nullptr)) {
            m_glowTarget = ambientGlowColor(*mean);
            m_stage->setGlow(m_glowTarget, true);
        }
    });
}

}
