#include "tv/TVHome.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/Stylesheets.h"
#include "design/SymbolImage.h"
#include "pages/NewTabGreeting.h"
#include "platform/LocaleText.h"
#include "platform/Localize.h"
#include "platform/RendererChoice.h"
#include "profiles/ProfileAvatar.h"
#include "storage/SettingsStore.h"
#include "tv/TVFont.h"
#include "tv/TVHomeGlowLight.h"
#include "web/GObjectPtr.h"
#include "tv/TVLogo.h"
#include "tv/TVRow.h"
#include "tv/TVStore.h"
#include "tv/TVTileButton.h"

#include <glibmm/main.h>
#include <gtkmm/binlayout.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/viewport.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vantrel {

// A line of the home that enters with a fade, optionally growing from a
// smaller scale about its centre or sliding up from a little lower, and
// optionally casting a soft shadow of what it draws.
class TVHomeFade : public Gtk::Widget {
public:
    TVHomeFade(Gtk::Widget& child, double fromScale, double fromOffset)
        : m_fromScale(fromScale)
        , m_fromOffset(fromOffset)
        , m_progress(*this, 1)
    {
        // A wrapper: the line it brings in is heard, never the wrapper.
        setAccessibleName(*this, "");
        set_layout_manager(Gtk::BinLayout::create());
        set_overflow(Gtk::Overflow::VISIBLE);
        child.set_parent(*this);
        m_progress.changed().connect(sigc::mem_fun(*this, &TVHomeFade::queue_draw));
        m_destroyConnection = signal_destroy().connect(sigc::mem_fun(*this, &TVHomeFade::release));
    }

    ~TVHomeFade() override
    {
        m_destroyConnection.disconnect();
        if (gobj())
            release();
    }

    // Enters again from the start.
    void enter(const AnimationCurve& curve)
    {
        m_progress.setValue(0);
        m_progress.animateTo(1, curve);
    }

    double progress() const { return m_progress.value(); }
    bool isAnimating() const { return m_progress.isAnimating(); }
    void setShadow(std::optional<GskShadow> shadow) { m_shadow = shadow; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef) override
    {
        auto* child = get_first_child();
        double progress = std::clamp(m_progress.value(), 0.0, 1.0);
        if (!child || progress <= 0)
            return;
        GtkSnapshot* snapshot = snapshotRef->gobj();
        gtk_snapshot_save(snapshot);
        if (progress < 1)
            gtk_snapshot_push_opacity(snapshot, progress);
        double scale = m_fromScale + (1 - m_fromScale) * progress;
        graphene_point_t centre = GRAPHENE_POINT_INIT(static_cast<float>(get_width() / 2.0), static_cast<float>(get_height() / 2.0));
        gtk_snapshot_translate(snapshot, &centre);
        gtk_snapshot_scale(snapshot, static_cast<float>(scale), static_cast<float>(scale));
        graphene_point_t back = GRAPHENE_POINT_INIT(-centre.x, static_cast<float>(-centre.y + m_fromOffset * (1 - progress)));
        gtk_snapshot_translate(snapshot, &back);
        if (m_shadow)
            gtk_snapshot_push_shadow(snapshot, &*m_shadow, 1);
        snapshot_child(*child, snapshotRef);
        if (m_shadow)
            gtk_snapshot_pop(snapshot);
        if (progress < 1)
            gtk_snapshot_pop(snapshot);
        gtk_snapshot_restore(snapshot);
    }

private:
    void release()
    {
        if (auto* child = get_first_child())
            child->unparent();
    }

    double m_fromScale;
    double m_fromOffset;
    AnimatedValue m_progress;
    std::optional<GskShadow> m_shadow;
    sigc::connection m_destroyConnection;
};

// The coloured light of the home (see TVHomeGlowLight), moving to a new
// colour over 0.9 s. Its pixels are made again only when the colour or the
// size changes. They stay a texture under every renderer (not a kept
// picture): a cairo node as large as the screen would be filled at full
// size on each change, where the small texture is only scaled when drawn.
class TVHomeGlow : public Gtk::Widget {
public:
    TVHomeGlow()
        : m_progress(*this, 1)
    {
        // A light under the home: nothing a screen reader tells.
        property_accessible_role() = Gtk::Accessible::Role::NONE;
        set_can_target(false);
        set_hexpand(true);
        set_vexpand(true);
        m_progress.changed().connect([this] {
            if (steppedProgress() != m_drawnProgress)
                queue_draw();
        });
    }

    void setColor(const Color& color)
    {
        if (color == m_to)
            return;
        m_from = current();
        m_to = color;
        m_progress.setValue(0);
        m_progress.animateTo(1, TVHome::glowCurve);
        queue_draw();
    }

    Color target() const { return m_to; }
    bool isAnimating() const { return m_progress.isAnimating(); }
    // Emitted when the glow (as large as the home) is given a new size.
    sigc::signal<void()>& resized() { return m_resized; }

    // The colour drawn now, opacity included.
    Color current() const
    {
        double t = steppedProgress();
        auto mix = [t](double a, double b) { return a + (b - a) * t; };
        return { mix(m_from.r, m_to.r), mix(m_from.g, m_to.g), mix(m_from.b, m_to.b), mix(m_from.a, m_to.a) };
    }

protected:
    void size_allocate_vfunc(int width, int height, int baseline) override
    {
        Gtk::Widget::size_allocate_vfunc(width, height, baseline);
        m_resized.emit();
    }

    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef) override
    {
        int width = get_width();
        int height = get_height();
        if (width <= 0 || height <= 0)
            return;
        m_drawnProgress = steppedProgress();
        Color color = current();
        if (!m_texture || width != m_textureWidth || height != m_textureHeight || !(color == m_textureColor)) {
            GlowLight light = TVHomeGlowLight::compute(width, height, color);
            if (light.pixels.empty())
                return;
            size_t stride = static_cast<size_t>(light.width) * sizeof(uint32_t);
            GBytes* bytes = g_bytes_new(light.pixels.data(), stride * static_cast<size_t>(light.height));
            m_texture = GObjectPtr<GdkTexture>::adopt(gdk_memory_texture_new(light.width, light.height, GDK_MEMORY_DEFAULT, bytes, stride));
            g_bytes_unref(bytes);
            m_textureWidth = width;
            m_textureHeight = height;
            m_textureColor = color;
        }
        auto bounds = drawing::rect(0, 0, width, height);
        gtk_snapshot_append_texture(snapshotRef->gobj(), m_texture.get(), &bounds);
    }

private:
    // Without a graphics card every frame that changes the light redraws the
    // whole screen in software, several times slower than the frames of the
    // tiles: there the colour moves in a few steps, and the frames between
    // them redraw only what else moves.
    double steppedProgress() const
    {
        static const int steps = RendererChoice::usesSoftwareGL() ? TVHome::softwareGlowSteps : 0;
        double t = std::clamp(m_progress.value(), 0.0, 1.0);
        return steps > 0 ? std::round(t * steps) / steps : t;
    }

    Color m_from { Color::fromHex(TVHome::restingGlowColor).withOpacity(TVHome::restingGlowOpacity) };
    Color m_to { m_from };
    AnimatedValue m_progress;
    sigc::signal<void()> m_resized;
    GObjectPtr<GdkTexture> m_texture;
    int m_textureWidth { 0 };
    int m_textureHeight { 0 };
    Color m_textureColor;
    double m_drawnProgress { -1 };
};

namespace {

// The width and height the home has before it is laid out.
constexpr double firstHomeWidth = 1460;
constexpr double firstHomeHeight = 900;

// The hero's title as a fraction of the home's height, and its cap.
constexpr double heroTitleFraction = 0.08;
constexpr double heroTitleCap = 78;
constexpr double heroHeightFraction = 0.3;
constexpr int heroPadding = 100;
constexpr int heroTopPadding = 40;
constexpr int heroBottomPadding = 10;
constexpr double logoFraction = 0.26;
constexpr double logoCap = 260;
constexpr double logoTopFraction = 0.13;
constexpr int logoTrailingPadding = 120;
// The big logo's box reaches no further left than this part of the home's
// width, and the hero's lines end this far before it: a channel's name set
// as a word mark shrinks or is cut inside that box instead of running into
// the title.
constexpr double logoWidthFraction = 0.4;
constexpr int logoGap = 48;

struct Hint {
    const char* text;
    const char* symbol;
};

constexpr Hint hints[] = {
    { "Naviguer", "arrow.up.and.down.and.arrow.left.and.right" },
    { "Ouvrir · A", "return" },
    { "Retour · B", "escape" },
    { "Parler · Y", "mic.fill" },
};

Gtk::Label* makeLabel(const std::string& text, const std::string& face, double size, const char* cssClass)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    applyFont(*label, face, size);
    if (cssClass)
        label->add_css_class(cssClass);
    return label;
}

}

TVHome::Environment TVHome::Environment::current()
{
    return { .clock = now, .timeZone = {}, .profile = ZelthProfile::current() };
}

TVHome::TVHome(TVModel& model, BrowserStore& browser, TVStore& tv, SettingsStore& settings, std::function<void(const TVItem&)> activate,
    Environment environment, Decor decor)
    : m_model(model)
    , m_browser(browser)
    , m_tv(tv)
    , m_settings(settings)
    , m_tileContext { tv, settings, tv.mediaFolderPath() }
    , m_activate(std::move(activate))
    , m_environment(std::move(environment))
    , m_logoPlace(Gtk::Orientation::VERTICAL)
    , m_column(Gtk::Orientation::VERTICAL)
    , m_bar(Gtk::Orientation::HORIZONTAL, 10)
    , m_hero(Gtk::Orientation::VERTICAL)
    , m_heroLines(Gtk::Orientation::VERTICAL, 10)
    , m_titleSize(heroTitleSize(firstHomeHeight))
    , m_hints(Gtk::Orientation::HORIZONTAL, 28)
    , m_tileWidth(tileWidth(firstHomeWidth))
    , m_scroll(m_scroller, 0)
{
    // A container: screen readers hear its rows and tiles, not its class.
    property_accessible_role() = Gtk::Accessible::Role::GROUP;
    installAreaStylesheet("tv-home.css");
    add_css_class("tv-home");
    set_hexpand(true);
    set_vexpand(true);
    // Takes the focus when the model focuses a row without tiles.
    set_focusable(true);

    // 1. The backdrop, 2. the shade, 3. the glow: none of them takes clicks.
    m_backdrop = decor.backdrop ? decor.backdrop() : nullptr;
    if (!m_backdrop) {
        m_backdrop = Gtk::make_managed<Gtk::Box>();
        m_backdrop->add_css_class("tv-home-backdrop");
    }
    m_backdrop->set_can_target(false);
    set_child(*m_backdrop);
    m_shade = Gtk::make_managed<Gtk::Box>();
    m_shade->add_css_class("tv-home-shade");
    m_shade->set_can_target(false);
    add_overlay(*m_shade);
    m_glow = Gtk::make_managed<TVHomeGlow>();
    // The glow covers the home: its size is the home's (an overlay lays
    // its children out without calling its own allocation hook).
    m_glow->resized().connect(sigc::mem_fun(*this, &TVHome::sizeChanged));
    add_overlay(*m_glow);

    // 4. The focused channel's big logo, at the trailing edge, in the box
    // the home gives it.
    m_logoPlace.set_can_target(false);
    add_overlay(m_logoPlace);
    signal_get_child_position().connect(sigc::mem_fun(*this, &TVHome::placeLogo), false);

    // 5. The bar, the hero and the shelves.
    buildBar(decor.mark ? decor.mark() : nullptr);
    buildHero();
    m_scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::EXTERNAL);
    m_scroller.set_has_frame(false);
    m_scroller.set_vexpand(true);
    m_scroller.add_css_class("tv-shelves");
    m_scroll.changed().connect([this] { m_scroller.get_vadjustment()->set_value(m_scroll.value()); });
    // Room after the last row, as high as the visible area, so that every
    // row can be scrolled to where the rule puts it: without it the last
    // rows stop at the list's end and leave a strip of the row above them
    // under the hero.
    // The page's height is known during the layout, which a new margin
    // must not change: the margin follows just after it.
    m_scroller.get_vadjustment()->signal_changed().connect([this] {
        if (m_roomIdle)
            return;
        m_roomIdle = Glib::signal_idle().connect([this] {
            m_roomIdle = {};
            int room = static_cast<int>(std::lround(m_scroller.get_vadjustment()->get_page_size()));
            if (m_shelves && room > 0 && m_shelves->get_margin_bottom() != room)
                m_shelves->set_margin_bottom(room);
            return false;
        }, Glib::PRIORITY_HIGH_IDLE);
    });
    m_column.append(m_scroller);
    // 6. The hints bar, under the shelves: it keeps its own height, so the
    // list ends above it instead of running under its texts.
    buildHints();
    add_overlay(m_column);

    auto motion = Gtk::EventControllerMotion::create();
    motion->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    motion->signal_motion().connect([this, controller = motion.get()](double x, double y) {
        // The toolkit reports the resting pointer again (with no time of
        // its own) when what lies under it moves; only a real move counts.
        auto event = controller->get_current_event();
        bool real = event && event->get_time() != GDK_CURRENT_TIME;
        pointerMoved(x, y, real);
    });
    add_controller(motion);

    m_connections += m_model.section.changed().connect(sigc::mem_fun(*this, &TVHome::sectionChanged));
    m_connections += m_model.row.changed().connect(sigc::mem_fun(*this, &TVHome::rowChanged));
    m_connections += m_model.col.changed().connect(sigc::mem_fun(*this, &TVHome::applyFocus));
    auto refresh = [this] {
        rebuild();
        applyFocus();
    };
    m_connections += m_tv.channels.changed().connect(refresh);
    m_connections += m_tv.recents.changed().connect(refresh);
    m_connections += m_browser.favorites.changed().connect(refresh);
    m_connections += m_settings.userName.changed().connect(sigc::mem_fun(*this, &TVHome::updateHero));
    rebuild();
    updateClock();
    applyFocus();
}

TVHome::~TVHome()
{
    m_connections.clear();
    m_clockTimer.disconnect();
    m_sizeIdle.disconnect();
    m_scrollIdle.disconnect();
    m_roomIdle.disconnect();
}

// ---- rules

std::string TVHome::greeting(Date date, const std::string& timeZone, const ZelthProfile& profile, const std::string& userName)
{
    bool defaultProfile = profile.id == ZelthProfile::defaultID;
    return NewTabGreeting::text(hourOfDay(date, timeZone), NewTabGreeting::name(defaultProfile, userName, profile.name));
}

double TVHome::tileWidth(double width)
{
    return std::min((width - 260) / 5, 320.0);
}

double TVHome::tileWidth(double width, bool big)
{
    return tileWidth(width) * (big ? bigTileScale : tileScale);
}

double TVHome::rowOpacity(int row, int focusedRow)
{
    bool near = focusedRow == TVModel::sectionBarRow || std::abs(focusedRow - row) < 2;
    return near ? 1 : distantRowOpacity;
}

std::optional<TVItem> TVHome::focusedItem(const std::vector<TVShelf>& shelves, int row, int col)
{
    if (row < 0 || row >= static_cast<int>(shelves.size()))
        return std::nullopt;
    const auto& items = shelves[static_cast<size_t>(row)].items;
    if (col < 0 || col >= static_cast<int>(items.size()))
        return std::nullopt;
    return items[static_cast<size_t>(col)];
}

std::string TVHome::actionText(const TVItem& item)
{
    return item.kind() == TVItem::Kind::idea ? L("Demander à Ivra") : L("Regarder");
}

double TVHome::heroTitleSize(double height)
{
    return std::min(heroTitleFraction * height, heroTitleCap);
}

double TVHome::logoSize(double height)
{
    return std::min(logoFraction * height, logoCap);
}

double TVHome::scrollTarget(double top, double height, double page, double content, std::optional<std::pair<double, double>> above)
{
    double limit = std::max(0.0, content - page);
    double target = std::clamp(top + rowAnchor * height - rowAnchor * page, 0.0, limit);
    // On a low screen the anchor alone could leave the row's title above
    // the visible area or its tiles under it: the row shows whole when it
    // fits, and from its title down when it does not.
    target = std::clamp(std::min(std::max(target, top + height - page), top), 0.0, limit);
    // The row above shows from its title down or not at all: its tiles
    // under a cut title (or a strip of them under the hero) read as part of
    // the focused row. It comes whole into view when the focused row still
    // fits under it, else it goes out of sight whole.
    if (above && above->second > above->first) {
        auto [aboveTop, aboveBottom] = *above;
        if (target > aboveTop && target < aboveBottom) {
            target = top + height - aboveTop <= page ? aboveTop : top;
            target = std::clamp(target, 0.0, limit);
        }
    }
    return target;
}

double TVHome::secondsToNextMinute(Date date)
{
    double seconds = secondsSince1970(date);
    double intoMinute = seconds - 60 * std::floor(seconds / 60);
    return 60 - intoMinute;
}

// ---- building

void TVHome::buildBar(Gtk::Widget* mark)
{
    m_bar.add_css_class("tv-home-bar");
    m_bar.set_margin_start(80);
    m_bar.set_margin_end(80);
    m_bar.set_margin_top(50);
    if (!mark) {
        auto* wordmark = Gtk::make_managed<Gtk::Label>(L("Vantrel Cinéma"));
        wordmark->add_css_class("tv-home-wordmark");
        mark = wordmark;
    }
    mark->set_valign(Gtk::Align::CENTER);
    mark->set_margin_end(8);
    m_bar.append(*mark);

    const auto& sections = tvHomeSections();
    for (size_t index = 0; index < sections.size(); ++index) {
        auto* pill = Gtk::make_managed<Gtk::Button>();
        pill->add_css_class("tv-home-pill");
        pill->set_valign(Gtk::Align::CENTER);
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        auto* symbol = Gtk::make_managed<SymbolImage>(sections[index].symbol, 15, FontWeight::semibold);
        // The pill is heard by its section's name; its symbol is drawing.
        symbol->property_accessible_role() = Gtk::Accessible::Role::NONE;
        symbol->set_valign(Gtk::Align::CENTER);
        content->append(*symbol);
        content->append(*makeLabel(L(sections[index].name), displayFontName(FontWeight::semibold), 19, nullptr));
        pill->set_child(*content);
        setAccessibleName(*pill, L(sections[index].name));
        pill->signal_clicked().connect([this, index] { selectSection(static_cast<int>(index)); });
        // Focus moved by other keys (Tab) moves the model's focus too, so
        // Return opens what is drawn focused.
        auto focus = Gtk::EventControllerFocus::create();
        focus->signal_enter().connect([this, index] {
            if (m_rebuilding)
                return;
            m_model.row.set(TVModel::sectionBarRow);
            m_model.section.set(static_cast<int>(index));
        });
        pill->add_controller(focus);
        m_bar.append(*pill);
        m_pills.push_back(pill);
    }

    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    m_bar.append(*space);
    m_clock.add_css_class("tv-home-clock");
    m_clock.set_valign(Gtk::Align::CENTER);
    m_bar.append(m_clock);
    m_column.append(m_bar);
}

void TVHome::buildHero()
{
    m_hero.add_css_class("tv-home-hero");
    m_hero.set_margin_start(heroPadding);
    m_hero.set_margin_end(heroPadding);
    m_hero.set_margin_top(heroTopPadding);
    m_hero.set_margin_bottom(heroBottomPadding);
    m_heroLines.set_valign(Gtk::Align::END);
    m_heroLines.set_vexpand(true);
    // The hero keeps its height: the shelves take the rest.
    m_hero.set_vexpand(false);
    m_heroLines.set_halign(Gtk::Align::START);
    m_hero.append(m_heroLines);

    m_title = Gtk::make_managed<Gtk::Label>();
    m_subtitle = Gtk::make_managed<Gtk::Label>();
    m_action = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    m_actionText = Gtk::make_managed<Gtk::Label>();
    m_profileLine = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    m_profileName = Gtk::make_managed<Gtk::Label>();
    m_title->add_css_class("tv-home-title");
    m_title->set_halign(Gtk::Align::START);
    m_title->set_xalign(0);
    m_title->set_single_line_mode(true);
    m_title->set_ellipsize(Pango::EllipsizeMode::END);
    m_subtitle->add_css_class("tv-home-subtitle");
    m_subtitle->set_halign(Gtk::Align::START);
    m_subtitle->set_xalign(0);
    m_subtitle->set_ellipsize(Pango::EllipsizeMode::END);
    applyFont(*m_subtitle, displayFontName(FontWeight::semibold), 22);

    // What Return does on the focused tile; it shows, it is not a control.
    m_action->add_css_class("tv-home-action");
    m_action->set_halign(Gtk::Align::START);
    m_action->set_margin_top(6);
    auto* play = Gtk::make_managed<SymbolImage>("play.fill", 15, FontWeight::bold);
    play->property_accessible_role() = Gtk::Accessible::Role::NONE;
    play->set_valign(Gtk::Align::CENTER);
    m_action->append(*play);
    applyFont(*m_actionText, displayFontName(FontWeight::semibold), 17);
    m_actionText->set_valign(Gtk::Align::CENTER);
    m_action->append(*m_actionText);

    m_profileLine->add_css_class("tv-home-profile");
    m_profileLine->set_halign(Gtk::Align::START);
    m_profileLine->set_margin_top(6);
    m_avatar = Gtk::make_managed<ProfileAvatar>(m_environment.profile, 26);
    m_avatar->set_valign(Gtk::Align::CENTER);
    m_profileLine->append(*m_avatar);
    m_profileName->set_text(m_environment.profile.name);
    applyFont(*m_profileName, uiFontName(FontWeight::medium), 16);
    m_profileName->set_valign(Gtk::Align::CENTER);
    m_profileLine->append(*m_profileName);

    auto* lastLine = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    lastLine->append(*m_action);
    lastLine->append(*m_profileLine);

    auto addLine = [this](Gtk::Widget& line, double fromOffset) {
        auto* fade = Gtk::make_managed<TVHomeFade>(line, 1, fromOffset);
        fade->set_halign(Gtk::Align::START);
        m_heroLines.append(*fade);
        m_heroFades.push_back(fade);
    };
    addLine(*m_title, 8);
    addLine(*m_subtitle, 0);
    addLine(*lastLine, 0);
    m_column.append(m_hero);
}

void TVHome::buildHints()
{
    m_hints.add_css_class("tv-home-hints");
    m_hints.set_vexpand(false);
    // The band is as high as the assistant's pill in the bottom-right
    // corner, so that the list ends above the pill instead of running under
    // it.
    m_hints.set_size_request(-1, bottomBandHeight);
    m_hints.set_halign(Gtk::Align::FILL);
    m_hints.set_can_target(false);
    for (const auto& hint : hints) {
        auto* item = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        item->add_css_class("tv-home-hint");
        auto* symbol = Gtk::make_managed<SymbolImage>(hint.symbol, 14, FontWeight::medium);
        // The hint's text says it all; its symbol is drawing.
        symbol->property_accessible_role() = Gtk::Accessible::Role::NONE;
        symbol->set_valign(Gtk::Align::CENTER);
        item->append(*symbol);
        item->append(*makeLabel(L(hint.text), uiFontName(FontWeight::medium), 14, nullptr));
        m_hints.append(*item);
    }
    m_column.append(m_hints);
}

// ---- size

void TVHome::sizeChanged()
{
    int width = get_width();
    int height = get_height();
    if (width <= 0 || height <= 0 || (width == m_sizeWidth && height == m_sizeHeight) || m_sizePending)
        return;
    // The sizes that follow the home's are changed after this layout, not
    // during it, above the redraws so that an animation drawn on every
    // frame does not hold them back.
    m_sizePending = true;
    m_sizeIdle = Glib::signal_idle().connect([this] {
        applySize();
        return false;
    }, Glib::PRIORITY_HIGH_IDLE);
}

void TVHome::applySize()
{
    m_sizeIdle = {};
    m_sizePending = false;
    int width = get_width();
    int height = get_height();
    if (width <= 0 || height <= 0 || (width == m_sizeWidth && height == m_sizeHeight))
        return;
    m_sizeWidth = width;
    m_sizeHeight = height;
    // The hero's frame holds its padding: the margins come out of it, or
    // the shelves would lose their height under it.
    int heroHeight = static_cast<int>(std::lround(heroHeightFraction * height));
    m_hero.set_size_request(-1, std::max(0, heroHeight - heroTopPadding - heroBottomPadding));
    if (m_logo)
        m_logo->setSize(logoSize(height));
    m_titleSize = heroTitleSize(height);
    reserveLogoWidth();

    double wanted = tileWidth(width);
    if (wanted == m_tileWidth)
        return;
    m_tileWidth = wanted;
    for (size_t row = 0; row < m_tiles.size() && row < m_shown.size(); ++row) {
        double tile = tileWidth(width, m_shown[row].big);
        for (auto* button : m_tiles[row]) {
            if (auto* item = dynamic_cast<TVTileButton*>(button))
                item->setWidth(tile);
        }
    }
}

// ---- shelves

void TVHome::rebuild()
{
    // The pills outlive the rebuild: one of them may carry the focus mark.
    if (m_marked)
        m_marked->remove_css_class("tv-focused");
    // Focus that GTK moves while the old tiles go is not the user's.
    m_rebuilding = true;
    // A row shown again keeps the place it was scrolled to sideways.
    std::map<std::string, double> offsets;
    for (size_t row = 0; row < m_rows.size() && row < m_shown.size(); ++row)
        offsets[m_shown[row].id] = m_rows[row]->scrollOffset();
    m_shown = m_model.shelves();
    m_tiles.clear();
    m_rows.clear();
    m_marked = nullptr;
    m_shelves = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    m_shelves->add_css_class("tv-home-shelf-list");
    m_shelves->set_valign(Gtk::Align::START);
    m_shelves->set_margin_bottom(static_cast<int>(std::lround(m_scroller.get_vadjustment()->get_page_size())));

    int focusedRow = m_model.row.get();
    int focusedCol = m_model.col.get();
    for (size_t row = 0; row < m_shown.size(); ++row) {
        const auto& shelf = m_shown[row];
        bool isFocusedRow = static_cast<int>(row) == focusedRow;
        std::vector<Gtk::Button*> buttons;
        auto* rowView = Gtk::make_managed<TVRow>(shelf.title, static_cast<int>(shelf.items.size()), isFocusedRow, focusedCol,
            [&](int col, bool focused) -> Gtk::Widget* {
                auto* tile = makeTile(shelf.items[static_cast<size_t>(col)], shelf.big, focused, static_cast<int>(row), col);
                buttons.push_back(tile);
                return tile;
            });
        if (auto offset = offsets.find(shelf.id); offset != offsets.end())
            rowView->restoreOffset(offset->second);
        rowView->set_opacity(rowOpacity(static_cast<int>(row), focusedRow));
        m_shelves->append(*rowView);
        m_rows.push_back(rowView);
        m_tiles.push_back(std::move(buttons));
    }
    m_scroller.set_child(*m_shelves);
    // The home decides what the focus scrolls to.
    if (auto* viewport = dynamic_cast<Gtk::Viewport*>(m_scroller.get_child()))
        viewport->set_scroll_to_focus(false);
    updatePills();
    m_rebuilding = false;
}

Gtk::Button* TVHome::makeTile(const TVItem& item, bool big, bool focused, int row, int col)
{
    auto* tile = Gtk::make_managed<TVTileButton>(m_tileContext, item, focused, m_tileWidth * (big ? bigTileScale : tileScale));
    setAccessibleName(*tile, L(item.title()));
    Glib::Value<Glib::ustring> description;
    description.init(Glib::Value<Glib::ustring>::value_type());
    description.set(item.subtitle(m_environment.clock()));
    tile->update_property(Gtk::Accessible::Property::DESCRIPTION, description);

    auto focus = Gtk::EventControllerFocus::create();
    focus->signal_enter().connect([this, row, col] {
        if (m_rebuilding)
            return;
        m_model.row.set(row);
        m_model.col.set(col);
    });
    tile->add_controller(focus);

    tile->signal_clicked().connect([this, item, row, col] {
        m_model.row.set(row);
        m_model.col.set(col);
        if (m_activate)
            m_activate(item);
    });
    return tile;
}

void TVHome::sectionChanged()
{
    rebuild();
    // A new section starts at its first row, at once.
    m_pendingScrollRow = -2;
    m_scroll.setValue(0);
    m_scroller.get_vadjustment()->set_value(0);
    applyFocus();
}

void TVHome::rowChanged()
{
    applyFocus();
    int row = m_model.row.get();
    if (row >= 0 && row < static_cast<int>(m_rows.size()))
        scrollToRow(row, get_mapped());
}

void TVHome::scrollToRow(int row, bool animated)
{
    m_pendingScrollRow = -2;
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || !m_shelves)
        return;
    auto* rowView = m_rows[static_cast<size_t>(row)];
    graphene_rect_t bounds;
    auto adjustment = m_scroller.get_vadjustment();
    bool laidOut = rowView->get_height() > 0 && adjustment->get_page_size() > 0
        && gtk_widget_compute_bounds(GTK_WIDGET(rowView->gobj()), GTK_WIDGET(m_shelves->gobj()), &bounds);
    if (!laidOut) {
        // A row built a moment ago: scrolled to once it is laid out.
        m_pendingScrollRow = row;
        m_scrollIdle.disconnect();
        m_scrollIdle = Glib::signal_idle().connect([this, row, animated] {
            m_scrollIdle = {};
            if (m_pendingScrollRow != row)
                return false;
            m_pendingScrollRow = -2;
            auto* view = row < static_cast<int>(m_rows.size()) ? m_rows[static_cast<size_t>(row)] : nullptr;
            if (view && view->get_height() > 0)
                scrollToRow(row, animated);
            return false;
        });
        return;
    }
    std::optional<std::pair<double, double>> above;
    graphene_rect_t aboveBounds;
    if (row > 0 && row - 1 < static_cast<int>(m_tiles.size()) && !m_tiles[static_cast<size_t>(row - 1)].empty()
        && gtk_widget_compute_bounds(GTK_WIDGET(m_rows[static_cast<size_t>(row - 1)]->gobj()), GTK_WIDGET(m_shelves->gobj()), &aboveBounds)) {
        double bottom = aboveBounds.origin.y + aboveBounds.size.height - TVRow::verticalPadding;
        above = std::make_pair(static_cast<double>(aboveBounds.origin.y), bottom);
    }
    double target = scrollTarget(bounds.origin.y, bounds.size.height, adjustment->get_page_size(), adjustment->get_upper(), above);
    if (!animated) {
        m_scroll.setValue(target);
        adjustment->set_value(target);
        return;
    }
    // Scrolled by hand since: the glide starts from where the list is.
    if (!m_scroll.isAnimating())
        m_scroll.setValue(adjustment->get_value());
    m_scroll.animateTo(target, rowScrollSpring);
}

// ---- focus

void TVHome::selectSection(int index)
{
    m_model.selectSection(index);
}

void TVHome::updatePills()
{
    for (size_t index = 0; index < m_pills.size(); ++index) {
        if (static_cast<int>(index) == m_model.section.get())
            m_pills[index]->add_css_class("tv-current");
        else
            m_pills[index]->remove_css_class("tv-current");
    }
}

std::optional<TVItem> TVHome::focusedItem() const
{
    return focusedItem(m_shown, m_model.row.get(), m_model.col.get());
}

Gtk::Widget* TVHome::focusedWidget() const
{
    int row = m_model.row.get();
    int col = m_model.col.get();
    if (row == TVModel::sectionBarRow) {
        int section = m_model.section.get();
        if (section < 0 || section >= static_cast<int>(m_pills.size()))
            return nullptr;
        return m_pills[static_cast<size_t>(section)];
    }
    if (row < 0 || row >= static_cast<int>(m_tiles.size()))
        return nullptr;
    const auto& tiles = m_tiles[static_cast<size_t>(row)];
    if (col < 0 || col >= static_cast<int>(tiles.size()))
        return nullptr;
    return tiles[static_cast<size_t>(col)];
}

bool TVHome::isSettled() const
{
    if (m_scroll.isAnimating() || m_pendingScrollRow != -2 || m_roomIdle.connected() || (m_logoFade && m_logoFade->isAnimating()))
        return false;
    auto moving = [](const auto* part) { return part->isAnimating(); };
    if (std::any_of(m_heroFades.begin(), m_heroFades.end(), moving))
        return false;
    return std::none_of(m_rows.begin(), m_rows.end(), [](const TVRow* row) { return row->isScrolling(); });
}

Gtk::Widget& TVHome::glowLayer()
{
    return *m_glow;
}

bool TVHome::glowAtRest() const
{
    return m_glow->target() == glowTarget() && !m_glow->isAnimating();
}

Color TVHome::glowTarget() const
{
    if (auto item = focusedItem())
        return Color::fromHex(item->accent(m_tv.channels.get()));
    return Color::fromHex(restingGlowColor).withOpacity(restingGlowOpacity);
}

void TVHome::applyFocus()
{
    updatePills();
    int focusedRow = m_model.row.get();
    for (size_t index = 0; index < m_rows.size(); ++index) {
        int row = static_cast<int>(index);
        m_rows[index]->setFocus(row == focusedRow, m_model.col.get());
        m_rows[index]->set_opacity(rowOpacity(row, focusedRow));
    }
    auto* target = focusedWidget();
    if (m_marked != target) {
        if (m_marked)
            m_marked->remove_css_class("tv-focused");
        if (target)
            target->add_css_class("tv-focused");
        m_marked = target;
    }
    updateHero();
    // The keyboard focus moves only while the home is what the window shows
    // and the assistant's panel is closed.
    if (!get_mapped() || m_model.assistant.get() || m_model.screen.get().kind != TVModel::Screen::Kind::home)
        return;
    if (target)
        target->grab_focus();
    else
        grab_focus();
}

// ---- hero, glow, logo

std::string TVHome::greeting() const
{
    return greeting(m_environment.clock(), m_environment.timeZone, m_environment.profile, m_settings.userName.get());
}

void TVHome::updateHero()
{
    auto item = focusedItem();
    m_glow->setColor(glowTarget());
    updateLogo(item);

    std::string id = item ? item->id : std::string();
    if (item) {
        m_title->set_text(L(item->title()));
        m_subtitle->set_text(item->subtitle(m_environment.clock()));
        m_actionText->set_text(actionText(*item));
    } else {
        m_title->set_text(greeting());
        m_subtitle->set_text(L("Qu'est-ce qu'on regarde ?"));
    }
    m_action->set_visible(item.has_value());
    m_profileLine->set_visible(!item);
    fitTitle();
    if (m_heroID == id)
        return;
    bool shownBefore = m_heroID.has_value();
    m_heroID = id;
    // A change of focus brings the hero in anew.
    if (shownBefore) {
        for (auto* fade : m_heroFades)
            fade->enter(heroCurve);
    }
}

void TVHome::fitTitle()
{
    std::string text = m_title->get_text();
    double size = m_titleSize;
    double homeWidth = m_sizeWidth > 0 ? m_sizeWidth : firstHomeWidth;
    double available = std::max(1.0, homeWidth - heroPadding - m_hero.get_margin_end());
    if (!text.empty()) {
        // One line, shrinking down to half the size before it is cut.
        auto layout = m_title->create_pango_layout(text);
        layout->set_font_description(fontFor(tvFont(size, FontWeight::bold), size));
        int width = 0;
        int height = 0;
        layout->get_pixel_size(width, height);
        if (width > available)
            size = std::max(size * available / width, size / 2);
    }
    m_appliedTitleSize = size;
    applyFont(*m_title, tvFont(size, FontWeight::bold), size);
}

void TVHome::updateLogo(const std::optional<TVItem>& item)
{
    const TVChannel* channel = item ? item->channel() : nullptr;
    std::string id = channel ? "logo" + channel->id : std::string();
    if (id == m_logoID)
        return;
    m_logoID = id;
    if (m_logoFade) {
        m_logoPlace.remove(*m_logoFade);
        m_logoFade = nullptr;
        m_logo = nullptr;
    }
    if (channel) {
        double height = m_sizeHeight > 0 ? m_sizeHeight : firstHomeHeight;
        m_logo = Gtk::make_managed<TVLogo>(m_tv, *channel, logoSize(height));
        m_logoFade = Gtk::make_managed<TVHomeFade>(*m_logo, 0.92, 0);
        m_logoFade->setShadow(GskShadow { drawing::rgba(Color { 0, 0, 0, 0.35 }), 0, 14, 30 });
        m_logoPlace.append(*m_logoFade);
        m_logoFade->enter(logoSpring);
    }
    reserveLogoWidth();
}

double TVHome::logoBoxWidth(double width, double height)
{
    return std::max(logoSize(height), logoWidthFraction * width - logoTrailingPadding);
}

void TVHome::reserveLogoWidth()
{
    // The hero's lines end before the box of the logo: as wide as its icon
    // may be drawn or its name mark is set, within the logo's box. Whether
    // the icon has come yet does not matter, so the hero does not jump
    // when it comes.
    int end = heroPadding;
    if (m_logo) {
        double width = m_sizeWidth > 0 ? m_sizeWidth : firstHomeWidth;
        double height = m_sizeHeight > 0 ? m_sizeHeight : firstHomeHeight;
        int minimum = 0;
        int natural = 0;
        int ignored = 0;
        m_logo->nameMark().measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
        double drawn = std::min(logoBoxWidth(width, height), std::max(logoSize(height), static_cast<double>(natural)));
        end = std::max(heroPadding, logoTrailingPadding + static_cast<int>(std::ceil(drawn)) + logoGap);
    }
    if (m_hero.get_margin_end() != end)
        m_hero.set_margin_end(end);
    fitTitle();
}

bool TVHome::placeLogo(Gtk::Widget* child, Gdk::Rectangle& allocation)
{
    if (child != &m_logoPlace)
        return false;
    int width = get_width();
    int height = get_height();
    int minimum = 0;
    int natural = 0;
    int ignored = 0;
    m_logoPlace.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
    int box = static_cast<int>(std::floor(logoBoxWidth(width, height)));
    int logoWidth = std::max(minimum, std::min(natural, box));
    int logoHeight = 0;
    m_logoPlace.measure(Gtk::Orientation::VERTICAL, logoWidth, minimum, logoHeight, ignored, ignored);
    allocation.set_x(width - logoTrailingPadding - logoWidth);
    allocation.set_y(static_cast<int>(std::lround(logoTopFraction * height)));
    allocation.set_width(logoWidth);
    allocation.set_height(logoHeight);
    return true;
}

// ---- clock

void TVHome::updateClock()
{
    Date date = m_environment.clock();
    m_clock.set_text(timeOfDay(date, m_environment.timeZone));
    // The greeting's word follows the hour.
    updateHero();
    scheduleClock();
}

void TVHome::scheduleClock()
{
    m_clockTimer.disconnect();
    double delay = secondsToNextMinute(m_environment.clock());
    // A little after the minute has turned, never early.
    auto milliseconds = static_cast<unsigned>(std::ceil(delay * 1000)) + 20;
    m_clockTimer = Glib::signal_timeout().connect([this] {
        // This timeout ends by returning false; the next one is new.
        m_clockTimer = {};
        updateClock();
        return false;
    }, milliseconds);
}

// ---- pointer

void TVHome::pointerMoved(double x, double y, bool real)
{
    // Only a pointer that really moved focuses: the list scrolling or
    // being rebuilt under a resting pointer, or the window opening beneath
    // it, tells only where it rests.
    bool moved = real && (!m_pointer || m_pointer->first != x || m_pointer->second != y);
    m_pointer = std::make_pair(x, y);
    if (!moved)
        return;
    auto* picked = pick(x, y, Gtk::PickFlags::DEFAULT);
    for (auto* widget = picked; widget && widget != this; widget = widget->get_parent()) {
        auto* button = dynamic_cast<TVTileButton*>(widget);
        if (!button)
            continue;
        for (size_t row = 0; row < m_tiles.size(); ++row) {
            const auto& tiles = m_tiles[row];
            auto found = std::find(tiles.begin(), tiles.end(), button);
            if (found == tiles.end())
                continue;
            auto col = static_cast<int>(found - tiles.begin());
            std::string key = std::to_string(row) + "|" + m_shown[row].items[static_cast<size_t>(col)].id;
            // Entering a tile focuses it; moving within it changes nothing.
            if (key == m_hovered)
                return;
            m_hovered = key;
            m_model.row.set(static_cast<int>(row));
            m_model.col.set(col);
            return;
        }
        return;
    }
    m_hovered.clear();
}

// ---- drawing

void TVHome::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    // The glow adds its light onto the backdrop and its shade.
    snapshot_child(*m_backdrop, snapshot);
    snapshot_child(*m_shade, snapshot);
    snapshot_child(*m_glow, snapshot);
    for (auto* child = get_first_child(); child; child = child->get_next_sibling()) {
        if (child != m_backdrop && child != m_shade && child != m_glow)
            snapshot_child(*child, snapshot);
    }
}

}
