// The command bar's card: the query field with its leading symbol, hint and
// new-tab badge, and the suggestion rows under it. The arrow keys and the
// pointer move the selection; Enter runs the selected row (or opens the
// typed text when no row is selected); Escape closes. The bar shows while
// the store holds a command-bar state and closes by clearing it.
#pragma once

#include "browser/Animation.h"
#include "design/VnTextField.h"
#include "shell/CommandBarSuggestions.h"
#include "platform/Connections.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>

#include <memory>
#include <string>
#include <vector>

namespace vantrel {

class GlassCard;
class SuggestionRow;
class SymbolImage;

class CommandBarView : public Gtk::Box {
public:
    static constexpr int cardWidth = 640;
    static constexpr Animation closeSpring = Animation::spring(0.3, 0.825);

    explicit CommandBarView(CommandBarSources sources);
    ~CommandBarView() override;

    // A new opening of the bar: its text is the store's state now, whatever
    // this view showed before (a bar closed and opened again before the
    // window took it away is reused), the first row is selected and the
    // field takes the keyboard.
    void reopen();
    // Gives the field the keyboard now when the bar is in a window: an
    // opening text (the page's address) is selected whole, so typing
    // replaces it; the arrow keys still move within it.
    void focusField();

    const std::string& text() const { return m_text; }
    // As if typed: the field changes and the first row is selected again.
    void setText(const std::string& text);
    int index() const { return m_index; }
    const std::vector<Suggestion>& suggestions() const { return m_suggestions; }
    // The flag read from the store (true without a state).
    bool newTab() const;

    // The keys of the query field; returns whether the key was handled.
    bool keyPressed(guint keyval);
    // Enter: runs the selected row, else opens the typed text; then closes.
    void submit();
    // Clears the store's command-bar state (nothing when there is none).
    void close();
    // The pointer over a row, and a click on it.
    void rowEntered(int position);
    void rowClicked(int position);

    Gtk::Text& field() { return m_field.text(); }
    SymbolImage& leadingSymbol() { return *m_symbol; }
    bool hintShown() const { return m_hint.get_visible(); }
    bool badgeShown() const { return m_badge.get_visible(); }
    SuggestionRow* row(int position) const;

private:
    void fieldChanged();
    void rebuild();
    void scheduleRebuild();
    void updateSelection();
    void run(int position);
    void scheduleFocus();

    CommandBarSources m_sources;
    std::string m_text;
    // The text this opening started with.
    std::string m_openingText;
    int m_index { 0 };
    bool m_rebuildScheduled { false };
    std::vector<Suggestion> m_suggestions;
    std::vector<SuggestionRow*> m_rows;
    GlassCard* m_card { nullptr };
    SymbolImage* m_symbol { nullptr };
    VnTextField m_field;
    Gtk::Label m_hint;
    Gtk::Label m_badge;
    Gtk::Separator m_divider;
    Gtk::Box m_list { Gtk::Orientation::VERTICAL, 2 };
    std::shared_ptr<CommandBarView*> m_self;
    Connections m_connections;
};

}
