/*
 * Shows a greeting, some guidance and a grid of site tiles, and keeps the greeting and the grid
 * current. The constructor builds the widgets, connects the signals, then fills both parts. A
 * change of the favourites goes through scheduleRebuild to an idle callback, which replaces all
 * tiles; a change of the user's name updates the greeting at once. Clicks on tiles leave through
 * open and SimpleModeActions, which act on the store.
 */
#include "simple/SimpleHome.h"

#include "browser/BrowserStore.h"
#include "design/Fonts.h"
#include "design/SymbolImage.h"
#include "pages/NewTabGreeting.h"
#include "platform/LocaleText.h"
#include "platform/Localize.h"
#include "simple/SimpleModeActions.h"
#include "simple/SimpleSuggestion.h"
#include "simple/SimpleTile.h"
#include "simple/TileGrid.h"
#include "storage/SettingsStore.h"
#include "storage/ZelthProfile.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace vantrel {

namespace {

// A symbol beside a line of text, as the two lower lines are drawn.
Gtk::Box* labelRow(const char* symbol, const char* text, const char* cssClass)
{
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    row->add_css_class(cssClass);
    row->set_halign(Gtk::Align::CENTER);
    auto* icon = Gtk::make_managed<SymbolImage>(symbol, 15);
    icon->set_valign(Gtk::Align::CENTER);
    row->append(*icon);
    auto* label = Gtk::make_managed<Gtk::Label>(L(text));
    label->set_wrap(true);
    label->set_justify(Gtk::Justification::CENTER);
    label->set_max_width_chars(40);
    applyFont(*label, uiFontName(FontWeight::regular), 15);
    row->append(*label);
    return row;
}

}

// The profile's name and kind are copied here, once, while the clock is stored as a function and
// read again for each greeting.
SimpleHome::Environment SimpleHome::Environment::current()
{
    const auto& profile = ZelthProfile::current();
    return { .clock = now, .timeZone = {}, .defaultProfile = profile.id == ZelthProfile::defaultID, .profileName = profile.name };
}

// The store and the settings are held by reference and must outlive the home. m_greeting and
// m_grid have to exist before the two calls at the end, which use them unchecked.
SimpleHome::SimpleHome(BrowserStore& store, SettingsStore& settings, Environment environment)
    : m_store(store)
    , m_settings(settings)
    , m_environment(std::move(environment))
    , m_self(std::make_shared<SimpleHome*>(this))
{
    add_css_class("vn-simple-home");
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    set_overlay_scrolling(false);
    set_hexpand(true);
    set_vexpand(true);

    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, spacing);
    stack->set_margin(padding);
    stack->set_hexpand(true);

    m_greeting = Gtk::make_managed<Gtk::Label>();
    m_greeting->add_css_class("vn-simple-greeting");
    m_greeting->set_margin_top(40);
    m_greeting->set_wrap(true);
    m_greeting->set_justify(Gtk::Justification::CENTER);
    m_greeting->set_max_width_chars(24);
    applyFont(*m_greeting, displayFontName(FontWeight::semibold), greetingSize);
    stack->append(*m_greeting);

    auto* guidance = Gtk::make_managed<Gtk::Label>(L("Cliquez sur un site, ou écrivez ce que vous cherchez dans la grande barre en haut."));
    guidance->add_css_class("vn-secondary");
    guidance->set_wrap(true);
    guidance->set_justify(Gtk::Justification::CENTER);
    guidance->set_max_width_chars(50);
    applyFont(*guidance, uiFontName(FontWeight::regular), 17);
    stack->append(*guidance);

    m_grid = Gtk::make_managed<TileGrid>();
    stack->append(*m_grid);

    auto* keep = labelRow("star", "Pour garder un site ici : ouvrez-le, puis cliquez sur « Garder » en haut.", "vn-secondary");
    stack->append(*keep);
    auto* shield = labelRow("checkmark.shield.fill", "Vantrel bloque les publicités et les pièges pour vous protéger.", "vn-simple-protection");
    stack->append(*shield);
    set_child(*stack);

    m_connections += m_store.favorites.changed().connect(sigc::mem_fun(*this, &SimpleHome::scheduleRebuild));
    m_connections += m_settings.userName.changed().connect(sigc::mem_fun(*this, &SimpleHome::updateGreeting));
    // Worked out again whenever the home comes back on screen.
    signal_map().connect(sigc::mem_fun(*this, &SimpleHome::updateGreeting));
    updateGreeting();
    rebuild();
}

// An idle callback may still be waiting. It holds just a weak reference to m_self, so after this
// it finds either nothing or a null pointer and leaves the destroyed widget alone.
SimpleHome::~SimpleHome()
{
    *m_self = nullptr;
}

// Depends on its arguments alone, without reading the clock or the settings itself, so any hour
// and name can be tried.
std::string SimpleHome::greeting(Date date, const std::string& timeZone, bool defaultProfile, const std::string& userName,
    const std::string& profileName)
{
    return NewTabGreeting::text(hourOfDay(date, timeZone), NewTabGreeting::name(defaultProfile, userName, profileName));
}

std::string SimpleHome::greeting() const
{
    return greeting(m_environment.clock(), m_environment.timeZone, m_environment.defaultProfile, m_settings.userName.get(),
        m_environment.profileName);
}

void SimpleHome::open(const Url& url)
{
    SimpleModeActions::openAddress(m_store, url);
}

// The grid hands out plain widgets; the cast picks out the tiles and skips anything else.
std::vector<SimpleTile*> SimpleHome::tiles() const
{
    std::vector<SimpleTile*> found;
    for (auto* widget : m_grid->tiles()) {
        if (auto* tile = dynamic_cast<SimpleTile*>(widget))
            found.push_back(tile);
    }
    return found;
}

// Lowering the flag also cancels a waiting idle callback, which checks it before rebuilding, so
// the grid is not built twice.
void SimpleHome::rebuildNow()
{
    m_rebuildScheduled = false;
    rebuild();
}

void SimpleHome::scheduleRebuild()
{
    // A tile's own menu removes its favourite: the tiles are rebuilt once
    // that menu's handler has returned.
    if (m_rebuildScheduled)
        return;
    // Several changes in one turn share a single rebuild: the first raises the flag and queues the
    // callback, the others return early.
    m_rebuildScheduled = true;
    Glib::signal_idle().connect_once([self = std::weak_ptr<SimpleHome*>(m_self)] {
        if (auto home = self.lock(); home && *home && (*home)->m_rebuildScheduled)
            (*home)->rebuildNow();
    });
}

// Replaces all tiles instead of comparing lists. Since that removes the tile whose handler may be
// running, signals should come through scheduleRebuild and not call this directly.
void SimpleHome::rebuild()
{
    m_grid->removeAll();
    const auto& favorites = m_store.favorites.get();
    m_showsSuggestions = favorites.empty();
    if (m_showsSuggestions) {
        for (const auto& suggestion : simpleSuggestions()) {
            // Copied because the tile's handler runs long after the loop variable is gone.
            std::string address = suggestion.address;
            auto* tile = Gtk::make_managed<SimpleTile>(suggestion.label, suggestion.symbol, [this, address] {
                // An address that is no URL opens nothing.
                if (auto url = Url::parse(address))
                    open(*url);
            });
            m_grid->append(*tile);
        }
        return;
    }
    for (const auto& favorite : favorites) {
        // The address and the id are copies, so a tile still works on its own favourite if the
        // list changes before the rebuild.
        Url url = favorite.url;
        Uuid id = favorite.id;
        // The removal handler captures the store and not the home, which it does not need.
        // Capturing this local reference by reference is sound: it refers to the store itself, not
        // to the local name.
        BrowserStore& store = m_store;
        auto* tile = Gtk::make_managed<SimpleTile>(
            favorite, [this, url] { open(url); }, [&store, id] { SimpleModeActions::removeFavorite(store, id); });
        m_grid->append(*tile);
    }
}

// Nothing here runs on a timer, so a greeting left on screen keeps its hour until the home is
// mapped again or the user's name changes.
void SimpleHome::updateGreeting()
{
    m_greeting->set_text(greeting());
}

}
