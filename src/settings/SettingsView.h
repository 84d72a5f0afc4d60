// The settings window's content: the list of the eleven panes (190 points
// wide) beside a scrolled detail column holding the current pane's header
// and body. The body is built anew each time a pane is chosen (no pane is
// kept alive in the background), so what a pane holds of its own lasts only
// while it stays chosen. The view starts on "Général"; the choice is never
// stored.
#pragma once

#include "settings/SettingsPane.h"
#include "settings/SettingsPanes.h"

#include <gtkmm/box.h>
#include <sigc++/signal.h>

#include <map>
#include <optional>

namespace Gtk {
class ListBox;
class ListBoxRow;
class ScrolledWindow;
}

namespace vantrel {

class PaneHero;
class PaneTransition;

class SettingsView : public Gtk::Box {
public:
    explicit SettingsView(SettingsPanes::Context context);

    // The chosen pane; none shows the general pane with no row highlighted.
    const std::optional<SettingsPane>& selection() const { return m_selection; }
    SettingsPane currentPane() const { return m_selection.value_or(SettingsPane::general); }
    void select(std::optional<SettingsPane> pane);

    // Emitted after the current pane changed (the window's title follows).
    sigc::signal<void()>& currentPaneChanged() { return m_currentPaneChanged; }

    Gtk::ListBox& paneList() { return *m_list; }
    Gtk::ListBoxRow& rowOf(SettingsPane pane) { return *m_rows.at(pane); }
    PaneHero& hero() { return *m_hero; }
    // The current pane's body.
    Gtk::Widget* paneBody() const { return m_body; }
    Gtk::ScrolledWindow& detail() { return *m_detail; }

    static constexpr int width = 860;
    static constexpr int height = 640;
    static constexpr int listWidth = 190;

    // The body a pane shows: its installed factory's, the built-in general
    // pane, or the card saying the pane is still to come.
    static Gtk::Widget* makePaneBody(SettingsPane pane, SettingsPanes::Context& context);

private:
    void rowSelected(Gtk::ListBoxRow* row);
    void showCurrentPane(bool animated);

    SettingsPanes::Context m_context;
    std::optional<SettingsPane> m_selection { SettingsPane::general };
    bool m_selecting { false };
    Gtk::ListBox* m_list { nullptr };
    std::map<SettingsPane, Gtk::ListBoxRow*> m_rows;
    Gtk::ScrolledWindow* m_detail { nullptr };
    PaneHero* m_hero { nullptr };
    PaneTransition* m_transition { nullptr };
    Gtk::Widget* m_body { nullptr };
    std::optional<SettingsPane> m_shownPane;
    sigc::signal<void()> m_currentPaneChanged;
};

}
