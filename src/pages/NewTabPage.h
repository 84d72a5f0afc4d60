// The page of a new tab: the window's glass under the chosen backdrop, the greeting with its line of
// the day, an optional clock, the search field that takes the keyboard, up
// to eight favourite tiles, the logo mark and the row of keyboard hints with
// the blocked-tracker count. In private mode nothing personal shows. Typing
// an address or clicking a favourite loads it in this same tab.
#pragma once

#include "design/ColorScheme.h"

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <memory>
#include <string>

namespace vantrel {

struct PageEnvironment;
struct Favorite;
class BrowserTab;
class GlassBackground;
class WallpaperView;

class NewTabPage : public Gtk::Overlay {
public:
    static constexpr size_t favoriteLimit = 8;
    static constexpr double focusDelay = 0.15;

    NewTabPage(PageEnvironment& environment, const std::shared_ptr<BrowserTab>& tab);
    ~NewTabPage() override;

    // What the page shows now (worked out again on every change it reads).
    std::string greetingText() const;
    std::string subtitleLine() const;
    ColorScheme pageColorScheme() const;
    // The backdrop is a photograph (the horizon, a picture, a video) and
    // private browsing is off.
    bool hasPhotoBackdrop() const;

    Gtk::Entry* searchField() { return m_search; }
    Gtk::Label* greetingLabel() { return m_greeting; }
    Gtk::Label* subtitleLabel() { return m_subtitle; }
    // Out of the page while it shows no favourite.
    Gtk::Box& favoritesRow() { return m_favorites; }
    Gtk::Box& hintRow() { return *m_hints; }
    WallpaperView& wallpaper() { return *m_wallpaper; }
    // None while hidden.
    Gtk::Widget* trackerPill();

    // Return in the search field.
    void submitSearch();
    // A click on a favourite tile.
    void openFavoriteHere(const Favorite& favorite);

private:
    // Each part is updated alone when what it reads changes: the search
    // field in particular is never rebuilt, so it keeps the keyboard, the
    // caret and the text being typed whatever else changes on the page.
    void updateBackdrop();
    void updateScheme();
    void updateTop();
    void updateSearch();
    void updateFavorites();
    void updateLogo();
    void updateHints();
    void updateTrackers();
    void refreshClock();

    PageEnvironment& m_environment;
    std::weak_ptr<BrowserTab> m_tab;
    GlassBackground* m_backdrop = nullptr;
    WallpaperView* m_wallpaper = nullptr;
    Gtk::Box* m_photoShade = nullptr;
    Gtk::Box* m_centre = nullptr;
    Gtk::Box* m_top = nullptr;
    Gtk::Label* m_clock = nullptr;
    Gtk::Box* m_greetingBox = nullptr;
    Gtk::Label* m_greeting = nullptr;
    Gtk::Label* m_subtitle = nullptr;
    Gtk::Box* m_searchRow = nullptr;
    Gtk::Entry* m_search = nullptr;
    Gtk::Box m_favorites { Gtk::Orientation::HORIZONTAL, 16 };
    Gtk::Box* m_hints = nullptr;
    Gtk::Box* m_keyHints = nullptr;
    Gtk::Widget* m_logo = nullptr;
    Gtk::Box* m_trackers = nullptr;
    Gtk::Label* m_trackerCount = nullptr;
    std::string m_query;
    sigc::connection m_clockTimer;
    sigc::connection m_focusTimer;
};

}
