/*
 * Builds the new-tab page as a stack of overlays and keeps it in step with the settings, the
 * browser state and the tracker count. The constructor makes the widgets once, connects each
 * source of change to the update method of the part that reads it, then runs every update to fill
 * the page. Those methods read the current values again rather than receive them, so they can run
 * at any time and in repetition. Two timers add to this, one for the clock and one that gives the
 * search field the keyboard after the page appears. The page holds its tab weakly, and both
 * searching and opening a favourite do nothing once the tab is gone.
 */
#include "pages/NewTabPage.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/GlassBackground.h"
#include "design/KeptLayer.h"
#include "design/WallpaperView.h"
#include "design/SceneKind.h"
#include "storage/AppHelpers.h"
#include "design/PressableStyle.h"
#include "design/QuilmLogoMark.h"
#include "design/ShortcutLabels.h"
#include "design/SymbolImage.h"
#include "library/PrivacyStats.h"
#include "platform/LocaleText.h"
#include "pages/NewTabGreeting.h"
#include "pages/PageEnvironment.h"
#include "pages/PageFavicon.h"
#include "pages/PageLabels.h"
#include "pages/PagesStylesheet.h"
#include "platform/Localize.h"
#include "storage/SettingsStore.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>

#include <gtkmm/text.h>
#include <gtkmm/textview.h>
#include <gtkmm/root.h>
namespace vantrel {

namespace {

// A hint with its keys; a command whose shortcut the user removed shows its
// label alone.
Gtk::Widget* keyHint(const std::optional<std::string>& keys, const std::string& label)
{
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    row->add_css_class("vn-key-hint");
    row->add_css_class("vn-secondary");
    row->set_valign(Gtk::Align::CENTER);
    // Without keys no cap is made, so the row holds the label alone and has no gap before it.
    if (keys) {
        auto* cap = Gtk::make_managed<Gtk::Label>(*keys);
        cap->add_css_class("vn-key-cap");
        applyFont(*cap, uiFontName(FontWeight::semibold), 10.5);
        row->append(*cap);
    }
    // The label is localized here, so callers pass the untranslated text.
    auto* text = Gtk::make_managed<Gtk::Label>(L(label));
    applyFont(*text, uiFontName(FontWeight::regular), 11.5);
    row->append(*text);
    return row;
}

}

// The order matters: the update methods use the widget pointers mostly without checking them, so
// the parts they touch must exist before the first update runs. Overlays are drawn in the order
// they are added, so the wallpaper comes first, then the shade, then the text.
NewTabPage::NewTabPage(PageEnvironment& environment, const std::shared_ptr<BrowserTab>& tab)
    : m_environment(environment)
    , m_tab(tab)
{
    installPagesStylesheet();
    add_css_class("vn-new-tab-page");
    set_hexpand(true);
    set_vexpand(true);
    // Keeps anything that reaches past the page's edges from being drawn outside it.
    set_overflow(Gtk::Overflow::HIDDEN);

    // The window's glass, and over it the backdrop the person chose; where
    // the backdrop is clear ("Verre", or a file that cannot be shown) the
    // glass shows through.
    m_backdrop = Gtk::make_managed<GlassBackground>(environment.settings, environment.clock);
    m_backdrop->set_can_target(false);
    set_child(*m_backdrop);
    m_wallpaper = Gtk::make_managed<WallpaperView>(environment.settings, environment.clock);
    add_overlay(*m_wallpaper);
    // Over a photograph, a shade that darkens towards the bottom keeps the
    // white text over it readable.
    m_photoShade = Gtk::make_managed<Gtk::Box>();
    m_photoShade->add_css_class("vn-photo-shade");
    // The shade covers the whole page, so without this it would take the pointer from what lies
    // beneath it.
    m_photoShade->set_can_target(false);
    add_overlay(*m_photoShade);

    m_centre = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 28);
    m_centre->add_css_class("vn-new-tab-centre");
    m_centre->set_halign(Gtk::Align::CENTER);
    // The column hangs from its bottom edge, 130 above the page's. When the favourites appear it
    // grows upwards: the clock, the greeting and the search field move up and the hints are not
    // pushed.
    m_centre->set_valign(Gtk::Align::END);
    m_centre->set_margin_bottom(130);
    add_overlay(*m_centre);

    // The top block: the clock and the greeting.
    m_top = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    m_top->add_css_class("vn-new-tab-top");
    m_top->set_halign(Gtk::Align::CENTER);
    m_clock = Gtk::make_managed<Gtk::Label>();
    m_clock->add_css_class("vn-new-tab-clock");
    applyFont(*m_clock, displayFontName(FontWeight::thin), 84);
    m_top->append(*m_clock);
    m_greetingBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 5);
    m_greetingBox->add_css_class("vn-new-tab-greeting");
    m_greeting = Gtk::make_managed<Gtk::Label>();
    m_greeting->add_css_class("vn-greeting-word");
    applyFont(*m_greeting, displayFontName(FontWeight::medium), 26);
    m_subtitle = Gtk::make_managed<Gtk::Label>();
    m_subtitle->add_css_class("vn-secondary");
    applyFont(*m_subtitle, uiFontName(FontWeight::regular), 13.5);
    m_greetingBox->append(*m_greeting);
    m_greetingBox->append(*m_subtitle);
    m_top->append(*m_greetingBox);
    // Its glow and the greeting's shadow are blurs that GTK's software
    // drawing would make again at every frame covering them (the command
    // bar's backdrop covers the whole window): drawn once, kept until a
    // text changes.
    auto* topLayer = Gtk::make_managed<KeptLayer>(*m_top);
    topLayer->set_halign(Gtk::Align::CENTER);
    m_centre->append(*topLayer);

    // The search field, built once.
    m_searchRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    m_searchRow->add_css_class("vn-new-tab-search");
    m_searchRow->set_size_request(470, 44);
    m_searchRow->set_halign(Gtk::Align::CENTER);
    auto* glass = Gtk::make_managed<SymbolImage>("magnifyingglass", 15, FontWeight::medium);
    glass->add_css_class("vn-secondary");
    glass->set_valign(Gtk::Align::CENTER);
    m_searchRow->append(*glass);
    m_search = Gtk::make_managed<Gtk::Entry>();
    m_search->set_has_frame(false);
    m_search->set_hexpand(true);
    m_search->set_valign(Gtk::Align::CENTER);
    // m_query mirrors the field at each edit, and submitSearch reads the mirror, not the field.
    m_search->signal_changed().connect([this] { m_query = m_search->get_text(); });
    m_search->signal_activate().connect(sigc::mem_fun(*this, &NewTabPage::submitSearch));
    m_searchRow->append(*m_search);
    m_centre->append(*m_searchRow);

    // The row is only aligned here. updateFavorites puts it in the column, after the search field,
    // once there is something to show.
    m_favorites.set_halign(Gtk::Align::CENTER);

    m_hints = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 18);
    m_hints->set_valign(Gtk::Align::END);
    m_hints->set_margin_start(24);
    m_hints->set_margin_end(24);
    m_hints->set_margin_bottom(18);
    m_keyHints = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 18);
    m_hints->append(*m_keyHints);
    m_hints->append(*spacer());
    m_trackers = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    m_trackers->add_css_class("vn-tracker-pill");
    auto* shield = Gtk::make_managed<SymbolImage>("shield.lefthalf.filled", 12);
    shield->add_css_class("vn-green");
    m_trackers->append(*shield);
    m_trackerCount = Gtk::make_managed<Gtk::Label>();
    applyFont(*m_trackerCount, uiFontName(FontWeight::medium), 11.5);
    m_trackers->append(*m_trackerCount);
    m_hints->append(*m_trackers);
    add_overlay(*m_hints);

    // The logo mark in the top-leading corner: a mark, not a control, so it
    // lets the pointer through to the page.
    auto* logo = Gtk::make_managed<QuilmLogoMark>(QuilmLogoMark::Fields {
        .size = 34, .grow = 1, .shine = -1, .zidore = 1, .look = {}, .blink = false, .mood = ZidoreMood::still, .orbit = false, .animated = true });
    logo->set_halign(Gtk::Align::START);
    logo->set_valign(Gtk::Align::START);
    logo->set_margin(22);
    logo->set_opacity(0.9);
    logo->set_can_target(false);
    add_overlay(*logo);
    m_logo = logo;

    auto& settings = environment.settings;
    auto& browser = environment.browser;
    // Each connection dies with the page (the stores outlive it).
    auto connect = [this](sigc::signal<void()>& signal, void (NewTabPage::*update)()) { signal.connect(sigc::mem_fun(*this, update)); };
    connect(settings.homeClock.changed(), &NewTabPage::updateTop);
    connect(settings.homeGreeting.changed(), &NewTabPage::updateTop);
    connect(settings.userName.changed(), &NewTabPage::updateTop);
    connect(settings.homeSearch.changed(), &NewTabPage::updateSearch);
    connect(settings.homeFavorites.changed(), &NewTabPage::updateFavorites);
    connect(settings.homeZidore.changed(), &NewTabPage::updateLogo);
    connect(settings.aiEnabled.changed(), &NewTabPage::updateHints);
    connect(settings.backgroundKind.changed(), &NewTabPage::updateScheme);
    connect(settings.scene.changed(), &NewTabPage::updateScheme);
    connect(settings.mountain.changed(), &NewTabPage::updateScheme);
    connect(settings.wallpaperOpacity.changed(), &NewTabPage::updateBackdrop);
    connect(browser.favorites.changed(), &NewTabPage::updateFavorites);
    // Private mode touches every part but the logo, whose visibility depends on homeZidore alone.
    for (auto update : { &NewTabPage::updateBackdrop, &NewTabPage::updateScheme, &NewTabPage::updateTop, &NewTabPage::updateSearch,
             &NewTabPage::updateFavorites, &NewTabPage::updateHints, &NewTabPage::updateTrackers })
        connect(browser.privateMode.changed(), update);
    // The privacy statistics are optional. Without them nothing is connected, and updateTrackers
    // counts zero and hides the pill.
    if (environment.privacy)
        environment.privacy->data.changed().connect(sigc::mem_fun(*this, &NewTabPage::updateTrackers));
    ShortcutLabels::changed().connect(sigc::mem_fun(*this, &NewTabPage::updateHints));
    // The glass can turn dark or light by itself, and pageColorScheme falls back on it when
    // nothing else settles the text colour.
    m_backdrop->darkChanged().connect(sigc::mem_fun(*this, &NewTabPage::updateScheme));

    // Connecting a handler does not call it, so each part is filled once here.
    updateBackdrop();
    updateScheme();
    updateTop();
    updateSearch();
    updateFavorites();
    updateLogo();
    updateHints();
    updateTrackers();

    // Returning true keeps the timer running. With a tick every 30 seconds, the time shown trails
    // a change of minute by about half a minute at most.
    m_clockTimer = Glib::signal_timeout().connect_seconds([this] {
        refreshClock();
        return true;
    }, 30);
    // Runs each time the page is mapped, not only the first. A wait still pending from an earlier
    // mapping is dropped, so only one is ever under way. The delay is 0.15 s, which makes 150 ms
    // for the timeout.
    signal_map().connect([this] {
        if (m_environment.settings.homeSearch.get()) {
            m_focusTimer.disconnect();
            m_focusTimer = Glib::signal_timeout().connect([this] {
                // A text field of another view that took the keyboard
                // meanwhile (the agents' panel opened at once, the command
                // bar) keeps it: typing went to the web search otherwise.
                auto* root = get_root();
                Gtk::Widget* focus = root ? root->get_focus() : nullptr;
                // The keyboard focus of a GTK entry sits on the Gtk::Text inside it, so that is
                // the type to look for, along with multi-line text views. Focus on a button
                // elsewhere, or anywhere within this page, does not hold the search field back.
                bool typingElsewhere = focus && !focus->is_ancestor(*this)
                    && (dynamic_cast<Gtk::Text*>(focus) || dynamic_cast<Gtk::TextView*>(focus));
                // The row is checked again because the setting may have been turned off during the
                // wait.
                if (!typingElsewhere && m_searchRow->get_visible())
                    m_search->grab_focus();
                // False makes the timeout run once.
                return false;
            }, static_cast<unsigned>(focusDelay * 1000));
        }
    });
}

NewTabPage::~NewTabPage()
{
    // Both timers call back with a bare pointer to this page, so they must stop before its members
    // go.
    m_clockTimer.disconnect();
    m_focusTimer.disconnect();
    // The favourites row is this page's own: the column lets it go first.
    if (auto* parent = m_favorites.get_parent())
        static_cast<Gtk::Box*>(parent)->remove(m_favorites);
}

// Reads the visibility that updateTrackers last set, so private mode or a count of zero gives
// null.
Gtk::Widget* NewTabPage::trackerPill()
{
    return m_trackers->get_visible() ? m_trackers : nullptr;
}

std::string NewTabPage::greetingText() const
{
    int hour = hourOfDay(m_environment.clock(), m_environment.timeZone);
    std::string name = NewTabGreeting::name(m_environment.defaultProfile, m_environment.settings.userName.get(), m_environment.profileName);
    return NewTabGreeting::text(hour, name);
}

std::string NewTabPage::subtitleLine() const
{
    // The clock is read once, so the hour and the weekday belong to the same moment. Two readings
    // around midnight could pair 23 h with the next day.
    Date current = m_environment.clock();
    return NewTabGreeting::subtitle(hourOfDay(current, m_environment.timeZone), weekdayOf(current, m_environment.timeZone),
        m_environment.browser.privateMode.get());
}

// The first rule that applies decides: private mode, a photograph, the white background, a scene
// on show, then the glass. A picture chosen as backdrop while browsing privately therefore gives
// dark through the first test, since hasPhotoBackdrop is false in that mode.
ColorScheme NewTabPage::pageColorScheme() const
{
    if (m_environment.browser.privateMode.get())
        return ColorScheme::dark;
    // A photograph (the horizon, a picture, a video) lies under its shade
    // and carries white text at every hour.
    if (hasPhotoBackdrop())
        return ColorScheme::dark;
    if (m_environment.settings.backgroundKind.get() == BackgroundKind::white)
        return ColorScheme::light;
    // A dark scene carries white text; otherwise the glass under a clear
    // backdrop decides, as it does for the chrome.
    if (m_wallpaper && m_wallpaper->shown() == WallpaperView::Shown::scene)
        return sceneIsDark(sceneKindOrAurora(m_environment.settings.scene.get())) ? ColorScheme::dark : ColorScheme::light;
    return m_backdrop && m_backdrop->isDark() ? ColorScheme::dark : ColorScheme::light;
}

// A hidden clock is left alone, so the text may be old until updateTop shows it again and calls
// this.
void NewTabPage::refreshClock()
{
    if (m_clock->get_visible())
        m_clock->set_text(timeOfDay(m_environment.clock(), m_environment.timeZone));
}

void NewTabPage::updateBackdrop()
{
    auto& browser = m_environment.browser;
    bool privateMode = browser.privateMode.get();
    m_backdrop->setPrivateMode(privateMode);
    // In private mode both the glass and the wallpaper become fully transparent, whatever the
    // setting. Otherwise the stored value is held between 0 and 1, so 1.4 counts as 1.
    double opacity = privateMode ? 0 : std::clamp(m_environment.settings.wallpaperOpacity.get(), 0.0, 1.0);
    m_backdrop->set_opacity(opacity);
    m_wallpaper->set_opacity(opacity);
    auto workspace = browser.currentWorkspace();
    // With no current workspace the tint is cleared, so none stays from before.
    m_backdrop->setWorkspaceTint(workspace ? workspace->tint.get() : std::nullopt);
}

bool NewTabPage::hasPhotoBackdrop() const
{
    auto kind = m_environment.settings.backgroundKind.get();
    return !m_environment.browser.privateMode.get() && (kind == BackgroundKind::image || kind == BackgroundKind::video || kind == BackgroundKind::mountain);
}

// The shade, the shadow classes and the text colours are set together because they all follow from
// the backdrop. The scheme goes to the centre column and the hint row, the two blocks that hold
// text, not to the page as a whole.
void NewTabPage::updateScheme()
{
    bool photo = hasPhotoBackdrop();
    m_photoShade->set_visible(photo);
    // The greeting's shadow and the glow behind the clock and the greeting.
    for (Gtk::Widget* widget : std::initializer_list<Gtk::Widget*> { m_top, m_greetingBox }) {
        if (photo)
            widget->add_css_class("vn-over-photo");
        else
            widget->remove_css_class("vn-over-photo");
    }
    auto scheme = pageColorScheme();
    setColorScheme(*m_centre, scheme);
    setColorScheme(*m_hints, scheme);
}

void NewTabPage::updateTop()
{
    auto& settings = m_environment.settings;
    m_clock->set_visible(settings.homeClock.get());
    // Must follow set_visible, since refreshClock skips a clock that is hidden.
    refreshClock();
    m_greetingBox->set_visible(settings.homeGreeting.get());
    m_greeting->set_text(greetingText());
    m_subtitle->set_text(subtitleLine());
}

void NewTabPage::updateSearch()
{
    bool privateMode = m_environment.browser.privateMode.get();
    m_searchRow->set_visible(m_environment.settings.homeSearch.get());
    std::string placeholder = L(privateMode ? "Recherche privée" : "Rechercher ou saisir une adresse");
    // This also runs when only the visibility setting changes. Comparing first leaves the
    // placeholder and the accessible name untouched unless the wording really differs.
    if (std::string(m_search->get_placeholder_text()) != placeholder) {
        m_search->set_placeholder_text(placeholder);
        setAccessibleName(*m_search, placeholder);
    }
}

// Empties the row and builds the tiles again on every change. The row itself is a member, not a
// managed widget, so taking it out of the column does not destroy it and it can be put back later.
void NewTabPage::updateFavorites()
{
    auto& browser = m_environment.browser;
    while (auto* child = m_favorites.get_first_child())
        m_favorites.remove(*child);
    const auto& favorites = browser.favorites.get();
    bool shown = m_environment.settings.homeFavorites.get() && !favorites.empty() && !browser.privateMode.get();
    // The row is taken out rather than left empty, because an empty visible child would still cost
    // the column its spacing of 28.
    if (!shown) {
        if (m_favorites.get_parent())
            m_centre->remove(m_favorites);
        return;
    }
    // Eleven favourites give eight tiles, the first eight in stored order; three give three.
    size_t count = std::min(favorites.size(), favoriteLimit);
    for (size_t index = 0; index < count; ++index) {
        // A copy, which the click handler below captures in turn. The tile then keeps its own
        // favourite even if the stored list changes under it.
        Favorite favorite = favorites[index];
        auto* tile = Gtk::make_managed<Gtk::Button>();
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 7);
        auto* square = Gtk::make_managed<Gtk::Box>();
        square->add_css_class("vn-favorite-square");
        square->set_size_request(56, 56);
        square->set_halign(Gtk::Align::CENTER);
        auto* icon = Gtk::make_managed<PageFavicon>(favorite.url.host(), favorite.title, 24);
        icon->set_halign(Gtk::Align::CENTER);
        icon->set_hexpand(true);
        square->append(*icon);
        content->append(*square);
        auto* name = pageLabel(favorite.title, FontWeight::medium, 11, TextTone::secondary);
        name->set_xalign(0.5);
        name->set_size_request(72, -1);
        name->set_max_width_chars(10);
        content->append(*name);
        tile->set_child(*content);
        tile->add_css_class("vn-favorite-tile");
        setTooltip(*tile, favorite.title);
        setAccessibleName(*tile, favorite.title);
        PressableStyle::apply(*tile);
        tile->signal_clicked().connect([this, favorite] { openFavoriteHere(favorite); });
        m_favorites.append(*tile);
    }
    // On a rebuild the row may already be in the column, and a widget can have only one parent.
    if (!m_favorites.get_parent())
        m_centre->append(m_favorites);
}

void NewTabPage::updateLogo()
{
    m_logo->set_visible(m_environment.settings.homeZidore.get());
}

// Rebuilt whole, since the shortcuts, the assistant setting and private mode each change which
// hints stand here or what they say. ShortcutLabels::label may give no keys, and keyHint then
// shows the words alone.
void NewTabPage::updateHints()
{
    bool privateMode = m_environment.browser.privateMode.get();
    while (auto* child = m_keyHints->get_first_child())
        m_keyHints->remove(*child);
    m_keyHints->append(*keyHint(ShortcutLabels::label("newTab"), "Rechercher"));
    if (m_environment.settings.aiEnabled.get())
        m_keyHints->append(*keyHint("?", "Narvés"));
    m_keyHints->append(*keyHint(">", "Commandes"));
    m_keyHints->append(*keyHint(ShortcutLabels::label("private"), privateMode ? "Quitter le privé" : "Privé"));
}

void NewTabPage::updateTrackers()
{
    int64_t trackers = m_environment.privacy ? m_environment.privacy->data.get().trackers : 0;
    // One blocked tracker is enough to show the pill. While it is hidden its text is not updated,
    // and it is set again whenever the pill is shown.
    bool shown = !m_environment.browser.privateMode.get() && trackers >= 1;
    m_trackers->set_visible(shown);
    if (shown)
        m_trackerCount->set_text(formattedInteger(trackers) + L(" traqueurs bloqués"));
}

void NewTabPage::submitSearch()
{
    // The lock keeps the tab alive until the end of this call.
    auto tab = m_tab.lock();
    if (m_query.empty() || !tab)
        return;
    // Selecting this tab first makes it the active one, so the text loads here.
    m_environment.browser.select(tab);
    // A copy, so that the text stays the same if the field changes m_query while the command bar
    // is opening.
    std::string query = m_query;
    m_environment.browser.openCommandBarText(query, false);
}

void NewTabPage::openFavoriteHere(const Favorite& favorite)
{
    auto tab = m_tab.lock();
    if (!tab)
        return;
    m_environment.browser.select(tab);
    // The address is loaded straight into this page's tab, without passing through the command bar
    // as a search does.
    tab->load(favorite.url);
}

}
