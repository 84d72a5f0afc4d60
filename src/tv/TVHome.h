// The TV home: over the backdrop, a darkening shade and a glow in the
// focused tile's colour; the section bar with the emblem and a clock; the
// hero (the greeting, or the focused tile's title and what Return does);
// the shelves of the chosen section, scrolled so that the focused row stays
// in view, with the rows far from the focus dimmed; the big logo of a
// focused channel; and the hints bar. Everything it shows comes from the
// TV model, the stores, the settings and the time. The keyboard focus
// follows the model's focus (and the model follows focus moved by Tab); the
// pointer focuses the tile it moves onto, a click opens a tile or a section.
#pragma once

#include "design/AnimatedValue.h"
#include "design/Color.h"
#include "platform/Connections.h"
#include "platform/Date.h"
#include "storage/ZelthProfile.h"
#include "tv/TVModel.h"
#include "tv/TVTileBase.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class BrowserStore;
class ProfileAvatar;
class SettingsStore;
class TVHomeFade;
class TVHomeGlow;
class TVLogo;
class TVRow;
class TVStore;

class TVHome : public Gtk::Overlay {
public:
    // The time and the profile the greeting is made from.
    struct Environment {
        Clock clock { now };
        // The Olson zone of the hour; empty is the system's.
        std::string timeZone {};
        ZelthProfile profile { ZelthProfile::defaultProfile };

        // The running program's: the clock, the system's zone, the current
        // profile.
        static Environment current();
    };

    // What the home stands on and the emblem of its bar, built by whoever
    // shows the home; each defaults to a plain stand-in.
    struct Decor {
        std::function<Gtk::Widget*()> backdrop;
        std::function<Gtk::Widget*()> mark;
    };

    // Rows two or more steps from the focused one are dimmed to this.
    static constexpr double distantRowOpacity = 0.55;
    // Big rows' tiles and the others', as parts of the tile width.
    static constexpr double bigTileScale = 1.18;
    static constexpr double tileScale = 0.86;
    // The glow's colour while no tile is focused, and its opacity then.
    static constexpr const char* restingGlowColor = "#7EA8FF";
    static constexpr double restingGlowOpacity = 0.4;
    static constexpr TimedCurve glowCurve { 0.9, CubicBezier::easeInOut() };
    // How many steps the glow's colour change takes where the screen is
    // drawn without a graphics card.
    static constexpr int softwareGlowSteps = 6;
    static constexpr TimedCurve heroCurve { 0.35, CubicBezier::easeInOut() };
    static constexpr Spring logoSpring { 0.5, 0.85 };
    static constexpr Spring rowScrollSpring { 0.45, 0.86 };
    // The point of the focused row (and of the visible area) that line up.
    static constexpr double rowAnchor = 0.15;
    static constexpr double markWidth = 72;
    // The height of the hints band under the list: the assistant dock's
    // closed pill (58 high, 40 from the window's bottom) lies in it.
    static constexpr int bottomBandHeight = 100;

    TVHome(TVModel& model, BrowserStore& browser, TVStore& tv, SettingsStore& settings, std::function<void(const TVItem&)> activate,
        Environment environment = Environment::current(), Decor decor = {});
    ~TVHome() override;

    // The rules of the home, pure.
    // "Bonjour" from 5 h to 17 h, else "Bonsoir", then ", " and the name
    // when there is one: the user's name on the default profile, else the
    // profile's own.
    static std::string greeting(Date date, const std::string& timeZone, const ZelthProfile& profile, const std::string& userName);
    // The tile width for a home `width` points wide: a fifth of what the
    // margins leave, at most 320.
    static double tileWidth(double width);
    static double tileWidth(double width, bool big);
    // The opacity of row `row` while `focusedRow` holds the focus.
    static double rowOpacity(int row, int focusedRow);
    // The item at (row, col) of `shelves`, if that names one.
    static std::optional<TVItem> focusedItem(const std::vector<TVShelf>& shelves, int row, int col);
    // What the hero's pill says Return does.
    static std::string actionText(const TVItem& item);
    // The hero's title size and the big logo's side for a home `height`
    // points high.
    static double heroTitleSize(double height);
    static double logoSize(double height);
    // The widest the big logo may be drawn in a home `width` × `height`
    // points: its side, or the trailing part of the screen when that is
    // wider.
    static double logoBoxWidth(double width, double height);
    // The scroll position that puts the anchor point of a row (`top` and
    // `height` in the list) on the anchor point of a `page` high view of a
    // list `content` high, kept within the list.
    // `above`: the top of the row above (its title's) and the bottom of its
    // tiles, in the list's coordinates, when there is one; that row shows
    // whole or not at all.
    static double scrollTarget(double top, double height, double page, double content, std::optional<std::pair<double, double>> above = std::nullopt);
    // How long after `date` the next minute starts.
    static double secondsToNextMinute(Date date);

    // Opens section `index` at its first tile ("Recherche" opens the
    // assistant too).
    void selectSection(int index);
    // Moves the keyboard focus to the pill or tile the model focuses.
    void applyFocus();

    std::string greeting() const;
    // The item the model focuses, if any.
    std::optional<TVItem> focusedItem() const;
    // The glow's colour, opacity included, as it will rest.
    Color glowTarget() const;

    // The widgets as built now, for the views and tests that read them.
    const std::vector<Gtk::Button*>& sectionPills() const { return m_pills; }
    const std::vector<std::vector<Gtk::Button*>>& tiles() const { return m_tiles; }
    const std::vector<TVRow*>& rows() const { return m_rows; }
    Gtk::Label& heroTitle() { return *m_title; }
    // The size the title is drawn at, after shrinking to fit.
    double heroTitleFontSize() const { return m_appliedTitleSize; }
    Gtk::Label& heroSubtitle() { return *m_subtitle; }
    Gtk::Label& actionLabel() { return *m_actionText; }
    Gtk::Widget& actionPill() { return *m_action; }
    Gtk::Widget& profileLine() { return *m_profileLine; }
    Gtk::Label& clockLabel() { return m_clock; }
    Gtk::ScrolledWindow& shelvesScroller() { return m_scroller; }
    // The big logo of the focused channel, none otherwise.
    TVLogo* bigLogo() const { return m_logo; }
    // The layer of the glow's light, over the backdrop and its shade.
    Gtk::Widget& glowLayer();
    // Whether the glow has taken its target colour and stopped moving.
    bool glowAtRest() const;
    Gtk::Widget& backdrop() { return *m_backdrop; }
    bool isScrolling() const { return m_scroll.isAnimating(); }
    // Whether nothing of the home moves: the list, its rows, the hero's
    // lines and the big logo rest where they end.
    bool isSettled() const;
    double currentTileWidth() const { return m_tileWidth; }
    // The widget the model's focus designates, or none.
    Gtk::Widget* focusedWidget() const;

    // Shows the time now and again at the start of each minute.
    void updateClock();

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void buildBar(Gtk::Widget* mark);
    void buildHero();
    void buildHints();
    void sizeChanged();
    void applySize();
    void rebuild();
    void updatePills();
    void updateHero();
    void fitTitle();
    void updateLogo(const std::optional<TVItem>& item);
    void reserveLogoWidth();
    bool placeLogo(Gtk::Widget* child, Gdk::Rectangle& allocation);
    void rowChanged();
    void sectionChanged();
    void scrollToRow(int row, bool animated);
    void scheduleClock();
    void pointerMoved(double x, double y, bool real);
    Gtk::Button* makeTile(const TVItem& item, bool big, bool focused, int row, int col);

    TVModel& m_model;
    BrowserStore& m_browser;
    TVStore& m_tv;
    SettingsStore& m_settings;
    TVTileContext m_tileContext;
    std::function<void(const TVItem&)> m_activate;
    Environment m_environment;

    Gtk::Widget* m_backdrop { nullptr };
    Gtk::Widget* m_shade { nullptr };
    TVHomeGlow* m_glow { nullptr };
    Gtk::Box m_logoPlace;
    TVHomeFade* m_logoFade { nullptr };
    TVLogo* m_logo { nullptr };
    std::string m_logoID;

    Gtk::Box m_column;
    Gtk::Box m_bar;
    Gtk::Label m_clock;
    Gtk::Box m_hero;
    Gtk::Box m_heroLines;
    // The hero's lines, owned by the fades that bring them in.
    Gtk::Label* m_title { nullptr };
    Gtk::Label* m_subtitle { nullptr };
    Gtk::Box* m_action { nullptr };
    Gtk::Label* m_actionText { nullptr };
    Gtk::Box* m_profileLine { nullptr };
    Gtk::Label* m_profileName { nullptr };
    ProfileAvatar* m_avatar { nullptr };
    std::vector<TVHomeFade*> m_heroFades;
    std::optional<std::string> m_heroID;
    double m_titleSize;
    double m_appliedTitleSize { 0 };
    Gtk::ScrolledWindow m_scroller;
    Gtk::Box* m_shelves { nullptr };
    Gtk::Box m_hints;

    std::vector<Gtk::Button*> m_pills;
    std::vector<std::vector<Gtk::Button*>> m_tiles;
    std::vector<TVShelf> m_shown;
    std::vector<TVRow*> m_rows;
    Gtk::Widget* m_marked { nullptr };
    bool m_rebuilding { false };
    double m_tileWidth;
    int m_sizeWidth { 0 };
    int m_sizeHeight { 0 };
    bool m_sizePending { false };
    AnimatedValue m_scroll;
    int m_pendingScrollRow { -2 };
    // The tile the pointer was last moved onto, and where it was.
    std::string m_hovered;
    std::optional<std::pair<double, double>> m_pointer;
    sigc::connection m_clockTimer;
    // Work left for after this layout; cut when the home goes.
    sigc::connection m_sizeIdle;
    sigc::connection m_scrollIdle;
    sigc::connection m_roomIdle;
    Connections m_connections;
};

}
