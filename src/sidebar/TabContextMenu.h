// The menu of commands for one tab (secondary click on a tab row, or on a top
// bar's tab chip). It keeps no state: its items reflect the tab when the menu
// opens, and each one calls an operation of the store or of the tab.
#pragma once

#include <gtkmm/popovermenu.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class BrowserStore;
class BrowserTab;

class TabContextMenu {
public:
    enum class Command {
        newChildTab,
        ghostCopy,
        addFavorite,
        addBookmark,
        openInRightPane,
        audioFocus,
        mediaPin,
        toggleMute,
        moveToNewFolder,
        suspend,
        copyLink,
        closeWithoutLogbook,
        close,
    };

    struct Item {
        Command command;
        std::string label;
        // A separator stands before this item.
        bool startsSection { false };
        bool destructive { false };
    };

    // The items for the tab as it is now, in menu order, labels localised.
    static std::vector<Item> items(const BrowserTab& tab);

    // Runs one command. `copiedAddress` is the address the menu captured
    // when it was built (for "Copier le lien").
    static void run(Command command, BrowserStore& store, const std::shared_ptr<BrowserTab>& tab,
        const std::optional<std::string>& copiedAddress = std::nullopt);

    // A popover menu for the tab, parented to `owner`, whose actions live in
    // the "tabmenu" group installed on `owner`. Build it when it opens.
    static Gtk::PopoverMenu* build(Gtk::Widget& owner, BrowserStore& store, const std::shared_ptr<BrowserTab>& tab);
    // Builds the menu afresh in place of `current` (the one `owner` opened
    // before, unparented) and pops it up; returns it and keeps it in `current`.
    static Gtk::PopoverMenu* popUp(Gtk::PopoverMenu*& current, Gtk::Widget& owner, BrowserStore& store, const std::shared_ptr<BrowserTab>& tab);

    // Floats the video of the tab's page; the web layer installs it. Until
    // then Media Pin says it is not available.
    static inline std::function<void(BrowserTab&)> pinMedia;
};

}
