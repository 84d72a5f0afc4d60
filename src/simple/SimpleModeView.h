// The large-print screen the root view shows instead of the browser window
// while the simple mode is on: a bar of big labelled buttons around one big
// search field, a strip of page chips (the top-level tabs of the current
// context) with "Nouvelle page", and the page area — the simple home, or
// the active tab's page. It owns no data: every page is an ordinary tab of
// the browser state, still there when the mode is switched off. The help
// sheet and the Logbook question are presented over it.
#pragma once

#include "platform/Connections.h"
#include "platform/Url.h"
#include "platform/Uuid.h"
#include "simple/SimpleHome.h"

#include <gtkmm/overlay.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class Box;
class Button;
class ScrolledWindow;
class Window;
}

namespace vantrel {

class BigButton;
class BrowserStore;
class BrowserTab;
class NewPageButton;
class PageChip;
class PaneView;
class SettingsStore;
class SimpleHelp;
class SimpleSearchField;

class SimpleModeView : public Gtk::Overlay {
public:
    // Keeps the window's own buttons and main menu, drawn over the bar's
    // top-left corner, free.
    static constexpr int titleBarSpacerWidth = 100;
    static constexpr double zoomStep = 0.15;

    SimpleModeView(BrowserStore& store, SettingsStore& settings, SimpleHome::Environment home = SimpleHome::Environment::current());
    ~SimpleModeView() override;

    // Enter in the search field: opens the typed address or search; blank
    // text does nothing. The field gives up the focus and then follows the
    // page's host.
    void submit();
    // "Accueil": selects the first home page of the context, or makes one;
    // nothing while the home is shown. Empties the field.
    void showHome();
    // "Nouvelle page": always a further home page, and the caret in the
    // field.
    void openNewPage();
    // "Garder": the active page joins the favourites.
    void keepPage();
    // "Plus petit" / "Plus grand".
    void zoom(double step);
    void goBack();
    void reload();

    bool showHelp() const { return m_showHelp; }
    // Presents the help sheet, or closes it.
    void setShowHelp(bool show);

    std::string query() const;
    void setQuery(const std::string& query);
    bool searchFocused() const;

    // What is on screen.
    SimpleSearchField& searchField() { return *m_field; }
    BigButton& backButton() { return *m_back; }
    BigButton& reloadButton() { return *m_reload; }
    BigButton& homeButton() { return *m_home; }
    // Hidden while the active tab shows no web page.
    BigButton& keepButton() { return *m_keep; }
    BigButton& smallerButton() { return *m_smaller; }
    BigButton& largerButton() { return *m_larger; }
    BigButton& helpButton() { return *m_help; }
    std::vector<PageChip*> chips() const { return m_chips; }
    NewPageButton& newPageButton() { return *m_newPage; }
    // Exactly one of the two is shown in the page area.
    SimpleHome* home() const { return m_homeView; }
    PaneView* pane() const { return m_pane; }
    // The help sheet's window and content while it is shown.
    Gtk::Window* helpSheet() const { return m_helpSheet; }
    SimpleHelp* help() const { return m_helpContent; }
    // The Logbook question while a close waits for it.
    Gtk::Widget* logbookPrompt() const { return m_prompt; }

    // Replaces the chips and the page area now if a change is pending
    // (they follow the browser state on the next turn otherwise).
    void refreshNow();

private:
    Gtk::Widget* makeBar();
    void activeTabChanged();
    void bindActiveTab();
    void followAddress();
    void updateBar();
    void rebuildChips();
    void updateChipSelection();
    // Scrolls the strip to the selected page's chip once it is placed;
    // false while it is not yet.
    bool scrollToSelectedChip();
    void updatePageArea();
    enum class Refresh { chips, pageArea };
    void scheduleRefresh(Refresh what);
    void schedulePrompt();
    void updatePrompt();
    // Gives the keyboard to the page (its first control) when the mode
    // shows with the keyboard outside it.
    void focusPage();
    void presentHelp();

    BrowserStore& m_store;
    SettingsStore& m_settings;
    SimpleHome::Environment m_homeEnvironment;
    std::shared_ptr<BrowserTab> m_active;
    std::optional<Url> m_lastAddress;
    bool m_showHelp { false };
    bool m_promptScheduled { false };
    bool m_refreshScheduled { false };
    bool m_chipsDirty { false };
    bool m_pageAreaDirty { false };

    SimpleSearchField* m_field { nullptr };
    BigButton* m_back { nullptr };
    BigButton* m_reload { nullptr };
    BigButton* m_home { nullptr };
    BigButton* m_keep { nullptr };
    BigButton* m_smaller { nullptr };
    BigButton* m_larger { nullptr };
    BigButton* m_help { nullptr };
    Gtk::ScrolledWindow* m_strip { nullptr };
    Gtk::Box* m_chipRow { nullptr };
    std::optional<Uuid> m_shownSelection;
    bool m_scrollToSelection { false };
    std::vector<PageChip*> m_chips;
    NewPageButton* m_newPage { nullptr };
    Gtk::Box* m_pageArea { nullptr };
    SimpleHome* m_homeView { nullptr };
    PaneView* m_pane { nullptr };
    Gtk::Window* m_helpSheet { nullptr };
    SimpleHelp* m_helpContent { nullptr };
    Gtk::Widget* m_prompt { nullptr };

    std::shared_ptr<SimpleModeView*> m_self;
    Connections m_tabConnections;
    Connections m_connections;
};

}
