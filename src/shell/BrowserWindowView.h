// The content of a browser window: the glass background, the sidebar or top
// bar around the content area, the side panels, the command bar and the
// overlays, laid out from the browser state and the settings. It takes the
// window's dark or light scheme (private mode, or a dark theme) and plays the
// private wipe. Views of other subsystems take their places through
// WindowSlots; a place without a view stays empty.
#pragma once

#include "browser/Animation.h"
#include "platform/Connections.h"
#include "storage/SettingsEnums.h"

#include <giomm/menu.h>
#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>

namespace vantrel {

class BookmarkStore;
class BrowserStore;
class CommandBarView;
class ContentArea;
class DragWatcher;
class GlassBackground;
class HistoryStore;
class MemoryMonitor;
class PrivateWipe;
class SettingsStore;
class SidebarPeek;
class WindowStrip;

class BrowserWindowView : public Gtk::Overlay {
public:
    static constexpr double sidePanelWidth = 356;
    static constexpr double sidePanelInset = 368;
    static constexpr Animation backdropSpring = Animation::spring(0.3, 0.825);

    struct Stores {
        BrowserStore& browser;
        SettingsStore& settings;
        MemoryMonitor& memory;
        DragWatcher& dragWatcher;
        const BookmarkStore* bookmarks { nullptr };
        const HistoryStore* history { nullptr };
    };

    BrowserWindowView(Stores stores, const Glib::RefPtr<Gio::Menu>& primaryMenu, bool offerInstall);
    ~BrowserWindowView() override;

    // The arrangement's inputs, derived from the stores.
    static bool sidebarCollapsed(const BrowserStore& browser, const SettingsStore& settings);
    static bool sidebarTrailing(const SettingsStore& settings);
    static bool sidePanelOpen(const BrowserStore& browser, const SettingsStore& settings);

    // Space around the content area (points), in the sidebar or top layout.
    struct Insets {
        double leading, trailing, top, bottom;
        friend bool operator==(const Insets&, const Insets&) = default;
    };
    struct Arrangement {
        LayoutMode layout;
        bool collapsed;
        bool trailing;
        bool sidePanelOpen;
        double pageGap;
    };
    static Insets contentInsets(const Arrangement& arrangement);
    // The main layout's extra inset on the side panels' side.
    static Insets mainLayoutInsets(const Arrangement& arrangement);
    // Where a starting download's icon flies to, in a window w × h.
    struct Point {
        double x, y;
        friend bool operator==(const Point&, const Point&) = default;
    };
    static Point downloadTarget(double width, double height, bool sidebarVisible);

    bool usesDarkScheme() const;
    // Keeps the scheme class of `window` in step with usesDarkScheme().
    void bindColorScheme(Gtk::Window& window);

    GlassBackground& background() { return *m_background; }
    ContentArea& contentArea() { return *m_contentArea; }
    CommandBarView* commandBar() const { return m_commandBar; }
    Gtk::Widget* commandBackdrop() const { return m_commandBackdrop; }
    SidebarPeek* peekZone() const { return m_peekZone; }
    PrivateWipe& privateWipe() { return *m_wipe; }
    Gtk::Widget* sidebarSlot() const { return m_sidebarSlot; }
    Gtk::Widget* sidePanel() const { return m_sidePanel; }
    // The extension side panel beside the page, and the place that holds it
    // (shown while the panel is).
    Gtk::Widget* extensionPanel() const { return m_extensionPanel; }
    Gtk::Widget& extensionPanelPlace() const { return *m_extensionPanelPlace; }

    // A click on the command bar's darkened backdrop.
    void backdropClicked();

private:
    Arrangement arrangement() const;
    void relayout();
    void scheduleOverlays();
    void updateOverlays();
    void commandBarChanged();
    void updateCommandBar();
    // Gives the keyboard back as `layer` (the command bar's or a side
    // panel) leaves the window, when it has it.
    void giveBackFocus(Gtk::Widget& layer, GWeakRef& focusBefore);
    // A tab came to the front, or the window showed: its page takes the
    // keyboard unless the person is typing or choosing a tab.
    void pageCameToFront();
    void updateSidePanel();
    // The side panel opened, closed or changed: only the panel and the main
    // layout's inset on its side follow.
    void sidePanelChanged();
    void updateScheme();
    void updateSheets();
    void restack();
    Gtk::Window* openSheet(Gtk::Widget* content, const std::string& title, bool ok, bool escapes, std::function<void()> dismissed);

    BrowserStore& m_browser;
    SettingsStore& m_settings;
    MemoryMonitor& m_memory;
    DragWatcher& m_dragWatcher;
    const BookmarkStore* m_bookmarks;
    const HistoryStore* m_history;
    bool m_showInstall;

    GlassBackground* m_background { nullptr };
    Gtk::Box m_main { Gtk::Orientation::VERTICAL, 0 };
    WindowStrip* m_strip { nullptr };
    Gtk::Box* m_layout { nullptr };
    // Kept across layouts (its split ratio lives in it), so owned here.
    std::unique_ptr<ContentArea> m_contentArea;
    // Beside the content area in every layout, so kept across them.
    std::unique_ptr<Gtk::Box> m_extensionPanelPlace;
    Gtk::Widget* m_extensionPanel { nullptr };
    Gtk::Widget* m_sidebarSlot { nullptr };
    Gtk::Widget* m_topBar { nullptr };
    SidebarPeek* m_peekZone { nullptr };
    Gtk::Widget* m_sidePanel { nullptr };
    bool m_sidePanelIsAgents { false };
    Gtk::Widget* m_dropzone { nullptr };
    Gtk::Widget* m_commandLayer { nullptr };
    Gtk::Widget* m_commandBackdrop { nullptr };
    CommandBarView* m_commandBar { nullptr };
    // What had the keyboard when the command bar opened.
    GWeakRef m_focusBeforeCommandBar {};
    // What had the keyboard when the side panel opened.
    GWeakRef m_focusBeforeSidePanel {};
    Gtk::Widget* m_toasts { nullptr };
    Gtk::Widget* m_flyer { nullptr };
    Gtk::Widget* m_updateLayer { nullptr };
    Gtk::Widget* m_logbookPrompt { nullptr };
    PrivateWipe* m_wipe { nullptr };
    Gtk::Widget* m_installPrompt { nullptr };
    // The sheets shown now.
    Gtk::Window* m_spaceEditorSheet { nullptr };
    Gtk::Window* m_themeSheet { nullptr };
    Gtk::Window* m_boostSheet { nullptr };
    bool m_overlaysScheduled { false };
    bool m_wasCollapsed { false };
    std::shared_ptr<BrowserWindowView*> m_self;
    Connections m_connections;
    sigc::connection m_tintConnection;
};

}
