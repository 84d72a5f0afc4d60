/*
 * Builds one pane: an overlay with the tab's content as its child and the layers stacked above,
 * drawn as a rounded sheet. setTab() drops what belonged to the old tab, binds the new tab's
 * observables and brings content, loading bar, focus and layers up to date. Later changes in the
 * store, settings or tab arrive through connections that run the same update methods, with layer
 * changes gathered into one idle pass. The widget pointers are borrowed from the overlay, so they
 * must be nulled whenever their widget is removed.
 */
#include "shell/PaneView.h"

#include "design/ChildRelease.h"
#include "browser/BrowserStore.h"
#include "design/BackdropBlur.h"
#include "design/ColorScheme.h"
#include "design/Drawing.h"
#include "design/ZelthLoadingBar.h"
#include "shell/AudioFocusPlaceholder.h"
#include "shell/FindBar.h"
#include "shell/PeekCard.h"
#include "shell/ShieldPop.h"
#include "shell/WindowSlots.h"
#include "storage/SettingsStore.h"

// The web layer's header names WebKit types without including WebKit.
#include <webkit/webkit.h>

#include "web/WebViewHost.h"

#include <gtkmm/gestureclick.h>
#include <gtkmm/revealer.h>

namespace vantrel {

namespace {

Color textBackground(bool dark)
{
    return dark ? Color::fromHex("#1E1E1E") : Color { 1, 1, 1, 1 };
}

}

PaneView::PaneView(BrowserStore& store, SettingsStore& settings, std::shared_ptr<BrowserTab> tab, Pane pane)
    : m_store(store)
    , m_settings(settings)
    , m_pane(pane)
    , m_self(std::make_shared<PaneView*>(this))
{
    add_css_class("vn-pane");
    releaseChildrenOnDestroy(*this);
    set_hexpand(true);
    set_vexpand(true);
    // The overlay is a member rather than a managed child, so this class must parent it, place it
    // in size_allocate_vfunc() and draw it in snapshot_vfunc().
    m_overlay.set_parent(*this);
    // The find bar and the peek card blur the page under them.
    BackdropBlur::markBackdrop(m_overlay, nullptr);

    m_loadingBar = Gtk::make_managed<ZelthLoadingBar>(0, false);
    m_loadingBar->set_valign(Gtk::Align::START);
    m_loadingBar->set_margin_top(1);
    // Without this the bar would take clicks along the top edge of the page.
    m_loadingBar->set_can_target(false);
    m_overlay.add_overlay(*m_loadingBar);

    // The click that focuses a pane watches without taking the click from
    // the page or its layers.
    auto click = Gtk::GestureClick::create();
    click->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    click->signal_pressed().connect([this](int, double, double) { paneClicked(); });
    add_controller(click);

    m_focus.changed().connect(sigc::mem_fun(*this, &PaneView::queue_draw));
    m_connections += m_store.secondaryID.changed().connect(sigc::mem_fun(*this, &PaneView::updateFocus));
    m_connections += m_store.focusedPane.changed().connect(sigc::mem_fun(*this, &PaneView::updateFocus));
    // The focus depends on the store's tabs as well as on the two observables above, because
    // secondaryID makes a split only while it names a tab.
    m_connections += m_store.changes().connect([this](const BrowserStoreChange&) {
        updateFocus();
        scheduleLayers();
    });
    m_connections += m_store.showFind.changed().connect(sigc::mem_fun(*this, &PaneView::scheduleLayers));
    m_connections += m_store.peek.changed().connect(sigc::mem_fun(*this, &PaneView::scheduleLayers));
    m_connections += m_settings.trackerToast.changed().connect(sigc::mem_fun(*this, &PaneView::scheduleLayers));
    m_connections += m_settings.pageRadius.changed().connect(sigc::mem_fun(*this, &PaneView::queue_draw));
    m_connections += m_settings.pageShadow.changed().connect(sigc::mem_fun(*this, &PaneView::queue_draw));

    setTab(std::move(tab));
    updateLayers();
}

PaneView::~PaneView()
{
    *m_self = nullptr;
    // The nulled m_self already turns pending idle calls away; dropping the connections keeps
    // store, settings and tab signals out before the children go.
    m_tabConnections.clear();
    m_connections.clear();
    unparentChildren(*this);
}

bool PaneView::isFocused(Pane pane, const BrowserStore& store)
{
    // An id that names no tab counts as no split, and then either pane passes as focused whatever
    // focusedPane says.
    if (!store.tabWithID(store.secondaryID.get()))
        return true;
    return store.focusedPane.get() == pane;
}

bool PaneView::splitActive() const
{
    return m_store.tabWithID(m_store.secondaryID.get()) != nullptr;
}

// The two end states of the blend in snapshot_vfunc(): focus 0 gives scale 0.995 and opacity 0.92,
// focus 1 gives 1.0 for both. The numbers stand in both places and must change together.
PaneView::SheetLook PaneView::sheetLook(bool splitActive, bool focused)
{
    bool dimmed = splitActive && !focused;
    return { dimmed ? 0.995 : 1.0, dimmed ? 0.92 : 1.0, splitActive && focused };
}

void PaneView::setTab(std::shared_ptr<BrowserTab> tab)
{
    // Compared before m_tab is overwritten. A null tab on either side counts as a change, so
    // clearing the pane also runs the removal below.
    bool sameTab = tab && m_tab && tab->id == m_tab->id;
    m_tab = std::move(tab);
    if (!sameTab) {
        // Another tab in this pane gets a new page host and new layers.
        if (m_contentWidget) {
            m_overlay.unset_child();
            m_contentWidget = nullptr;
            m_host = nullptr;
            m_placeholder = nullptr;
            m_content = Content::none;
        }
        // The shield notice, agent cursor and banner are built for one tab, and updateLayers()
        // creates them only while their pointers are null; without this reset the new tab would
        // keep the old ones. The find bar is left out because updateLayers() compares its tab
        // itself.
        if (m_shieldPop) {
            m_overlay.remove_overlay(*m_shieldPop);
            m_shieldPop = nullptr;
        }
        for (auto** layer : { &m_agentCursor, &m_storeBanner }) {
            if (*layer) {
                m_overlay.remove_overlay(**layer);
                *layer = nullptr;
            }
        }
    }
    bindTab();
    updateContent();
    updateLoading();
    updateFocus();
    updateLayers();
}

void PaneView::bindTab()
{
    // Dropped even when there is no new tab, so the previous one can't call back into this pane.
    m_tabConnections.clear();
    if (!m_tab)
        return;
    // The internal page decides the kind of content, whether loading shows and which layers are
    // allowed, so all three are refreshed.
    m_tabConnections += m_tab->internalPage.changed().connect([this] {
        updateContent();
        updateLoading();
        scheduleLayers();
    });
    m_tabConnections += m_tab->isAudioFocus.changed().connect(sigc::mem_fun(*this, &PaneView::updateContent));
    m_tabConnections += m_tab->isLoading.changed().connect(sigc::mem_fun(*this, &PaneView::updateLoading));
    m_tabConnections += m_tab->progress.changed().connect(sigc::mem_fun(*this, &PaneView::updateLoading));
}

void PaneView::updateContent()
{
    // An internal page wins over audio focus, and audio focus over the web view.
    Content wanted = Content::none;
    if (m_tab) {
        if (m_tab->internalPage.get())
            wanted = Content::internalPage;
        else if (m_tab->isAudioFocus.get())
            wanted = Content::audioFocus;
        else
            wanted = Content::webPage;
    }
    // An unchanged kind keeps its widget, so a notice that alters nothing doesn't rebuild the page
    // host. setTab() nulls m_contentWidget to get past this test for another tab.
    if (wanted == m_content && m_contentWidget)
        return;
    if (m_contentWidget)
        m_overlay.unset_child();
    // The widget just taken out may be gone with the overlay's reference, so the pointers to it
    // are cleared before anything else can use them.
    m_contentWidget = nullptr;
    m_host = nullptr;
    m_placeholder = nullptr;
    m_content = wanted;
    switch (wanted) {
    case Content::none:
        break;
    case Content::internalPage:
        // The library's pages draw themselves; until they are installed the
        // sheet stays empty.
        if (WindowSlots::internalPage)
            m_contentWidget = WindowSlots::internalPage(*m_tab->internalPage.get(), m_tab);
        break;
    case Content::audioFocus:
        m_placeholder = Gtk::make_managed<AudioFocusPlaceholder>(m_store, m_tab, m_pane);
        m_contentWidget = m_placeholder;
        break;
    case Content::webPage:
        m_host = WebViewHost::create(m_tab);
        m_contentWidget = m_host;
        break;
    }
    // Reached without a tab, without an installed internalPage slot, or when that slot returned
    // null. The box also keeps m_contentWidget set, which the early return above relies on.
    if (!m_contentWidget) {
        // An empty sheet still fills the pane.
        auto* empty = Gtk::make_managed<Gtk::Box>();
        empty->set_hexpand(true);
        empty->set_vexpand(true);
        m_contentWidget = empty;
    }
    m_overlay.set_child(*m_contentWidget);
    queue_draw();
}

void PaneView::updateLoading()
{
    bool webPage = m_tab && !m_tab->internalPage.get();
    m_loadingBar->setProgress(m_tab ? m_tab->progress.get() : 0);
    m_loadingBar->setLoadVisible(webPage && m_tab->isLoading.get());
}

void PaneView::updateFocus()
{
    bool focused = isFocused(m_pane, m_store);
    double target = focused ? 1 : 0;
    // The first call sets the value outright, so a new pane appears in its final state. This
    // method runs on each store change, so later calls start the spring only when the target
    // differs.
    if (!m_focusKnown) {
        m_focusKnown = true;
        m_focus.setValue(target);
    } else if (m_focus.target() != target) {
        m_focus.animateTo(target, focusSpring);
    }
    // Needed even with the same target: when a split opens or closes, the focused pane gains or
    // loses its white outline while its focus amount stays 1.
    queue_draw();
}

void PaneView::paneClicked()
{
    if (splitActive() && m_store.focusedPane.get() != m_pane)
        m_store.focusedPane.set(m_pane);
}

void PaneView::scheduleLayers()
{
    // Changes that come before the idle pass share it. The flag is cleared ahead of
    // updateLayers(), so a change made during the pass schedules another.
    if (m_layersScheduled)
        return;
    m_layersScheduled = true;
    // Before the next frame: at the default idle priority a window that keeps
    // redrawing (a page loading under a busy software renderer) can hold the
    // update back for as long as it redraws.
    Glib::signal_idle().connect_once([self = std::weak_ptr<PaneView*>(m_self)] {
        auto pane = self.lock();
        // The failed lock covers a pane already destroyed, the null inside covers one whose
        // destructor has begun.
        if (!pane || !*pane)
            return;
        (*pane)->m_layersScheduled = false;
        (*pane)->updateLayers();
    }, Glib::PRIORITY_HIGH_IDLE);
}

// Compares each layer's pointer with what the state asks for, then adds or removes the difference,
// so a repeated call leaves existing layers in place. The agent cursor and the banner are only
// added here; setTab() takes them away.
void PaneView::updateLayers()
{
    bool webPage = m_tab && !m_tab->internalPage.get();
    bool primary = m_pane == Pane::primary;

    if (m_tab && !m_agentCursor && WindowSlots::agentCursor) {
        // A slot may return null; the pointer then stays null and the slot is asked again on the
        // next pass.
        if ((m_agentCursor = WindowSlots::agentCursor(m_store, m_tab->id)))
            m_overlay.add_overlay(*m_agentCursor);
    }
    if (m_tab && !m_storeBanner && WindowSlots::chromeStoreBanner) {
        if ((m_storeBanner = WindowSlots::chromeStoreBanner(m_tab))) {
            m_storeBanner->set_valign(Gtk::Align::END);
            m_overlay.add_overlay(*m_storeBanner);
        }
    }

    // webPage implies a tab, so the layers built under it use m_tab without a check.
    bool wantsShield = webPage && m_settings.trackerToast.get();
    if (wantsShield && !m_shieldPop) {
        m_shieldPop = Gtk::make_managed<ShieldPop>(m_tab);
        m_shieldPop->set_margin(12);
        m_overlay.add_overlay(*m_shieldPop);
    } else if (!wantsShield && m_shieldPop) {
        m_overlay.remove_overlay(*m_shieldPop);
        m_shieldPop = nullptr;
    }

    bool wantsFind = primary && webPage && m_store.showFind.get();
    // A bar bound to another tab is removed here and replaced by the next block in the same pass.
    // The overlay holds the revealer and the revealer holds the bar, so both pointers are cleared
    // together.
    if (m_findBar && (!wantsFind || m_findBar->tab() != m_tab)) {
        m_overlay.remove_overlay(*m_findLayer);
        m_findLayer = nullptr;
        m_findBar = nullptr;
    }
    if (wantsFind && !m_findBar) {
        auto* revealer = Gtk::make_managed<Gtk::Revealer>();
        revealer->set_transition_type(Gtk::RevealerTransitionType::SLIDE_DOWN);
        revealer->set_transition_duration(250);
        revealer->set_halign(Gtk::Align::END);
        revealer->set_valign(Gtk::Align::START);
        m_findBar = Gtk::make_managed<FindBar>(m_store, m_tab);
        m_findBar->set_margin(12);
        revealer->set_child(*m_findBar);
        m_findLayer = revealer;
        m_overlay.add_overlay(*revealer);
        // Opened only once it is in the overlay, because GTK skips the slide for a revealer that
        // isn't mapped.
        revealer->set_reveal_child(true);
    }

    auto peek = m_store.peek.get();
    // Only the primary pane shows the store's peek, so a split doesn't get two cards for it. A
    // card is bound to its peek when built, so another peek means another card.
    bool wantsPeek = primary && peek;
    if (m_peekCard && (!wantsPeek || m_peekCard->peek() != peek)) {
        m_overlay.remove_overlay(*m_peekCard);
        m_peekCard = nullptr;
    }
    if (wantsPeek && !m_peekCard) {
        m_peekCard = Gtk::make_managed<PeekCard>(m_store, peek);
        m_overlay.add_overlay(*m_peekCard);
    }
    restack();
}

void PaneView::restack()
{
    // Back to front, whatever order the layers came in.
    for (Gtk::Widget* layer : { static_cast<Gtk::Widget*>(m_loadingBar), m_agentCursor, m_storeBanner, static_cast<Gtk::Widget*>(m_shieldPop),
             m_findLayer, static_cast<Gtk::Widget*>(m_peekCard) }) {
        // Inserting before null puts a widget last among its siblings, which is on top. Each layer
        // in turn goes to the top, so the list's order becomes the stacking order, with the peek
        // card highest.
        if (layer)
            gtk_widget_insert_before(layer->gobj(), GTK_WIDGET(m_overlay.gobj()), nullptr);
    }
}

void PaneView::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    // A pane takes the size it is given; its page adapts.
    minimum = 0;
    // With a minimum of 0 a split can make the pane smaller than its page; size_allocate_vfunc()
    // deals with the difference.
    natural = orientation == Gtk::Orientation::HORIZONTAL ? 400 : 300;
    minimumBaseline = naturalBaseline = -1;
}

void PaneView::size_allocate_vfunc(int width, int height, int baseline)
{
    // The overlay's content keeps its own minimum size and is clipped to the
    // pane when the pane is smaller.
    int minimumWidth = 0;
    int minimumHeight = 0;
    int ignored = 0;
    // GTK expects a child to get at least its minimum, and the height is measured for the width
    // really given. A 200 wide pane whose overlay needs 300 allocates 300, and the rounded clip in
    // snapshot_vfunc() cuts the other 100.
    m_overlay.measure(Gtk::Orientation::HORIZONTAL, -1, minimumWidth, ignored, ignored, ignored);
    m_overlay.measure(Gtk::Orientation::VERTICAL, std::max(width, minimumWidth), minimumHeight, ignored, ignored, ignored);
    m_overlay.size_allocate(Gtk::Allocation(0, 0, std::max(width, minimumWidth), std::max(height, minimumHeight)), baseline);
}

void PaneView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    GtkSnapshot* snapshot = snapshotRef->gobj();
    double width = get_width();
    double height = get_height();
    double radius = m_settings.pageRadius.get();
    bool split = splitActive();
    bool internal = m_content == Content::internalPage;
    bool dark = isDark(colorScheme(*this));
    // The focus amount runs from 0 (the unfocused pane of a split) to 1.
    double focus = split ? m_focus.value() : 1;
    double scale = 0.995 + 0.005 * focus;
    double opacity = 0.92 + 0.08 * focus;

    gtk_snapshot_save(snapshot);
    // The pop near the end repeats this test on the same value; if the two differed, the
    // snapshot's stack would be left unbalanced.
    if (opacity < 1)
        gtk_snapshot_push_opacity(snapshot, opacity);
    if (scale != 1) {
        // Moves the origin to the centre, scales and moves back, so the sheet shrinks about its
        // middle. A 1000 wide pane at 0.995 comes in by 2.5 on each side.
        graphene_point_t center = GRAPHENE_POINT_INIT(static_cast<float>(width / 2), static_cast<float>(height / 2));
        gtk_snapshot_translate(snapshot, &center);
        gtk_snapshot_scale(snapshot, static_cast<float>(scale), static_cast<float>(scale));
        graphene_point_t back = GRAPHENE_POINT_INIT(static_cast<float>(-width / 2), static_cast<float>(-height / 2));
        gtk_snapshot_translate(snapshot, &back);
    }
    auto bounds = drawing::rect(0, 0, width, height);
    double shadowOpacity = m_settings.pageShadow.get() ? (internal ? 0.05 : 0.16) : 0;
    // Drawn before the clip is pushed, which would cut off the shadow outside the bounds.
    if (shadowOpacity > 0)
        drawing::shadow(snapshot, bounds, radius, Color { 0, 0, 0, shadowOpacity }, 16, 0, 6);
    drawing::fillRounded(snapshot, bounds, radius, internal ? Color { 1, 1, 1, 0.06 } : textBackground(dark));

    GskRoundedRect clip = drawing::roundedRect(bounds, radius);
    gtk_snapshot_push_rounded_clip(snapshot, &clip);
    snapshot_child(m_overlay, snapshotRef);
    gtk_snapshot_pop(snapshot);

    // The focused pane of a split is outlined in white; every other sheet
    // keeps a hairline.
    double white = split ? focus : 0;
    // The two outlines cross-fade, drawn after the clip so that they lie over the page. At focus
    // 0.25 the hairline has opacity 0.08 * 0.75 = 0.06 and the white one 0.8 * 0.25 = 0.2.
    if (white < 1)
        drawing::strokeInside(snapshot, bounds, radius, 0.5, Color { 0, 0, 0, 0.08 * (1 - white) });
    if (white > 0)
        drawing::strokeInside(snapshot, bounds, radius, 1.6, Color { 1, 1, 1, 0.8 * white });
    if (opacity < 1)
        gtk_snapshot_pop(snapshot);
    gtk_snapshot_restore(snapshot);
}

}
