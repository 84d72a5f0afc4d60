#include "simple/SimpleModeView.h"

#include "browser/BrowserStore.h"
#include "browser/UrlForInput.h"
#include "design/ColorScheme.h"
#include "design/VnSheetChrome.h"
#include "platform/Localize.h"
#include "shell/PaneView.h"
#include "shell/WindowSlots.h"
#include "simple/BigButton.h"
#include "simple/PageChip.h"
#include "simple/SimpleHelp.h"
#include "simple/SimpleModeActions.h"
#include "simple/SimpleSearchField.h"
#include "simple/SimpleStylesheet.h"
#include "storage/SettingsStore.h"

#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/root.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/windowhandle.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vantrel {

using SimpleModeActions::KeepState;

SimpleModeView::SimpleModeView(BrowserStore& store, SettingsStore& settings, SimpleHome::Environment home)
    : m_store(store)
    , m_settings(settings)
    , m_homeEnvironment(std::move(home))
    , m_self(std::make_shared<SimpleModeView*>(this))
{
    installSimpleStylesheet();
    add_css_class("vn-simple-mode");
    set_hexpand(true);
    set_vexpand(true);

    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    column->add_css_class("vn-simple-mode-column");
    column->append(*makeBar());

    auto* strip = Gtk::make_managed<Gtk::ScrolledWindow>();
    strip->add_css_class("vn-simple-chip-strip");
    // Scrolls sideways when the pages outgrow the window, without a bar.
    strip->set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::NEVER);
    strip->set_propagate_natural_height(true);
    strip->set_vexpand(false);
    // The wheel of a mouse turns up and down: over the strip, which only
    // scrolls sideways, it moves the pages along, as on a shelf. Otherwise
    // a person without a touchpad never reaches the pages past the
    // window's edge, nor "Nouvelle page" after them.
    auto wheel = Gtk::EventControllerScroll::create();
    wheel->set_flags(Gtk::EventControllerScroll::Flags::VERTICAL);
    wheel->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    auto* wheelController = wheel.get();
    wheel->signal_scroll().connect([strip, wheelController](double, double dy) {
        if (dy == 0)
            return false;
        auto adjustment = strip->get_hadjustment();
        double room = adjustment->get_upper() - adjustment->get_page_size();
        if (room <= 0)
            return false;
        // A notch moves as far as the toolkit's own wheel step would.
        double step = wheelController->get_unit() == Gdk::ScrollUnit::WHEEL ? dy * std::pow(adjustment->get_page_size(), 2.0 / 3.0) : dy;
        adjustment->set_value(std::clamp(adjustment->get_value() + step, adjustment->get_lower(), room));
        return true;
    }, false);
    strip->add_controller(wheel);
    m_chipRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    m_chipRow->set_margin_start(14);
    m_chipRow->set_margin_end(14);
    m_chipRow->set_margin_bottom(10);
    m_chipRow->set_valign(Gtk::Align::CENTER);
    m_newPage = Gtk::make_managed<NewPageButton>([this] { openNewPage(); });
    strip->set_child(*m_chipRow);
    m_strip = strip;
    column->append(*strip);

    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    divider->add_css_class("vn-simple-divider");
    column->append(*divider);

    m_pageArea = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    m_pageArea->add_css_class("vn-simple-page-area");
    m_pageArea->set_hexpand(true);
    m_pageArea->set_vexpand(true);
    column->append(*m_pageArea);
    set_child(*column);

    auto selectionChanged = [this] {
        updateChipSelection();
        activeTabChanged();
    };
    m_connections += m_store.selectedID.changed().connect(selectionChanged);
    m_connections += m_store.secondaryID.changed().connect(selectionChanged);
    m_connections += m_store.focusedPane.changed().connect(selectionChanged);
    m_connections += m_store.changes().connect([this](const BrowserStoreChange& change) {
        if (!change.inserted.empty() || !change.removed.empty() || !change.moved.empty() || change.treeChanged || change.spacesChanged)
            scheduleRefresh(Refresh::chips);
        if (change.selectionChanged() || !change.removed.empty() || change.spacesChanged)
            activeTabChanged();
    });
    m_connections += m_store.privateMode.changed().connect([this] {
        scheduleRefresh(Refresh::chips);
        activeTabChanged();
    });
    m_connections += m_store.currentWorkspaceID.changed().connect([this] {
        scheduleRefresh(Refresh::chips);
        activeTabChanged();
    });
    m_connections += m_store.favorites.changed().connect(sigc::mem_fun(*this, &SimpleModeView::updateBar));
    m_connections += m_store.logbookPrompt.changed().connect(sigc::mem_fun(*this, &SimpleModeView::schedulePrompt));
    m_connections += m_field->focusChanged().connect(sigc::mem_fun(*this, &SimpleModeView::updateBar));

    // The field follows later changes of the page's address, not the one
    // already shown.
    m_active = m_store.activeTab();
    m_lastAddress = m_active ? m_active->url.get() : std::nullopt;
    bindActiveTab();
    rebuildChips();
    updateBar();
    updatePageArea();
    updatePrompt();

    // The window gives the keyboard to its first control as it shows, the
    // button that closes it: a single Space would end the session of the
    // person this mode is made for. The page takes it once the mode shows.
    signal_map().connect([this] {
        Glib::signal_idle().connect_once(
            [self = std::weak_ptr<SimpleModeView*>(m_self)] {
                if (auto view = self.lock(); view && *view)
                    (*view)->focusPage();
            },
            Glib::PRIORITY_HIGH_IDLE);
    });
}

void SimpleModeView::focusPage()
{
    if (!get_mapped())
        return;
    auto* root = get_root();
    if (!root)
        return;
    // The keyboard already in the mode (the help's button, the field) stays.
    if (auto* focus = root->get_focus(); focus && (focus == this || focus->is_ancestor(*this)))
        return;
    if (!m_pageArea->child_focus(Gtk::DirectionType::TAB_FORWARD))
        m_field->setFocused(true);
}

SimpleModeView::~SimpleModeView()
{
    *m_self = nullptr;
    m_tabConnections.clear();
    m_connections.clear();
    if (m_helpSheet) {
        auto* sheet = m_helpSheet;
        m_helpSheet = nullptr;
        m_helpContent = nullptr;
        sheet->close();
    }
}

Gtk::Widget* SimpleModeView::makeBar()
{
    // The bar stands where a title bar would: dragging it moves the window,
    // a double click zooms it.
    auto* handle = Gtk::make_managed<Gtk::WindowHandle>();
    handle->add_css_class("vn-simple-bar");
    auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    bar->set_margin_start(14);
    bar->set_margin_end(14);
    bar->set_margin_top(10);
    bar->set_margin_bottom(8);

    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_size_request(titleBarSpacerWidth, 1);
    bar->append(*spacer);

    m_back = Gtk::make_managed<BigButton>("chevron.backward", "Retour", false, [this] { goBack(); });
    m_reload = Gtk::make_managed<BigButton>("arrow.clockwise", "Recharger", false, [this] { reload(); });
    m_home = Gtk::make_managed<BigButton>("house.fill", "Accueil", true, [this] { showHome(); });
    bar->append(*m_back);
    bar->append(*m_reload);
    bar->append(*m_home);

    m_field = Gtk::make_managed<SimpleSearchField>([this] { submit(); });
    bar->append(*m_field);

    m_keep = Gtk::make_managed<BigButton>("star", "Garder", true, [this] { keepPage(); });
    m_smaller = Gtk::make_managed<BigButton>("textformat.size.smaller", "Plus petit", false, [this] { zoom(-zoomStep); });
    m_larger = Gtk::make_managed<BigButton>("textformat.size.larger", "Plus grand", false, [this] { zoom(zoomStep); });
    m_help = Gtk::make_managed<BigButton>("questionmark.circle.fill", "Aide", true, [this] { setShowHelp(true); });
    bar->append(*m_keep);
    bar->append(*m_smaller);
    bar->append(*m_larger);
    bar->append(*m_help);
    handle->set_child(*bar);
    return handle;
}

// Actions

void SimpleModeView::submit()
{
    std::string text = query();
    if (trimmingWhitespaceAndNewlines(text).empty())
        return;
    // Unfocused first, so that the field takes the page's host at once.
    m_field->setFocused(false);
    SimpleModeActions::submit(m_store, text);
}

void SimpleModeView::showHome()
{
    SimpleModeActions::showHome(m_store);
    setQuery("");
}

void SimpleModeView::openNewPage()
{
    SimpleModeActions::openNewPage(m_store);
    setQuery("");
    m_field->setFocused(true);
}

void SimpleModeView::keepPage()
{
    if (SimpleModeActions::keepState(m_active.get(), m_store.favorites.get()) == KeepState::keep)
        m_store.addFavorite(m_active);
}

void SimpleModeView::zoom(double step)
{
    if (SimpleModeActions::showsWebPage(m_active.get()))
        m_store.zoomActiveTab(step);
}

void SimpleModeView::goBack()
{
    if (m_active && m_active->controller)
        m_active->controller->goBack();
}

void SimpleModeView::reload()
{
    if (SimpleModeActions::showsWebPage(m_active.get()) && m_active->controller)
        m_active->controller->reload();
}

std::string SimpleModeView::query() const
{
    return m_field->text();
}

void SimpleModeView::setQuery(const std::string& query)
{
    m_field->setText(query);
}

bool SimpleModeView::searchFocused() const
{
    return m_field->focused();
}

// Following the browser state

void SimpleModeView::activeTabChanged()
{
    auto active = m_store.activeTab();
    if (active != m_active) {
        m_active = std::move(active);
        bindActiveTab();
    }
    followAddress();
    updateBar();
    scheduleRefresh(Refresh::pageArea);
}

void SimpleModeView::bindActiveTab()
{
    m_tabConnections.clear();
    if (!m_active)
        return;
    m_tabConnections += m_active->url.changed().connect([this] {
        followAddress();
        updateBar();
    });
    m_tabConnections += m_active->internalPage.changed().connect([this] {
        updateBar();
        scheduleRefresh(Refresh::pageArea);
    });
    m_tabConnections += m_active->canGoBack.changed().connect(sigc::mem_fun(*this, &SimpleModeView::updateBar));
}

void SimpleModeView::followAddress()
{
    std::optional<Url> address = m_active ? m_active->url.get() : std::nullopt;
    if (address == m_lastAddress)
        return;
    m_lastAddress = address;
    // Never over what the user is typing.
    if (!m_field->focused())
        setQuery(SimpleModeActions::fieldText(address));
}

void SimpleModeView::updateBar()
{
    BrowserTab* active = m_active.get();
    bool webPage = SimpleModeActions::showsWebPage(active);
    m_back->setEnabled(active && active->canGoBack.get());
    m_reload->setEnabled(webPage);
    m_smaller->setEnabled(webPage);
    m_larger->setEnabled(webPage);
    switch (SimpleModeActions::keepState(active, m_store.favorites.get())) {
    case KeepState::absent:
        m_keep->set_visible(false);
        break;
    case KeepState::keep:
        m_keep->setContent("star", "Garder");
        m_keep->setEnabled(true);
        m_keep->set_visible(true);
        break;
    case KeepState::kept:
        m_keep->setContent("star.fill", "Sur l'accueil");
        m_keep->setEnabled(false);
        m_keep->set_visible(true);
        break;
    }
}

void SimpleModeView::rebuildChips()
{
    for (auto* chip : m_chips)
        m_chipRow->remove(*chip);
    m_chips.clear();
    // "Nouvelle page" stays where it is, last: taken out of the row, the
    // managed button would be destroyed.
    if (!m_newPage->get_parent())
        m_chipRow->append(*m_newPage);
    auto tabs = m_store.currentTabs();
    bool closable = tabs.size() >= 2;
    PageChip* previous = nullptr;
    for (const auto& tab : tabs) {
        auto* chip = Gtk::make_managed<PageChip>(m_store, tab, closable);
        if (previous)
            m_chipRow->insert_child_after(*chip, *previous);
        else
            m_chipRow->prepend(*chip);
        previous = chip;
        m_chips.push_back(chip);
    }
    updateChipSelection();
}

void SimpleModeView::updateChipSelection()
{
    // The highlight follows the primary pane's tab.
    auto selected = m_store.selectedID.get();
    for (auto* chip : m_chips)
        chip->setSelected(selected && chip->tab()->id == *selected);
    // A page selected from elsewhere ("Nouvelle page" puts its page first,
    // far from the button at the strip's end) comes into view; the strip
    // otherwise stays where the person scrolled it.
    if (selected != m_shownSelection) {
        m_shownSelection = selected;
        if (selected && !m_scrollToSelection) {
            m_scrollToSelection = true;
            m_strip->add_tick_callback([self = std::weak_ptr<SimpleModeView*>(m_self)](const Glib::RefPtr<Gdk::FrameClock>&) {
                auto view = self.lock();
                return view && *view && !(*view)->scrollToSelectedChip();
            });
        }
    }
}

bool SimpleModeView::scrollToSelectedChip()
{
    auto selected = m_store.selectedID.get();
    PageChip* chip = nullptr;
    for (auto* candidate : m_chips) {
        if (selected && candidate->tab()->id == *selected)
            chip = candidate;
    }
    // The chips are rebuilt on the next turn and placed on the frame after
    // they come: until then the chip's place is not known.
    if (m_refreshScheduled || (chip && chip->get_width() == 0))
        return false;
    m_scrollToSelection = false;
    graphene_rect_t bounds;
    if (!chip || !gtk_widget_compute_bounds(GTK_WIDGET(chip->gobj()), GTK_WIDGET(m_chipRow->gobj()), &bounds))
        return true;
    // In the strip's scrolled room the row starts with its margin: the chip
    // comes into view with the room of a margin on either side.
    auto adjustment = m_strip->get_hadjustment();
    double left = bounds.origin.x;
    double right = bounds.origin.x + bounds.size.width + m_chipRow->get_margin_start() + m_chipRow->get_margin_end();
    if (left < adjustment->get_value())
        adjustment->set_value(left);
    else if (right > adjustment->get_value() + adjustment->get_page_size())
        adjustment->set_value(right - adjustment->get_page_size());
    return true;
}

void SimpleModeView::updatePageArea()
{
    if (SimpleModeActions::isHome(m_active.get())) {
        if (m_pane) {
            m_pageArea->remove(*m_pane);
            m_pane = nullptr;
        }
        if (!m_homeView) {
            m_homeView = Gtk::make_managed<SimpleHome>(m_store, m_settings, m_homeEnvironment);
            m_pageArea->append(*m_homeView);
        }
        return;
    }
    if (m_homeView) {
        m_pageArea->remove(*m_homeView);
        m_homeView = nullptr;
    }
    if (!m_pane) {
        m_pane = Gtk::make_managed<PaneView>(m_store, m_settings, m_active, Pane::primary);
        m_pane->set_hexpand(true);
        m_pane->set_vexpand(true);
        m_pageArea->append(*m_pane);
    } else if (m_pane->tab() != m_active) {
        m_pane->setTab(m_active);
    }
}

void SimpleModeView::scheduleRefresh(Refresh what)
{
    // Chips and pages are replaced on the next turn: the change often comes
    // from a button inside the very chip or tile that goes.
    if (what == Refresh::chips)
        m_chipsDirty = true;
    else
        m_pageAreaDirty = true;
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    Glib::signal_idle().connect_once(
        [self = std::weak_ptr<SimpleModeView*>(m_self)] {
            if (auto view = self.lock(); view && *view)
                (*view)->refreshNow();
        },
        Glib::PRIORITY_HIGH_IDLE);
}

void SimpleModeView::refreshNow()
{
    m_refreshScheduled = false;
    if (std::exchange(m_chipsDirty, false))
        rebuildChips();
    if (std::exchange(m_pageAreaDirty, false))
        updatePageArea();
}

// The Logbook question

void SimpleModeView::schedulePrompt()
{
    // The question usually ends from one of its own buttons: it goes on the
    // next turn, after that button's handler.
    if (m_promptScheduled)
        return;
    m_promptScheduled = true;
    Glib::signal_idle().connect_once(
        [self = std::weak_ptr<SimpleModeView*>(m_self)] {
            if (auto view = self.lock(); view && *view)
                (*view)->updatePrompt();
        },
        Glib::PRIORITY_HIGH_IDLE);
}

void SimpleModeView::updatePrompt()
{
    m_promptScheduled = false;
    if (m_prompt) {
        remove_overlay(*m_prompt);
        m_prompt = nullptr;
    }
    auto tab = m_store.logbookPrompt.get();
    if (tab && WindowSlots::logbookPrompt && (m_prompt = WindowSlots::logbookPrompt(m_store, tab)))
        add_overlay(*m_prompt);
}

// The help sheet

void SimpleModeView::setShowHelp(bool show)
{
    if (show == m_showHelp)
        return;
    m_showHelp = show;
    if (show) {
        presentHelp();
        return;
    }
    if (m_helpSheet) {
        auto* sheet = m_helpSheet;
        m_helpSheet = nullptr;
        m_helpContent = nullptr;
        sheet->close();
    }
}

void SimpleModeView::presentHelp()
{
    auto* sheet = newSheetWindow(*this, L("Comment ça marche"), "vn-simple-help-sheet");
    auto close = [sheet] { sheet->close(); };
    m_helpContent = Gtk::make_managed<SimpleHelp>(SimpleHelp::standardSteps(), close);
    m_helpSheet = sheet;
    // Every way the sheet goes (its buttons, Escape, the window's own
    // close) lets "Aide" open it again.
    presentSheetWindow(*sheet, *Gtk::make_managed<VnSheetChrome>(*m_helpContent, false, true, close), [sheet, self = std::weak_ptr<SimpleModeView*>(m_self)] {
        if (auto view = self.lock(); view && *view && (*view)->m_helpSheet == sheet) {
            (*view)->m_helpSheet = nullptr;
            (*view)->m_helpContent = nullptr;
            (*view)->m_showHelp = false;
        }
    });
    m_helpContent->understoodButton().grab_focus();
}

}
