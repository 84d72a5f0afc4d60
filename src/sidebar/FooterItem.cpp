/*
 * Maps each footer tool to its stored name, title, icon, state and action, and works out the list
 * of pins. The descriptions come from one table indexed by the enum, while state and action are
 * switches over the store. Some tools run through hooks that other parts install; an empty hook
 * only logs a warning. The pin functions take a list and return a new one, so saving the result is
 * up to the caller.
 */
#include "sidebar/FooterItem.h"

#include "browser/BrowserStore.h"
#include "browser/BrowserTab.h"
#include "platform/Localize.h"
#include "sidebar/TabContextMenu.h"
#include "web/PageActions.h"
#include "web/WebTabController.h"

#include <algorithm>

namespace vantrel {

namespace {

struct FooterItemInfo {
    std::string_view raw;
    const char* title;
    const char* icon;
};

// Rows must follow the order of the enum, since info() uses the enum value as index: split has the
// value 2 and so reads the third row. The first column is what pin lists store, so changing a name
// there makes saved pins unknown.
constexpr std::array<FooterItemInfo, 14> footerItemInfo { {
    { "library", "Bibliothèque", "books.vertical" },
    { "privateMode", "Navigation privée", "theatermasks" },
    { "split", "Vue côte à côte", "rectangle.split.2x1" },
    { "dropzone", "Dropzone", "tray.and.arrow.down" },
    { "boost", "Booster ce site", "wand.and.stars" },
    { "reader", "Mode lecture", "book" },
    { "summarize", "Résumer la page", "text.badge.star" },
    { "mediaPin", "Media Pin", "pip.enter" },
    { "audioFocus", "Focus Audio", "waveform" },
    { "screenshot", "Capture propre", "camera.aperture" },
    { "ghost", "Onglet fantôme", "person.crop.circle.dashed" },
    { "cinema", "Vantrel Cinéma", "film" },
    { "colors", "Couleurs du verre…", "paintpalette" },
    { "settings", "Réglages…", "gearshape" },
} };

const FooterItemInfo& info(FooterItem item)
{
    return footerItemInfo[static_cast<size_t>(item)];
}

// The active tab when it shows a web page with a live web view.
WebTabController* activeWebController(BrowserStore& store)
{
    // Null when there is no active tab, when it shows an internal page, or when it has no
    // controller yet.
    auto tab = store.activeTab();
    if (!tab || tab->internalPage.get() || !tab->controller)
        return nullptr;
    // A controller of another kind also gives null. The pointer is borrowed from the tab, so it
    // must not be kept beyond the call.
    return dynamic_cast<WebTabController*>(tab->controller.get());
}

// The part of the program that does this tool installs it at start; a tool
// without it is a wiring fault, not something to show the user.
void notInstalled(FooterItem item)
{
    // The view is copied to a string because %s needs a terminating zero.
    g_warning("The footer tool \"%s\" has no installed action.", std::string(rawValue(item)).c_str());
}

}

std::string_view rawValue(FooterItem item)
{
    return info(item).raw;
}

std::optional<FooterItem> footerItemFromRaw(std::string_view raw)
{
    // The match is exact, case included; an unknown name gives no item rather than an error.
    for (auto item : allFooterItems) {
        if (info(item).raw == raw)
            return item;
    }
    return std::nullopt;
}

std::string footerItemTitle(FooterItem item)
{
    return L(info(item).title);
}

std::string footerItemIcon(FooterItem item)
{
    return info(item).icon;
}

bool footerItemIsActive(FooterItem item, const BrowserStore& store)
{
    switch (item) {
    case FooterItem::library:
        return store.library.get().has_value();
    case FooterItem::privateMode:
        return store.privateMode.get();
    case FooterItem::split:
        // The id alone does not count: the split is on only if a tab with that id is still found.
        return store.tabWithID(store.secondaryID.get()) != nullptr;
    case FooterItem::dropzone:
        return store.showDropzone.get();
    // The other tools have no lasting state to show, or none that is read here.
    default:
        return false;
    }
}

void performFooterItem(FooterItem item, BrowserStore& store, const std::function<void()>& openSettings)
{
    switch (item) {
    case FooterItem::library:
        store.perform(Animation::spring(0.45, 0.84), [&] { store.toggleLibrary(); });
        return;
    case FooterItem::privateMode:
        if (store.privateMode.get())
            store.exitPrivateMode(BrowserStore::Animated::yes);
        else
            store.enterPrivateMode();
        return;
    case FooterItem::split:
        store.perform(Animation::spring(0.45, 0.84), [&] { store.toggleSplit(); });
        return;
    case FooterItem::dropzone:
        store.showDropzone.set(!store.showDropzone.get());
        return;
    case FooterItem::boost:
        store.openBoost();
        return;
    case FooterItem::reader:
        // The hook is handed a null pointer when no tab is active, so it must cope with one.
        if (FooterHooks::toggleReaderMode)
            FooterHooks::toggleReaderMode(store.activeTab().get());
        else
            notInstalled(item);
        return;
    case FooterItem::summarize:
        if (FooterHooks::summarize)
            FooterHooks::summarize(store);
        else
            notInstalled(item);
        return;
    case FooterItem::mediaPin: {
        auto tab = store.activeTab();
        // Checked before the hook, so without a web page the user is told so. It also proves that
        // the tab dereferenced below is not null.
        if (!activeWebController(store)) {
            store.notifyNoWebPage();
            return;
        }
        if (TabContextMenu::pinMedia)
            TabContextMenu::pinMedia(*tab);
        else
            notInstalled(item);
        return;
    }
    case FooterItem::audioFocus:
        store.toggleAudioFocus();
        return;
    case FooterItem::screenshot:
        if (auto* controller = activeWebController(store))
            captureFullPage(*controller, false);
        else
            store.notifyNoWebPage();
        return;
    case FooterItem::ghost:
        // Without an active tab, or with one that has no address, nothing happens.
        if (auto tab = store.activeTab(); tab && tab->url.get())
            store.openGhostTab(tab);
        return;
    case FooterItem::cinema:
        if (FooterHooks::openTV)
            FooterHooks::openTV();
        else
            notInstalled(item);
        return;
    case FooterItem::colors:
        store.showTheme.set(true);
        return;
    case FooterItem::settings:
        if (openSettings)
            openSettings();
        return;
    }
}

std::vector<FooterItem> pinnedFooterItems(const std::vector<std::string>& pins)
{
    std::vector<FooterItem> items;
    for (const auto& raw : pins) {
        auto item = footerItemFromRaw(raw);
        // Unknown names and repeats are skipped and the order is kept: "split", "old", "split",
        // "library" gives split, library.
        if (item && std::find(items.begin(), items.end(), *item) == items.end())
            items.push_back(*item);
    }
    return items;
}

std::vector<FooterItem> unpinnedFooterItems(const std::vector<std::string>& pins)
{
    auto pinned = pinnedFooterItems(pins);
    std::vector<FooterItem> items;
    // Walks the full list rather than the pins, so the rest keeps the order of allFooterItems.
    for (auto item : allFooterItems) {
        if (std::find(pinned.begin(), pinned.end(), item) == pinned.end())
            items.push_back(item);
    }
    return items;
}

std::vector<std::string> pinsAfterPinning(std::vector<std::string> pins, FooterItem item)
{
    auto raw = std::string(rawValue(item));
    // An item already pinned keeps its place; pinning it again does not make it newer.
    if (std::find(pins.begin(), pins.end(), raw) != pins.end())
        return pins;
    pins.push_back(raw);
    // Drops from the front, where the oldest are. Five pins plus one make six, so the first goes;
    // a stored list of seven plus one loses three. The count is of raw names, unknown ones
    // included.
    if (pins.size() > footerPinLimit)
        pins.erase(pins.begin(), pins.end() - static_cast<std::ptrdiff_t>(footerPinLimit));
    return pins;
}

std::vector<std::string> pinsAfterUnpinning(std::vector<std::string> pins, FooterItem item)
{
    // Removes every copy of the name, should the stored list hold repeats.
    std::erase(pins, std::string(rawValue(item)));
    return pins;
}

std::vector<std::string> defaultFooterPins()
{
    return { "library", "split", "dropzone" };
}

}
