/*
 * Lists the commands that suit a tab, wraps them in a GTK popover and carries out the chosen one.
 * popUp() replaces the previous popover with one from build(), which turns each entry of items()
 * into a numbered action; activating it calls run(), which passes the work to the store, the tab
 * or a helper above. The actions hold weak references to the tab and the store's handle, so an
 * open menu keeps neither alive.
 */
#include "sidebar/TabContextMenu.h"

#include "browser/BrowserStore.h"
#include "platform/Localize.h"

#include <gdkmm/clipboard.h>
#include <gdkmm/display.h>
#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>

namespace vantrel {

namespace {

constexpr Animation childSpring = Animation::spring(0.42, 0.82);
constexpr Animation commandBarSpring = Animation::spring(0.32, 0.82);
constexpr Animation splitSpring = Animation::spring(0.45, 0.84);

bool showsWebPage(const BrowserTab& tab)
{
    return !tab.internalPage.get().has_value();
}

// The child inherits the ghost and private flags of its parent, and knows its store and parent
// before it enters the tree. It is selected before the command bar opens, so the bar comes up over
// the new tab.
void newChildTab(BrowserStore& store, const std::shared_ptr<BrowserTab>& tab)
{
    auto child = BrowserTab::create({ .isGhost = tab->isGhost, .isPrivate = tab->isPrivate });
    child->store = store.weakHandle();
    child->parent = tab;
    store.perform(childSpring, [&] { store.appendChild(tab, child); });
    store.select(child);
    store.scheduleSessionSave();
    child->internalPage.set(InternalPage::newTab);
    store.perform(commandBarSpring, [&] { store.openCommandBar(false); });
}

void openInRightPane(BrowserStore& store, const std::shared_ptr<BrowserTab>& tab)
{
    if (tab->id == store.selectedID.get()) {
        // The left tab moves to the right and another takes its place: a tab
        // is never shown in both panes.
        store.dropTabIntoSplit(tab->id, BrowserStore::DropSide::right);
        return;
    }
    // The split is toggled only when secondaryID matches no tab, so a right pane that already
    // shows one is reused and just receives the new tab.
    if (!store.tabWithID(store.secondaryID.get()))
        store.perform(splitSpring, [&] { store.toggleSplit(); });
    store.select(tab, Pane::secondary);
}

// Selects the tab first because the rest works on the store's active tab, which may be absent or
// show an internal page; both end in the notice.
void mediaPin(BrowserStore& store, const std::shared_ptr<BrowserTab>& tab)
{
    store.select(tab);
    auto active = store.activeTab();
    if (!active || !showsWebPage(*active)) {
        store.notifyNoWebPage();
        return;
    }
    if (TabContextMenu::pinMedia) {
        TabContextMenu::pinMedia(*active);
        return;
    }
    // The page tools install the floating video at start.
    g_warning("Media Pin is not installed.");
}

// Opens a new thread, marks it as a folder and then moves the tab under it. When no thread comes
// back the tab stays where it was.
void moveToNewFolder(BrowserStore& store, const std::shared_ptr<BrowserTab>& tab)
{
    auto folder = store.openThread(L("Nouveau dossier"), std::nullopt);
    if (!folder)
        return;
    folder->isFolder.set(true);
    store.moveTab(tab->id, folder->id);
}

}

// Nine entries are fixed, two of them with a label that follows the tab's state. Suspending is
// offered for a web page not yet suspended, copying for a tab with an address, and the two closing
// commands come last, so the list has 11 to 13 entries.
std::vector<TabContextMenu::Item> TabContextMenu::items(const BrowserTab& tab)
{
    std::vector<Item> list {
        { Command::newChildTab, L("Nouveau sous-onglet") },
        { Command::ghostCopy, L("Dupliquer en session isolée (fantôme)") },
        { Command::addFavorite, L("Ajouter aux favoris") },
        { Command::addBookmark, L("Ajouter aux signets") },
        { Command::openInRightPane, L("Ouvrir dans le volet droit"), true },
        { Command::audioFocus, tab.isAudioFocus.get() ? L("Quitter le Focus Audio") : L("Focus Audio (basse consommation)") },
        { Command::mediaPin, L("Media Pin") },
        { Command::toggleMute, tab.isMuted.get() ? L("Remettre le son") : L("Couper le son") },
        { Command::moveToNewFolder, L("Mettre dans un nouveau dossier") },
    };
    if (!tab.isSuspended.get() && showsWebPage(tab))
        list.push_back({ Command::suspend, L("Suspendre (libérer la mémoire)") });
    // Tells whether the closing commands must start their own section. With an address, the
    // separator stands before "Copier le lien" and the closings share its section; without one, it
    // stands before "Fermer sans Logbook".
    bool sectionOpen = true;
    if (tab.url.get()) {
        list.push_back({ Command::copyLink, L("Copier le lien"), true });
        sectionOpen = false;
    }
    list.push_back({ Command::closeWithoutLogbook, L("Fermer sans Logbook"), sectionOpen });
    list.push_back({ Command::close, L("Fermer"), false, true });
    return list;
}

void TabContextMenu::run(Command command, BrowserStore& store, const std::shared_ptr<BrowserTab>& tab,
    const std::optional<std::string>& copiedAddress)
{
    if (!tab)
        return;
    switch (command) {
    case Command::newChildTab:
        newChildTab(store, tab);
        break;
    case Command::ghostCopy:
        store.openGhostTab(tab);
        break;
    case Command::addFavorite:
        store.addFavorite(tab);
        break;
    case Command::addBookmark:
        // bookmarkActivePage() takes no tab, so the tab has to be selected first. The audio focus
        // command below does the same for the same reason.
        store.select(tab);
        store.bookmarkActivePage();
        break;
    case Command::openInRightPane:
        openInRightPane(store, tab);
        break;
    case Command::audioFocus:
        store.select(tab);
        store.toggleAudioFocus();
        break;
    case Command::mediaPin:
        mediaPin(store, tab);
        break;
    case Command::toggleMute:
        // Reads the state at the time of the click, which may have changed since the label was
        // made.
        tab->setMuted(!tab->isMuted.get());
        break;
    case Command::moveToNewFolder:
        moveToNewFolder(store, tab);
        break;
    case Command::suspend:
        tab->suspend();
        break;
    case Command::copyLink:
        // Without a captured address, or without a display, the clipboard is left as it is.
        if (copiedAddress) {
            if (auto display = Gdk::Display::get_default())
                display->get_clipboard()->set_text(*copiedAddress);
        }
        break;
    case Command::closeWithoutLogbook:
        store.removeTab(tab);
        break;
    case Command::close:
        store.closeTab(tab);
        break;
    }
}

// The tab must not be null: its address and items are read at once. The address is copied now, so
// the link copied later is the one the tab had when the menu was built, even if the page has moved
// on.
Gtk::PopoverMenu* TabContextMenu::build(Gtk::Widget& owner, BrowserStore& store, const std::shared_ptr<BrowserTab>& tab)
{
    auto group = Gio::SimpleActionGroup::create();
    auto menu = Gio::Menu::create();
    auto section = Gio::Menu::create();
    std::optional<std::string> address;
    if (tab->url.get())
        address = tab->url.get()->absoluteString();
    int index = 0;
    std::weak_ptr<BrowserTab> weakTab = tab;
    auto handle = store.weakHandle();
    for (const auto& item : items(*tab)) {
        // A section is closed only once it holds something, so a first item that starts a section
        // would not leave an empty one above it.
        if (item.startsSection && section->get_n_items() > 0) {
            menu->append_section(section);
            section = Gio::Menu::create();
        }
        // Actions are named by position: the fifth item is "c4" in the group and "tabmenu.c4" in
        // the menu.
        std::string name = std::to_string(index++);
        name.insert(0, 1, 'c');
        // The store is captured by reference, which is valid only while its handle can be locked.
        // If the tab or the store is gone, the action does nothing.
        group->add_action(name, [command = item.command, &store, handle, weakTab, address] {
            auto held = weakTab.lock();
            if (held && handle.lock())
                run(command, store, held, address);
        });
        std::string action = "tabmenu.";
        action += name;
        section->append(item.label, action);
    }
    // The loop appends a section when the next one starts, so the last is still pending here.
    menu->append_section(section);
    // Inserting under the same prefix replaces the group of an earlier menu, so the names can
    // start again at "c0".
    owner.insert_action_group("tabmenu", group);
    auto* popover = Gtk::make_managed<Gtk::PopoverMenu>(menu);
    popover->set_has_arrow(false);
    // The popover is attached directly to the owner and not through a container's add method, so
    // whoever keeps the pointer must unparent it before the owner goes.
    popover->set_parent(owner);
    popover->add_css_class("vn-sidebar-menu");
    return popover;
}

// `current` must be null or a popover still attached, as it is unparented before the new one is
// built. A caller whose widget is destroyed has to clear it.
Gtk::PopoverMenu* TabContextMenu::popUp(Gtk::PopoverMenu*& current, Gtk::Widget& owner, BrowserStore& store, const std::shared_ptr<BrowserTab>& tab)
{
    if (current)
        current->unparent();
    current = build(owner, store, tab);
    current->popup();
    return current;
}

}
