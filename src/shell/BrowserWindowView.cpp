#include "shell/BrowserWindowView.h"

#include "browser/BrowserStore.h"
#include "design/BackdropBlur.h"
#include "design/ColorScheme.h"
#include "design/Fonts.h"
#include "design/Typography.h"
#include "design/GlassBackground.h"
#include "design/VnSheetChrome.h"
#include "platform/Localize.h"
#include "shell/CommandBarView.h"
#include "shell/ContentArea.h"
#include "shell/PrivateWipe.h"
#include "shell/SidebarPeek.h"
#include "shell/ToastStack.h"
#include "shell/WindowSlots.h"
#include "shell/WindowStrip.h"
#include "storage/SettingsStore.h"
#include "web/PageFocus.h"

#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/root.h>

#include <algorithm>

namespace vantrel {

namespace {

// The docked sidebar's place in the window's row: exactly as wide as the
// sidebar's width asks. A row gives a child room up to the width it would
// like, and asks that width for the row's height, which a wrapped text
// (a notice's two-line subtitle) answers with the width it takes on one
// line: a card coming into the sidebar's activity area would widen the
// sidebar and push the page aside until it left.
class SidebarPlace : public Gtk::Widget {
public:
    explicit SidebarPlace(Gtk::Widget& sidebar)
        : Glib::ObjectBase("VantrelSidebarPlace")
        , m_sidebar(&sidebar)
    {
        sidebar.set_parent(*this);
        // GTK finalizes the place before its C++ destructor runs: the
        // sidebar goes with its dispose.
        signal_destroy().connect([this] { release(); });
    }
    ~SidebarPlace() override { release(); }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override
    {
        minimum = natural = 0;
        minimumBaseline = naturalBaseline = -1;
        if (!m_sidebar || !m_sidebar->get_visible())
            return;
        if (orientation == Gtk::Orientation::HORIZONTAL) {
            int ignored = 0;
            m_sidebar->measure(orientation, -1, minimum, ignored, minimumBaseline, naturalBaseline);
            natural = minimum;
            minimumBaseline = naturalBaseline = -1;
            return;
        }
        m_sidebar->measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    }

    void size_allocate_vfunc(int width, int height, int baseline) override
    {
        if (m_sidebar && m_sidebar->get_visible())
            m_sidebar->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    }

private:
    void release()
    {
        if (m_sidebar)
            m_sidebar->unparent();
        m_sidebar = nullptr;
    }

    Gtk::Widget* m_sidebar;
};

}

BrowserWindowView::BrowserWindowView(Stores stores, const Glib::RefPtr<Gio::Menu>& primaryMenu, bool offerInstall)
    : m_browser(stores.browser)
    , m_settings(stores.settings)
    , m_memory(stores.memory)
    , m_dragWatcher(stores.dragWatcher)
    , m_bookmarks(stores.bookmarks)
    , m_history(stores.history)
    , m_showInstall(offerInstall)
    , m_self(std::make_shared<BrowserWindowView*>(this))
{
    add_css_class("vn-browser-window");
    m_background = Gtk::make_managed<GlassBackground>(m_settings);
    set_child(*m_background);

    m_strip = Gtk::make_managed<WindowStrip>(m_browser, m_memory, primaryMenu);
    m_main.append(*m_strip);
    m_contentArea = std::make_unique<ContentArea>(m_browser, m_settings, m_dragWatcher);
    m_extensionPanelPlace = std::make_unique<Gtk::Box>();
    m_extensionPanelPlace->add_css_class("vn-extension-panel-slot");
    m_extensionPanelPlace->set_hexpand(false);
    if (WindowSlots::extensionPanel && (m_extensionPanel = WindowSlots::extensionPanel(m_browser, m_settings))) {
        m_extensionPanelPlace->append(*m_extensionPanel);
        m_connections += m_extensionPanel->property_visible().signal_changed().connect([this] {
            m_extensionPanelPlace->set_visible(m_extensionPanel->get_visible());
        });
    }
    m_extensionPanelPlace->set_visible(m_extensionPanel && m_extensionPanel->get_visible());
    m_main.set_hexpand(true);
    m_main.set_vexpand(true);
    add_overlay(m_main);
    set_measure_overlay(m_main, true);
    // The glass floating over the window (the command bar, the toasts, the
    // drawers) blurs the main layout behind it.
    BackdropBlur::markBackdrop(*this, &m_main);

    m_wipe = Gtk::make_managed<PrivateWipe>(m_browser.privateMode.get());
    add_overlay(*m_wipe);

    // The side panel is as wide as the window makes room for, whatever its
    // content would like: a row of chips that would rather be one line
    // wraps inside it instead of widening it over the page.
    signal_get_child_position().connect([this](Gtk::Widget* child, Gdk::Rectangle& allocation) {
        if (!m_sidePanel || child != m_sidePanel)
            return false;
        int width = std::min(get_width(), static_cast<int>(sidePanelWidth) + child->get_margin_start() + child->get_margin_end());
        int x = child->get_halign() == Gtk::Align::START ? 0 : get_width() - width;
        allocation = Gdk::Rectangle(x, 0, width, get_height());
        return true;
    }, false);

    m_wasCollapsed = sidebarCollapsed(m_browser, m_settings);
    auto relayoutSoon = [this] {
        relayout();
        scheduleOverlays();
    };
    m_connections += m_settings.layout.changed().connect(relayoutSoon);
    m_connections += m_settings.sidebarOnRight.changed().connect(relayoutSoon);
    m_connections += m_settings.sidebarWidth.changed().connect(relayoutSoon);
    m_connections += m_settings.compactMode.changed().connect(relayoutSoon);
    m_connections += m_settings.pageGap.changed().connect(relayoutSoon);
    m_connections += m_settings.aiEnabled.changed().connect(relayoutSoon);
    m_connections += m_browser.sidebarHidden.changed().connect(relayoutSoon);
    // A side panel coming or going leaves the sidebar and the page as they
    // are: rebuilt with them, a sidebar of a thousand tabs held the panel's
    // first frame back by a tenth of a second.
    m_connections += m_browser.showAgents.changed().connect(sigc::mem_fun(*this, &BrowserWindowView::sidePanelChanged));
    m_connections += m_browser.library.changed().connect(sigc::mem_fun(*this, &BrowserWindowView::sidePanelChanged));
    m_connections += m_browser.commandBar.changed().connect(sigc::mem_fun(*this, &BrowserWindowView::commandBarChanged));
    m_connections += m_browser.logbookPrompt.changed().connect(sigc::mem_fun(*this, &BrowserWindowView::scheduleOverlays));
    m_connections += m_browser.showSpaceEditor.changed().connect(sigc::mem_fun(*this, &BrowserWindowView::scheduleOverlays));
    m_connections += m_browser.showTheme.changed().connect(sigc::mem_fun(*this, &BrowserWindowView::scheduleOverlays));
    m_connections += m_browser.showBoost.changed().connect(sigc::mem_fun(*this, &BrowserWindowView::scheduleOverlays));
    m_connections += m_browser.privateMode.changed().connect([this] {
        m_wipe->setActive(m_browser.privateMode.get());
        updateScheme();
    });
    m_connections += m_browser.changes().connect([this](const BrowserStoreChange& change) {
        if (change.spacesChanged)
            updateScheme();
    });
    // The page that comes to the front has the keyboard, as in every
    // browser: a tab shown (by a click, a key, or an address handed over
    // from outside) and the window's first page.
    m_connections += m_browser.selectedID.changed().connect(sigc::mem_fun(*this, &BrowserWindowView::pageCameToFront));
    signal_map().connect(sigc::mem_fun(*this, &BrowserWindowView::pageCameToFront));

    relayout();
    updateScheme();
    updateOverlays();
}

BrowserWindowView::~BrowserWindowView()
{
    g_weak_ref_clear(&m_focusBeforeCommandBar);
    g_weak_ref_clear(&m_focusBeforeSidePanel);
    *m_self = nullptr;
    m_connections.clear();
    m_tintConnection.disconnect();
    if (m_contentArea->get_parent())
        m_contentArea->unparent();
    if (m_extensionPanelPlace->get_parent())
        m_extensionPanelPlace->unparent();
    for (auto** sheet : { &m_spaceEditorSheet, &m_themeSheet, &m_boostSheet }) {
        if (*sheet) {
            auto* window = *sheet;
            *sheet = nullptr;
            window->close();
        }
    }
}

bool BrowserWindowView::sidebarCollapsed(const BrowserStore& browser, const SettingsStore& settings)
{
    return browser.sidebarHidden.get() || settings.compactMode.get();
}

bool BrowserWindowView::sidebarTrailing(const SettingsStore& settings)
{
    return settings.sidebarOnRight.get() && WindowSlots::shownLayout(settings.layout.get()) == LayoutMode::sidebar;
}

bool BrowserWindowView::sidePanelOpen(const BrowserStore& browser, const SettingsStore& settings)
{
    return (browser.showAgents.get() && settings.aiEnabled.get()) || browser.library.get().has_value();
}

BrowserWindowView::Insets BrowserWindowView::contentInsets(const Arrangement& arrangement)
{
    double gap = arrangement.pageGap;
    if (arrangement.layout == LayoutMode::top)
        return { gap, gap, 0, gap };
    double sidebarSide = arrangement.collapsed ? 8 : 0;
    // The window strip above the layout is the 30-point top inset that a
    // collapsed or trailing sidebar leaves for the window's buttons.
    double top = arrangement.collapsed || arrangement.trailing ? 0 : gap;
    if (arrangement.trailing)
        return { gap, sidebarSide, top, gap };
    return { sidebarSide, gap, top, gap };
}

BrowserWindowView::Insets BrowserWindowView::mainLayoutInsets(const Arrangement& arrangement)
{
    double inset = arrangement.sidePanelOpen ? sidePanelInset : 0;
    // The panels open opposite the sidebar: on the left for a trailing one.
    if (arrangement.trailing)
        return { inset, 0, 0, 0 };
    return { 0, inset, 0, 0 };
}

BrowserWindowView::Point BrowserWindowView::downloadTarget(double width, double height, bool sidebarVisible)
{
    if (sidebarVisible)
        return { 210, height - 28 };
    return { width - 150, 24 };
}

BrowserWindowView::Arrangement BrowserWindowView::arrangement() const
{
    return {
        WindowSlots::shownLayout(m_settings.layout.get()),
        sidebarCollapsed(m_browser, m_settings),
        sidebarTrailing(m_settings),
        sidePanelOpen(m_browser, m_settings),
        m_settings.pageGap.get(),
    };
}

bool BrowserWindowView::usesDarkScheme() const
{
    return m_background->isDark();
}

void BrowserWindowView::bindColorScheme(Gtk::Window& window)
{
    m_background->bindColorScheme(window);
}

void BrowserWindowView::updateScheme()
{
    m_background->setPrivateMode(m_browser.privateMode.get());
    auto workspace = m_browser.currentWorkspace();
    m_background->setWorkspaceTint(workspace ? workspace->tint.get() : std::nullopt);
    // A space's tint changes on its own (the colour workshop, the space
    // editor): the glass follows the current space's.
    m_tintConnection.disconnect();
    if (workspace)
        m_tintConnection = workspace->tint.changed().connect([this] { updateScheme(); });
}

void BrowserWindowView::relayout()
{
    Arrangement now = arrangement();
    bool collapsed = now.collapsed;
    // The sidebar coming back takes the peeking copy away at once.
    if (m_wasCollapsed && !collapsed && m_peekZone)
        m_peekZone->reset();
    m_wasCollapsed = collapsed;

    if (m_layout) {
        m_contentArea->unparent();
        m_extensionPanelPlace->unparent();
        m_main.remove(*m_layout);
        m_layout = nullptr;
        m_sidebarSlot = nullptr;
        m_topBar = nullptr;
    }
    Insets content = contentInsets(now);
    Insets main = mainLayoutInsets(now);
    m_contentArea->set_margin_start(static_cast<int>(content.leading));
    m_contentArea->set_margin_end(static_cast<int>(content.trailing));
    m_contentArea->set_margin_top(static_cast<int>(content.top));
    m_contentArea->set_margin_bottom(static_cast<int>(content.bottom));
    // The extension panel follows the page, with the page's gaps around it.
    m_extensionPanelPlace->set_margin_top(static_cast<int>(content.top));
    m_extensionPanelPlace->set_margin_bottom(static_cast<int>(content.bottom));
    m_extensionPanelPlace->set_margin_start(static_cast<int>(std::max(0.0, now.pageGap - content.trailing)));
    m_extensionPanelPlace->set_margin_end(static_cast<int>(now.trailing ? 0 : now.pageGap));

    if (now.layout == LayoutMode::top) {
        m_layout = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
        if (WindowSlots::topBar && (m_topBar = WindowSlots::topBar(m_browser, m_settings)))
            m_layout->append(*m_topBar);
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
        row->set_vexpand(true);
        row->append(*m_contentArea);
        row->append(*m_extensionPanelPlace);
        m_layout->append(*row);
    } else {
        m_layout = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
        if (!collapsed) {
            // The docked sidebar's place; empty until the sidebar is installed.
            m_sidebarSlot = WindowSlots::sidebar ? WindowSlots::sidebar(m_browser, m_settings, false) : nullptr;
            if (!m_sidebarSlot)
                m_sidebarSlot = Gtk::make_managed<Gtk::Box>();
            m_sidebarSlot->add_css_class("vn-sidebar-slot");
            m_sidebarSlot->set_size_request(static_cast<int>(m_settings.sidebarWidth.get()), -1);
            m_sidebarSlot->set_hexpand(false);
        }
        Gtk::Widget* place = nullptr;
        if (m_sidebarSlot) {
            place = Gtk::make_managed<SidebarPlace>(*m_sidebarSlot);
            place->set_hexpand(false);
            place->set_vexpand(true);
        }
        if (place && !now.trailing)
            m_layout->append(*place);
        m_layout->append(*m_contentArea);
        m_layout->append(*m_extensionPanelPlace);
        if (place && now.trailing)
            m_layout->append(*place);
    }
    m_strip->setMemoryChipShown(m_topBar == nullptr);
    m_layout->set_vexpand(true);
    m_layout->set_margin_start(static_cast<int>(main.leading));
    m_layout->set_margin_end(static_cast<int>(main.trailing));
    m_main.append(*m_layout);

    // The peek zone exists only while the sidebar layout's sidebar is hidden.
    bool wantsPeek = collapsed && now.layout == LayoutMode::sidebar;
    if (wantsPeek && !m_peekZone) {
        m_peekZone = Gtk::make_managed<SidebarPeek>(m_browser, m_settings);
        add_overlay(*m_peekZone);
    } else if (!wantsPeek && m_peekZone) {
        remove_overlay(*m_peekZone);
        m_peekZone = nullptr;
    }
    if (m_peekZone) {
        m_peekZone->set_halign(now.trailing ? Gtk::Align::END : Gtk::Align::START);
        m_peekZone->set_margin_top(WindowStrip::height);
    }
    updateSidePanel();
    restack();
}

void BrowserWindowView::sidePanelChanged()
{
    Insets main = mainLayoutInsets(arrangement());
    if (m_layout) {
        m_layout->set_margin_start(static_cast<int>(main.leading));
        m_layout->set_margin_end(static_cast<int>(main.trailing));
    }
    updateSidePanel();
    restack();
    scheduleOverlays();
}

void BrowserWindowView::updateSidePanel()
{
    bool agents = m_browser.showAgents.get() && m_settings.aiEnabled.get();
    bool library = !agents && m_browser.library.get().has_value();
    bool trailingSidebar = sidebarTrailing(m_settings);
    bool keep = m_sidePanel && ((agents && m_sidePanelIsAgents) || (library && !m_sidePanelIsAgents));
    if (m_sidePanel && !keep) {
        // The keyboard leaves the panel before the panel leaves the window.
        // Removed with the focus inside, the panel could leave the window
        // holding its text field as the focus although the field was no
        // longer in it: the keys went to that field, no shortcut reached the
        // window, and Ctrl+E could not open the panel again.
        giveBackFocus(*m_sidePanel, m_focusBeforeSidePanel);
        remove_overlay(*m_sidePanel);
        m_sidePanel = nullptr;
    }
    if (!m_sidePanel && (agents || library)) {
        const auto& factory = agents ? WindowSlots::agentPanel : WindowSlots::libraryPanel;
        if (factory && (m_sidePanel = factory(m_browser, m_settings))) {
            // A panel that takes the keyboard as it opens gives it back
            // where it was.
            GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(gobj()));
            g_weak_ref_set(&m_focusBeforeSidePanel, root ? gtk_root_get_focus(root) : nullptr);
            m_sidePanelIsAgents = agents;
            m_sidePanel->set_size_request(static_cast<int>(sidePanelWidth), -1);
            m_sidePanel->set_valign(Gtk::Align::FILL);
            add_overlay(*m_sidePanel);
        }
    }
    if (m_sidePanel) {
        m_sidePanel->set_halign(trailingSidebar ? Gtk::Align::START : Gtk::Align::END);
        m_sidePanel->set_margin_top(10 + (trailingSidebar ? 22 : 0) + WindowStrip::height);
        m_sidePanel->set_margin_bottom(10);
        m_sidePanel->set_margin_start(trailingSidebar ? 10 : 0);
        m_sidePanel->set_margin_end(trailingSidebar ? 0 : 10);
    }
}

void BrowserWindowView::scheduleOverlays()
{
    // Applied on the next turn: a bar or a sheet often closes from one of its
    // own buttons, which must finish before the view goes. Ahead of the next
    // frame, though: while frames are slow to draw (software rendering, many
    // pages) a lower priority would leave a closed bar on screen for seconds.
    if (m_overlaysScheduled)
        return;
    m_overlaysScheduled = true;
    Glib::signal_idle().connect_once(
        [self = std::weak_ptr<BrowserWindowView*>(m_self)] {
            if (auto view = self.lock(); view && *view) {
                (*view)->m_overlaysScheduled = false;
                (*view)->updateOverlays();
            }
        },
        Glib::PRIORITY_HIGH_IDLE);
}

void BrowserWindowView::updateOverlays()
{
    m_overlaysScheduled = false;
    auto addOnce = [this](Gtk::Widget*& slot, const WindowSlots::Factory& factory) {
        if (!slot && factory && (slot = factory(m_browser, m_settings)))
            add_overlay(*slot);
    };
    addOnce(m_dropzone, WindowSlots::dropzoneDrawer);
    if (!m_toasts) {
        m_toasts = Gtk::make_managed<ToastStack>(m_browser, m_settings);
        add_overlay(*m_toasts);
    }
    addOnce(m_flyer, WindowSlots::downloadFlyer);
    addOnce(m_updateLayer, WindowSlots::updateLayer);

    auto prompt = m_browser.logbookPrompt.get();
    if (m_logbookPrompt) {
        remove_overlay(*m_logbookPrompt);
        m_logbookPrompt = nullptr;
    }
    if (prompt && WindowSlots::logbookPrompt && (m_logbookPrompt = WindowSlots::logbookPrompt(m_browser, prompt)))
        add_overlay(*m_logbookPrompt);

    if (m_showInstall && !m_installPrompt && WindowSlots::installPrompt) {
        m_installPrompt = WindowSlots::installPrompt([self = std::weak_ptr<BrowserWindowView*>(m_self)] {
            if (auto view = self.lock(); view && *view) {
                (*view)->m_showInstall = false;
                (*view)->scheduleOverlays();
            }
        });
        if (m_installPrompt)
            add_overlay(*m_installPrompt);
    } else if (!m_showInstall && m_installPrompt) {
        remove_overlay(*m_installPrompt);
        m_installPrompt = nullptr;
    }

    updateCommandBar();
    updateSheets();
    restack();
}

void BrowserWindowView::commandBarChanged()
{
    if (!m_browser.commandBar.get()) {
        // The bar often closes from one of its own handlers: it goes on the
        // next turn.
        scheduleOverlays();
        return;
    }
    // An opening shows at once, so the keys typed right after the shortcut
    // reach the field. A bar still on screen (closed and opened again before
    // it went, or opened anew while open) starts over from the new state.
    if (m_commandBar) {
        m_commandBar->reopen();
        return;
    }
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(gobj()));
    g_weak_ref_set(&m_focusBeforeCommandBar, root ? gtk_root_get_focus(root) : nullptr);
    updateCommandBar();
    restack();
    if (m_commandBar)
        m_commandBar->focusField();
}

void BrowserWindowView::updateCommandBar()
{
    bool open = m_browser.commandBar.get().has_value();
    if (open && !m_commandLayer) {
        auto* layer = Gtk::make_managed<Gtk::Overlay>();
        layer->add_css_class("vn-command-layer");
        auto* backdrop = Gtk::make_managed<Gtk::Box>();
        backdrop->add_css_class("vn-command-backdrop");
        backdrop->set_hexpand(true);
        backdrop->set_vexpand(true);
        auto click = Gtk::GestureClick::create();
        click->signal_released().connect([this](int, double, double) { backdropClicked(); });
        backdrop->add_controller(click);
        layer->set_child(*backdrop);
        m_commandBar = Gtk::make_managed<CommandBarView>(CommandBarSources { m_browser, m_settings, m_bookmarks, m_history });
        layer->add_overlay(*m_commandBar);
        m_commandBackdrop = backdrop;
        m_commandLayer = layer;
        add_overlay(*layer);
    } else if (!open && m_commandLayer) {
        giveBackFocus(*m_commandLayer, m_focusBeforeCommandBar);
        remove_overlay(*m_commandLayer);
        m_commandLayer = nullptr;
        m_commandBackdrop = nullptr;
        m_commandBar = nullptr;
    }
}

// The bar's field (or the side panel's search) holds the window's focus;
// taken out of the window, it would pass the focus to the window's first
// focusable widget, its close button, so that the next Return would close
// the window. The keyboard goes to the page in front (the address just
// opened there, or the page Escape returns to) once it shows, or, when the
// tab in front shows no web page, back to what had it before the layer
// opened.
void BrowserWindowView::giveBackFocus(Gtk::Widget& leaving, GWeakRef& focusBefore)
{
    GtkWidget* layer = GTK_WIDGET(leaving.gobj());
    GtkRoot* root = gtk_widget_get_root(layer);
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    auto* previous = static_cast<GtkWidget*>(g_weak_ref_get(&focusBefore));
    g_weak_ref_set(&focusBefore, nullptr);
    bool layerHasIt = focus && (focus == layer || gtk_widget_is_ancestor(focus, layer));
    if (layerHasIt) {
        gtk_root_set_focus(root, nullptr);
        if (!focusPageInFront(m_browser, root) && previous && gtk_widget_get_root(previous) == root
            && !gtk_widget_is_ancestor(previous, layer) && gtk_widget_is_drawable(previous))
            gtk_widget_grab_focus(previous);
    }
    if (previous)
        g_object_unref(previous);
}

// Looked at on the next turn: the pane shows the tab, and wakes its page,
// in the same turn as the selection changes, and a window being shown has
// first given its keyboard to its first control.
void BrowserWindowView::pageCameToFront()
{
    Glib::signal_idle().connect_once([self = std::weak_ptr<BrowserWindowView*>(m_self)] {
        auto view = self.lock();
        if (!view || !*view)
            return;
        if (GtkRoot* root = gtk_widget_get_root(GTK_WIDGET((*view)->gobj())))
            focusPageInFront((*view)->m_browser, root, PageFocusRule::unlessTypingOrChoosing);
    });
}

void BrowserWindowView::backdropClicked()
{
    if (m_browser.commandBar.get())
        m_browser.perform(backdropSpring, [this] { m_browser.commandBar.set(std::nullopt); });
}

Gtk::Window* BrowserWindowView::openSheet(Gtk::Widget* content, const std::string& title, bool ok, bool escapes, std::function<void()> dismissed)
{
    auto* sheet = new Gtk::Window();
    sheet->add_css_class("vn-sheet");
    // The name the desktop's window list and screen readers give it.
    sheet->set_title(title);
    sheet->set_modal(true);
    sheet->set_decorated(false);
    // Closed, a window is destroyed without its hide signal: hidden instead,
    // it says it was dismissed (so its command opens it again) and lets go.
    sheet->set_hide_on_close(true);
    if (auto* parent = dynamic_cast<Gtk::Window*>(get_root()))
        sheet->set_transient_for(*parent);
    auto* chrome = Gtk::make_managed<VnSheetChrome>(*content, ok, escapes, [sheet] { sheet->close(); });
    sheet->set_child(*chrome);
    sheet->signal_hide().connect([sheet, dismissed] {
        dismissed();
        Glib::signal_idle().connect_once([sheet] { delete sheet; });
    });
    sheet->present();
    return sheet;
}

void BrowserWindowView::updateSheets()
{
    struct Sheet {
        Observable<bool>& flag;
        Gtk::Window*& window;
        bool ok;
        bool escapes;
        // What the honest toast names while the sheet's view is not built.
        const char* name;
        const char* icon;
        std::function<std::string()> title;
        std::function<Gtk::Widget*()> content;
    };
    Sheet sheets[] = {
        { m_browser.showSpaceEditor, m_spaceEditorSheet, false, false, "L'éditeur d'espace", "square.and.pencil",
            [this] { return L(m_browser.spaceEditorTarget.get() ? "Modifier l'espace" : "Nouvel espace"); },
            [this]() -> Gtk::Widget* { return WindowSlots::spaceEditor ? WindowSlots::spaceEditor(m_browser, m_browser.spaceEditorTarget.get()) : nullptr; } },
        { m_browser.showTheme, m_themeSheet, true, true, "L'atelier de couleurs", "paintpalette", [] { return L("Couleurs du verre"); },
            [this]() -> Gtk::Widget* { return WindowSlots::themeEditor ? WindowSlots::themeEditor(m_browser, m_settings) : nullptr; } },
        { m_browser.showBoost, m_boostSheet, true, true, "Booster ce site", "wand.and.stars", [] { return L("Booster ce site"); },
            [this]() -> Gtk::Widget* {
                auto tab = m_browser.activeTab();
                if (tab && !tab->internalPage.get())
                    return WindowSlots::boostPanel ? WindowSlots::boostPanel(m_browser, tab) : nullptr;
                auto* text = Gtk::make_managed<Gtk::Label>(L("Ouvrez un site pour le booster."));
                applyFont(*text, uiFontName(FontWeight::regular), 13);
                text->set_margin(30);
                text->set_margin_top(40);
                return text;
            } },
    };
    for (auto& sheet : sheets) {
        if (sheet.flag.get() && !sheet.window) {
            auto* content = sheet.content();
            if (!content) {
                // The sheet's part installs its view at start; without it the
                // flag goes back rather than stay up with nothing shown.
                sheet.flag.set(false);
                g_warning("The sheet \"%s\" has no installed view.", sheet.name);
                continue;
            }
            Observable<bool>* flag = &sheet.flag;
            Gtk::Window** window = &sheet.window;
            auto self = std::weak_ptr<BrowserWindowView*>(m_self);
            sheet.window = openSheet(content, sheet.title(), sheet.ok, sheet.escapes, [self, flag, window] {
                if (auto view = self.lock(); view && *view) {
                    *window = nullptr;
                    flag->set(false);
                }
            });
        } else if (!sheet.flag.get() && sheet.window) {
            auto* window = sheet.window;
            sheet.window = nullptr;
            window->close();
        }
    }
}

void BrowserWindowView::restack()
{
    // Back to front, in the window's order of layers.
    for (Gtk::Widget* layer : { static_cast<Gtk::Widget*>(&m_main), static_cast<Gtk::Widget*>(m_peekZone), m_sidePanel, m_dropzone, m_commandLayer,
             m_toasts, m_flyer, m_updateLayer, m_logbookPrompt, static_cast<Gtk::Widget*>(m_wipe), m_installPrompt }) {
        if (layer)
            gtk_widget_insert_before(layer->gobj(), GTK_WIDGET(gobj()), nullptr);
    }
}

}
