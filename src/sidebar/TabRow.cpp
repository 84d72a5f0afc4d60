/*
 * Shows one tab as a row and turns clicks, keys, hovering and drops into calls on the store or the
 * tab. The constructor builds every part once, and update() then shows, hides or relabels them
 * from the tab's state. Actions don't touch the parts they affect: they change the tab or the
 * store, whose signals lead back to update() or updateSelection(). Selection, hover and drop state
 * meet in updateLevel(), which picks the background.
 */
#include "sidebar/TabRow.h"

#include "platform/LocaleText.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/Color.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/PressableStyle.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "sidebar/FaviconView.h"
#include "sidebar/SidebarDragState.h"
#include "sidebar/SidebarWidgets.h"
#include "sidebar/TabContextMenu.h"
#include "sidebar/TabKeys.h"

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/widgetpaintable.h>

#include <algorithm>

namespace vantrel {

namespace {

// Counts constructions over the whole run and is never lowered, so comparing two readings of
// rowsBuilt() tells how many rows were built in between.
int builtRows = 0;

constexpr Spring selectionSpring { 0.3, 0.85 };

// `image`, when given, receives the symbol inside the button so that the caller can change it
// later, as the row does with its chevron.
Gtk::Button* plainSymbolButton(const std::string& symbol, double size, FontWeight weight, const std::string& help,
    std::function<void()> action, SymbolImage** image = nullptr)
{
    auto* symbolImage = Gtk::make_managed<SymbolImage>(symbol, size, weight);
    if (image)
        *image = symbolImage;
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_child(*symbolImage);
    button->add_css_class("vn-sidebar-plain");
    // A click leaves the keyboard where it was.
    button->set_focus_on_click(false);
    if (!help.empty()) {
        setTooltip(*button, help);
        setAccessibleName(*button, help);
    }
    button->signal_clicked().connect(std::move(action));
    return button;
}

}

int TabRow::rowsBuilt()
{
    return builtRows;
}

// Parts are created first, then handlers and signals are connected, and the first update() comes
// last because it reads nearly all of them.
TabRow::TabRow(BrowserStore& store, std::shared_ptr<BrowserTab> tab, int depth)
    : ChromeSurface(ChromeLevel::none, 11)
    , m_store(store)
    , m_tab(std::move(tab))
    , m_depth(depth)
{
    // GTK finalizes this widget before its C++ destructor runs: the menu
    // attached to it goes with its dispose.
    signal_destroy().connect([this] {
        // Clearing the pointer keeps the destructor from unparenting the menu a second time.
        if (m_menu) {
            m_menu->unparent();
            m_menu = nullptr;
        }
    });
    ++builtRows;
    add_css_class("vn-tab-row");
    // Heard as a tab, the one shown selected.
    property_accessible_role() = Gtk::Accessible::Role::TAB;
    set_focusable(true);
    set_size_request(-1, static_cast<int>(height));

    m_content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    m_content->set_margin_start(static_cast<int>(leadingPadding(depth)));
    m_content->set_margin_end(6);
    m_content->set_valign(Gtk::Align::CENTER);
    setChild(m_content);

    // 1. Disclosure, or the blank that keeps titles aligned.
    m_disclosure = plainSymbolButton("chevron.right", 8, FontWeight::heavy, L("Déplier ou replier"), [this] {
        // Only the tab's state is changed here; its signal brings update(), which turns the
        // chevron.
        m_tab->isExpanded.set(!m_tab->isExpanded.get());
    }, &m_chevron);
    m_disclosure->set_size_request(10, -1);
    m_disclosure->add_css_class("vn-tab-disclosure");
    m_content->append(*m_disclosure);
    // Has the same width of 10 as the disclosure. update() shows exactly one of the two.
    m_blank = Gtk::make_managed<Gtk::Box>();
    m_blank->set_size_request(10, -1);
    m_content->append(*m_blank);

    // 2. Icon.
    m_iconBox = Gtk::make_managed<Gtk::Box>();
    m_iconBox->set_size_request(18, -1);
    m_iconBox->add_css_class("vn-tab-icon");
    m_favicon = Gtk::make_managed<FaviconView>(std::nullopt, std::string(), 16);
    // Set explicitly because GTK otherwise passes a child's wish to expand up to its parent, and
    // the icon box would then compete with the title for the width.
    m_iconBox->set_hexpand(false);
    m_favicon->set_hexpand(true);
    m_favicon->set_halign(Gtk::Align::CENTER);
    m_iconBox->append(*m_favicon);
    // The symbol is a placeholder: update() sets the right one whenever an internal page is shown.
    m_pageSymbol = Gtk::make_managed<SymbolImage>("sparkle", 12, FontWeight::semibold);
    m_pageSymbol->set_hexpand(true);
    m_pageSymbol->set_halign(Gtk::Align::CENTER);
    m_iconBox->append(*m_pageSymbol);
    m_content->append(*m_iconBox);

    // 3. Title, 4. spacer.
    m_title = makeLabel("", uiFontName(FontWeight::regular), 13, "vn-tab-title");
    m_title->set_hexpand(true);
    m_title->set_margin_end(2);
    m_content->append(*m_title);

    // 5. to 7. Marks.
    m_ghost = Gtk::make_managed<SymbolImage>("theatermasks.fill", 10);
    m_ghost->add_css_class("vn-tab-ghost");
    m_content->append(*m_ghost);
    m_waveform = Gtk::make_managed<SymbolImage>("waveform", 10);
    m_waveform->add_css_class("vn-tab-waveform");
    m_content->append(*m_waveform);
    // Two buttons rather than one toggle: each sets a definite state and has its own fixed icon
    // and help text, and update() chooses which is visible.
    m_unmute = plainSymbolButton("speaker.slash.fill", 10, FontWeight::regular, L("Remettre le son"), [this] { m_tab->setMuted(false); });
    m_unmute->add_css_class("vn-secondary");
    m_content->append(*m_unmute);
    m_mute = plainSymbolButton("speaker.wave.2.fill", 10, FontWeight::regular, L("Couper le son"), [this] { m_tab->setMuted(true); });
    m_mute->add_css_class("vn-secondary");
    m_content->append(*m_mute);
    m_split = Gtk::make_managed<SymbolImage>("rectangle.righthalf.filled", 10);
    m_split->add_css_class("vn-secondary");
    m_content->append(*m_split);

    // 8. Close button, shown under the pointer.
    auto* closeSymbol = Gtk::make_managed<SymbolImage>("xmark", 9, FontWeight::bold);
    m_close = makePressableButton(closeSymbol, L("Fermer l'onglet"), [this] { m_store.closeTab(m_tab); });
    m_close->add_css_class("vn-tab-close");
    m_close->set_size_request(18, 18);
    m_close->set_valign(Gtk::Align::CENTER);
    m_content->append(*m_close);

    setAccessibleName(*this, m_tab->displayTitle());

    // Clicks: the primary selects, the secondary opens the menu. The buttons
    // inside claim their own clicks first.
    auto click = Gtk::GestureClick::create();
    // Zero listens to every button; the handler then tells primary from secondary and ignores the
    // rest.
    click->set_button(0);
    click->signal_released().connect([this, click](int, double, double) {
        if (click->get_current_button() == GDK_BUTTON_SECONDARY)
            openContextMenu();
        else if (click->get_current_button() == GDK_BUTTON_PRIMARY)
            activate();
    });
    add_controller(click);

    // The keys of a focused tab: Return and Space show it, Delete closes
    // it, Shift+F10 and the Menu key open its menu.
    auto keys = Gtk::EventControllerKey::create();
    // The false connects ahead of the default handler, and a true result from keyPressed() stops
    // the key from going further.
    keys->signal_key_pressed().connect([this](guint key, guint, Gdk::ModifierType modifiers) { return keyPressed(key, modifiers); }, false);
    add_controller(keys);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHover(true); });
    motion->signal_leave().connect([this] { setHover(false); });
    add_controller(motion);

    // The drag text is made from a weak reference, so the source doesn't keep a closed tab alive.
    std::weak_ptr<BrowserTab> weakTab = m_tab;
    add_controller(makeTextDragSource([weakTab] {
        auto held = weakTab.lock();
        return held ? held->id.text() : std::string();
    },
        [this] { SidebarDragState::shared().setDraggingTab(m_tab->id); },
        [] { SidebarDragState::shared().dragEnded(); }, this));
    add_controller(makeTextDropTarget([this](const std::string& text) { return acceptDrop(text); },
        [this](bool over) { setDropTarget(over); }));

    auto& tabRef = *m_tab;
    // All of these lead to a full update(). The ghost flag is a plain member without a signal, so
    // it is read again only when something else changes.
    for (auto* signal : { &tabRef.title.changed(), &tabRef.url.changed(), &tabRef.internalPage.changed(), &tabRef.favicon.changed(),
             &tabRef.children.changed(), &tabRef.isExpanded.changed(), &tabRef.isAudioFocus.changed(), &tabRef.isMuted.changed(),
             &tabRef.isPlayingMedia.changed(), &tabRef.isSuspended.changed() })
        m_connections += signal->connect([this] { update(); });
    m_connections += m_store.selectedID.changed().connect([this] { updateSelection(); });
    m_connections += m_store.secondaryID.changed().connect([this] { updateSelection(); });

    // The flags are set directly because updateSelection() does nothing when they are unchanged,
    // and a row that is not selected would then skip its first update().
    m_selected = m_store.selectedID.get() == m_tab->id;
    m_secondary = m_store.secondaryID.get() == m_tab->id;
    update();
}

TabRow::~TabRow()
{
    // Cut first, so that no signal of the store or the tab reaches a row being destroyed.
    m_connections.clear();
    if (m_menu)
        m_menu->unparent();
}

// A row has one audio mark at most, and the order settles which: audio focus hides both speaker
// buttons, and a muted tab that plays shows the button to restore the sound.
TabRow::AudioMark TabRow::audioMark(const BrowserTab& tab)
{
    if (tab.isAudioFocus.get())
        return AudioMark::focus;
    if (tab.isMuted.get())
        return AudioMark::muted;
    if (tab.isPlayingMedia.get())
        return AudioMark::playing;
    return AudioMark::none;
}

std::string TabRow::internalPageSymbol(InternalPage page)
{
    switch (page) {
    case InternalPage::newTab:
        return "sparkle";
    case InternalPage::notebook:
        return "book.pages";
    case InternalPage::history:
        return "clock.arrow.circlepath";
    case InternalPage::logbook:
        return "archivebox";
    case InternalPage::thread:
        return "point.3.connected.trianglepath.dotted";
    case InternalPage::bookmarks:
        return "bookmark";
    }
    // Reached only by a value outside the enumerators, as the switch covers those listed.
    return "sparkle";
}

// Moves the dragged tab onto this one and reports whether its place really changed. Text that
// names no tab of the store is refused before anything moves.
bool TabRow::acceptDrop(const std::string& text)
{
    auto id = droppedID(text);
    auto dragged = id ? m_store.tabWithID(id) : nullptr;
    if (!dragged)
        return false;
    // A place is the parent's id, or nothing at top level, with the index among the siblings. A
    // tab at the third top-level position is (none, 2); once under this row its parent is this
    // tab's id, so the pairs differ. A tab missing from the list gets the list's length as index.
    auto placeOf = [this](const std::shared_ptr<BrowserTab>& tab) {
        auto parent = tab->parent.lock();
        const auto& siblings = parent ? parent->children.get() : m_store.currentTabs();
        auto found = std::find(siblings.begin(), siblings.end(), tab);
        return std::make_pair(parent ? std::optional<Uuid>(parent->id) : std::nullopt, found - siblings.begin());
    };
    // Must be read before the move, since moveTab() changes the lists that placeOf() searches.
    auto before = placeOf(dragged);
    // The store refuses a move onto the tab itself or one of its own
    // descendants; only a real move counts as a drop.
    m_store.moveTab(*id, m_tab->id);
    return placeOf(dragged) != before;
}

// Answers from the visibility set by the last update(), and gives null under audio focus or when
// there is no sound to control.
Gtk::Button* TabRow::muteButton() const
{
    if (m_unmute->get_visible())
        return m_unmute;
    if (m_mute->get_visible())
        return m_mute;
    return nullptr;
}

void TabRow::setHover(bool hover)
{
    // Entering or leaving twice changes nothing, so the close button and background are touched
    // only on a real change.
    if (m_hover == hover)
        return;
    m_hover = hover;
    showCloseButton(hover);
    updateLevel();
}

void TabRow::showCloseButton(bool shown)
{
    // Opacity is used rather than visibility so that the button keeps its 18 pixels and the title
    // doesn't shift when the pointer comes in.
    m_close->set_opacity(shown ? 1 : 0);
    m_close->set_can_target(shown);
    // Undrawn, it takes neither clicks nor the keyboard (Delete closes the
    // focused tab); one that had the keyboard hands it to its row.
    if (!shown && m_close->has_focus())
        grab_focus();
    // Comes after the focus check above: the row must take the keyboard while the button can still
    // be seen to have it.
    m_close->set_focusable(shown);
}

bool TabRow::keyPressed(guint key, Gdk::ModifierType modifiers)
{
    switch (tabKeyFor(key, modifiers)) {
    case TabKey::show:
        activate();
        return true;
    case TabKey::close:
        // This may destroy the row, so no member is used after it.
        closeTabFromKeyboard(m_store, m_tab, *this);
        return true;
    case TabKey::menu:
        openContextMenu();
        return true;
    case TabKey::other:
        break;
    }
    return false;
}

void TabRow::activate()
{
    // The row isn't marked here: the change of selectedID reaches it, and the row that was
    // selected before, through updateSelection().
    m_store.perform(Animation::spring(0.2, 0.85), [this] { m_store.select(m_tab); });
}

Gtk::PopoverMenu* TabRow::openContextMenu()
{
    // popUp() writes the new popover into m_menu, which the destroy handler and the destructor
    // rely on to detach it.
    return TabContextMenu::popUp(m_menu, *this, m_store, m_tab);
}

void TabRow::setDropTarget(bool target)
{
    if (m_dropTarget == target)
        return;
    m_dropTarget = target;
    updateLevel();
}

void TabRow::updateLevel()
{
    // Selection wins over the other two states, so a selected row looks the same under the pointer
    // or a drag.
    ChromeLevel level = m_selected ? ChromeLevel::selected : (m_dropTarget || m_hover ? ChromeLevel::hover : ChromeLevel::none);
    // Asking again for the current level would start its animation for nothing, and update() comes
    // through here each time.
    if (level != this->level())
        setLevel(level, selectionSpring);
}

// Runs in every row whenever a selected id changes, so it stops early unless this row's own flags
// differ. Moving the selection from one tab to another in the same pane refreshes two rows, not
// the whole list.
void TabRow::updateSelection()
{
    bool selected = m_store.selectedID.get() == m_tab->id;
    bool secondary = m_store.secondaryID.get() == m_tab->id;
    if (selected == m_selected && secondary == m_secondary)
        return;
    m_selected = selected;
    m_secondary = secondary;
    update();
}

// Brings every part in line with the tab and may be called at any time after construction. It
// reads the selection from m_selected and m_secondary, which must therefore be current before the
// call.
void TabRow::update()
{
    ++m_updates;
    // GTK reads state and value pairs until the closing -1.
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, m_selected ? TRUE : FALSE, -1);
    const BrowserTab& tab = *m_tab;
    bool hasChildren = !tab.children.get().empty();
    m_disclosure->set_visible(hasChildren);
    m_blank->set_visible(!hasChildren);
    m_chevron->setSymbolName(tab.isExpanded.get() ? "chevron.down" : "chevron.right");

    auto page = tab.internalPage.get();
    std::string title = tab.displayTitle();
    // The icon box holds both children, and an internal page decides which one shows; the hidden
    // one isn't refreshed.
    m_favicon->set_visible(!page);
    m_pageSymbol->set_visible(page.has_value());
    if (page)
        m_pageSymbol->setSymbolName(internalPageSymbol(*page));
    else
        m_favicon->setSource(faviconHost(tab.url.get()), title, tab.favicon.get());
    bool suspended = tab.isSuspended.get();
    if (suspended)
        m_iconBox->add_css_class("vn-suspended");
    else
        m_iconBox->remove_css_class("vn-suspended");

    // A row shows one line of its title: a title of thousands of characters
    // is laid out only as far as the widest sidebar shows, so that a window
    // of a hundred such tabs comes in one turn.
    std::string shown = leadingCharacters(title, 200);
    // Compares the shortened text, so a title that changes only after its 200th character causes
    // no new layout and no new accessible name.
    if (m_title->get_text().raw() != shown) {
        m_title->set_text(shown);
        setAccessibleName(*this, shown);
    }
    // Outside the test above because the weight follows the selection, which can change while the
    // title stays the same.
    applyFont(*m_title, uiFontName(m_selected ? FontWeight::medium : FontWeight::regular), 13);
    if (suspended)
        m_title->add_css_class("vn-suspended");
    else
        m_title->remove_css_class("vn-suspended");

    // The marks are independent apart from the audio three, which come from a single value, so
    // that no two of them are visible together.
    m_ghost->set_visible(tab.isGhost);
    auto mark = audioMark(tab);
    m_waveform->set_visible(mark == AudioMark::focus);
    m_unmute->set_visible(mark == AudioMark::muted);
    m_mute->set_visible(mark == AudioMark::playing);
    m_split->set_visible(m_secondary);
    // Applies the stored hover state again, which also hides the close button on the first pass.
    showCloseButton(m_hover);
    updateLevel();
}

void TabRow::drawBehind(GtkSnapshot* snapshot, double width, double height)
{
    ChromeSurface::drawBehind(snapshot, width, height);
    // Top-level rows have depth 0 and no guide line.
    if (m_depth < 1)
        return;
    Color guide = drawing::foreground(GTK_WIDGET(gobj()));
    // Scales the text colour's own alpha, so the line stays faint in any theme: 0.8 becomes 0.096.
    guide.a *= 0.12;
    // One pixel wide and inset by 4 at top and bottom: a row 36 high gets a line of 28.
    drawing::fillRounded(snapshot, drawing::rect(guideOffset(m_depth), 4, 1, height - 8), 0, guide);
}

}
