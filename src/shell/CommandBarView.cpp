/*
 * Shows the query field with its rows and turns typing, keys and pointer events into the action of
 * one row. A text change rebuilds the list at once, while a change in the stores schedules a
 * rebuild for the idle queue. The suggestions and their row widgets are replaced together, so one
 * position, m_index, serves both as the selection and as the row that Enter runs. The bar closes
 * by clearing the browser's commandBar state, after the chosen action has run.
 */
#include "shell/CommandBarView.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/GlassCard.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "shell/SuggestionRow.h"
#include "storage/SettingsStore.h"

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>

namespace vantrel {

// The shared m_self holds a plain pointer to this view. Idle callbacks keep a weak reference to
// it, which lets them notice that the bar has gone before they run.
CommandBarView::CommandBarView(CommandBarSources sources)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
    , m_sources(sources)
    , m_self(std::make_shared<CommandBarView*>(this))
{
    add_css_class("vn-command-bar");
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::START);
    set_margin_top(90);
    set_size_request(cardWidth, -1);

    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    auto* query = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    query->add_css_class("vn-command-query");
    query->set_size_request(-1, 58);
    query->set_margin_start(18);
    query->set_margin_end(18);

    m_symbol = Gtk::make_managed<SymbolImage>("magnifyingglass", 17, FontWeight::semibold);
    m_symbol->setGradient(LinearGradient { { { Color::fromHex("#F28A5C"), 0 }, { Color::fromHex("#EB6371"), 1 } }, UnitPoint::top(), UnitPoint::bottom() });
    m_symbol->set_valign(Gtk::Align::CENTER);
    query->append(*m_symbol);

    m_field.text().add_css_class("vn-command-field");
    m_field.set_hexpand(true);
    m_field.set_valign(Gtk::Align::CENTER);
    m_field.signal_changed().connect(sigc::mem_fun(*this, &CommandBarView::fieldChanged));
    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the bar sees a key before the text widget does. Otherwise the field
    // could use up the arrows, Enter or Escape itself.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect([this](guint keyval, guint, Gdk::ModifierType) { return keyPressed(keyval); }, false);
    m_field.text().add_controller(keys);
    query->append(m_field);

    m_hint.set_text(L("? Narvés   > commandes"));
    applyFont(m_hint, uiFontName(FontWeight::medium), 11);
    m_hint.add_css_class("vn-tertiary");
    m_hint.set_valign(Gtk::Align::CENTER);
    query->append(m_hint);

    m_badge.set_text(L("Nouvel onglet"));
    applyFont(m_badge, uiFontName(FontWeight::regular), 11);
    m_badge.add_css_class("vn-command-badge");
    m_badge.set_valign(Gtk::Align::CENTER);
    query->append(m_badge);
    content->append(*query);

    m_divider.add_css_class("vn-command-divider");
    content->append(m_divider);
    m_list.add_css_class("vn-command-list");
    m_list.property_accessible_role() = Gtk::Accessible::Role::LIST;
    setAccessibleName(m_list, L("Suggestions"));
    m_list.set_margin(8);
    content->append(m_list);

    m_card = Gtk::make_managed<GlassCard>(18, 0.22);
    m_card->setFloating(true);
    m_card->setChild(content);
    append(*m_card);

    // What the list reads: the tabs, the favorites, private mode and two
    // settings; the state's new-tab flag.
    auto& browser = m_sources.browser;
    auto& settings = m_sources.settings;
    // Bookmarks and history are not watched: their records are read afresh at each rebuild but do
    // not cause one.
    m_connections += browser.changes().connect([this](const BrowserStoreChange&) { scheduleRebuild(); });
    m_connections += browser.favorites.changed().connect(sigc::mem_fun(*this, &CommandBarView::scheduleRebuild));
    m_connections += browser.privateMode.changed().connect(sigc::mem_fun(*this, &CommandBarView::scheduleRebuild));
    m_connections += browser.commandBar.changed().connect(sigc::mem_fun(*this, &CommandBarView::scheduleRebuild));
    m_connections += settings.aiEnabled.changed().connect(sigc::mem_fun(*this, &CommandBarView::scheduleRebuild));
    m_connections += settings.searchEngine.changed().connect(sigc::mem_fun(*this, &CommandBarView::scheduleRebuild));

    // Has to come last, because it fills the list and so uses the widgets set up above.
    reopen();
}

// Clearing the pointer first means that an idle callback still in the queue finds nothing to call
// and returns.
CommandBarView::~CommandBarView()
{
    *m_self = nullptr;
    m_connections.clear();
}

void CommandBarView::reopen()
{
    // The bar starts with the state's text and takes the focus (at once when
    // it is already in a window, else on the next turn of the main queue).
    auto state = m_sources.browser.commandBar.get();
    // Remembered so that focusField() can tell the text put there by this opening from what the
    // user typed afterwards.
    m_openingText = state ? state->text : std::string();
    setText(m_openingText);
    m_index = 0;
    updateSelection();
    focusField();
    scheduleFocus();
}

void CommandBarView::focusField()
{
    // A widget outside a window cannot take the focus. This is the case during construction, and
    // the scheduled attempt makes up for it.
    if (!m_field.get_root())
        return;
    // Focus is taken without GTK's own selection, since the choice is made below: an opening text
    // "example.com" is selected and the next key replaces it, but once it has become
    // "example.com/a" the cursor goes to the end.
    m_field.grab_focus_without_selecting();
    // Only what this opening put there is selected: keys typed since stay.
    if (m_text == m_openingText && !m_text.empty())
        m_field.select_region(0, -1);
    else
        m_field.set_position(-1);
}

void CommandBarView::scheduleFocus()
{
    // If the field already has the keyboard by then, nothing is done, so the cursor and selection
    // are not disturbed.
    Glib::signal_idle().connect_once(
        [self = std::weak_ptr<CommandBarView*>(m_self)] {
            if (auto bar = self.lock(); bar && *bar && !(*bar)->m_field.hasKeyboard())
                (*bar)->focusField();
        },
        Glib::PRIORITY_HIGH_IDLE);
}

// Without a state the bar counts as opening a new tab.
bool CommandBarView::newTab() const
{
    auto state = m_sources.browser.commandBar.get();
    return state ? state->newTab : true;
}

void CommandBarView::setText(const std::string& text)
{
    // Setting an equal text would bring no change signal, as on a first opening with an empty
    // text, so fieldChanged() is called directly. Either way the list is rebuilt.
    if (std::string(m_field.get_text()) != text) {
        m_field.set_text(text);
        return; // fieldChanged() follows.
    }
    fieldChanged();
}

void CommandBarView::fieldChanged()
{
    // The index is reset before the rebuild because each row is created with its selected state
    // taken from it.
    m_text = m_field.get_text();
    // Typing selects the first row again.
    m_index = 0;
    rebuild();
}

void CommandBarView::rebuild()
{
    // Cleared before the stores are read, so a change that arrives during the rebuild can schedule
    // another one.
    m_rebuildScheduled = false;
    bool opensNewTab = newTab();
    m_symbol->setSymbolName(commandBarLeadingSymbol(m_text));
    m_field.set_placeholder_text(opensNewTab ? L("Rechercher ou saisir une adresse…") : L("Saisir une adresse ou rechercher"));
    setAccessibleName(m_field, opensNewTab ? L("Rechercher ou saisir une adresse…") : L("Saisir une adresse ou rechercher"));
    m_hint.set_visible(m_text.empty());
    m_badge.set_visible(opensNewTab);

    m_suggestions = commandBarSuggestions(m_sources, opensNewTab, m_text);
    // The rows are managed widgets and may be destroyed on removal, so the raw pointers in m_rows
    // must be dropped right after and not used in between.
    while (auto* child = m_list.get_first_child())
        m_list.remove(*child);
    m_rows.clear();
    for (size_t position = 0; position < m_suggestions.size(); ++position) {
        auto* row = Gtk::make_managed<SuggestionRow>(m_suggestions[position], static_cast<int>(position) == m_index);
        // Captured by value in both handlers. The position stays right for as long as the row
        // exists, since rows and suggestions are replaced in the same pass.
        int at = static_cast<int>(position);
        auto motion = Gtk::EventControllerMotion::create();
        motion->signal_enter().connect([this, at](double, double) { rowEntered(at); });
        row->add_controller(motion);
        auto click = Gtk::GestureClick::create();
        click->signal_released().connect([this, at](int, double, double) { rowClicked(at); });
        row->add_controller(click);
        m_list.append(*row);
        m_rows.push_back(row);
    }
    bool hasRows = !m_suggestions.empty();
    m_divider.set_visible(hasRows);
    m_list.set_visible(hasRows);
}

void CommandBarView::scheduleRebuild()
{
    // The stores change under a running row's action too: the rows are
    // rebuilt once that action has returned.
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    // Several store changes before the callback runs lead to a single rebuild, as the flag turns
    // the later requests away.
    Glib::signal_idle().connect_once(
        [self = std::weak_ptr<CommandBarView*>(m_self)] {
            if (auto bar = self.lock(); bar && *bar) {
                (*bar)->m_rebuildScheduled = false;
                (*bar)->rebuild();
            }
        },
        Glib::PRIORITY_HIGH_IDLE);
}

// Restyles the existing rows without rebuilding them, so moving the selection leaves the widgets
// and their handlers in place.
void CommandBarView::updateSelection()
{
    for (size_t position = 0; position < m_rows.size(); ++position)
        m_rows[position]->setSelected(static_cast<int>(position) == m_index);
}

// Gives null for a position outside the list. The pointer is good until the next rebuild.
SuggestionRow* CommandBarView::row(int position) const
{
    return position >= 0 && position < static_cast<int>(m_rows.size()) ? m_rows[static_cast<size_t>(position)] : nullptr;
}

// Returning true uses the key up; false passes it on to the field as ordinary typing.
bool CommandBarView::keyPressed(guint keyval)
{
    int count = static_cast<int>(m_suggestions.size());
    switch (keyval) {
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
        // The selection stops at the ends and does not wrap: with three rows, Down at index 2
        // stays at 2. With no rows the inner max turns -1 into 0, so the index cannot become
        // negative.
        m_index = std::min(m_index + 1, std::max(count - 1, 0));
        updateSelection();
        return true;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
        m_index = std::max(m_index - 1, 0);
        updateSelection();
        return true;
    case GDK_KEY_Escape:
        close();
        return true;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
        submit();
        return true;
    default:
        return false;
    }
}

// The position must be in range; submit() and rowClicked() check it before calling.
void CommandBarView::run(int position)
{
    // A copy: running may rebuild the list, or end the bar.
    auto action = m_suggestions[static_cast<size_t>(position)].run;
    if (action)
        action();
}

void CommandBarView::submit()
{
    int count = static_cast<int>(m_suggestions.size());
    // Taken before the action runs, since the action may end the bar, and its members should not
    // be needed after that to reach the browser.
    BrowserStore& browser = m_sources.browser;
    // The check fails for an empty list, for example when ">zzz" matches no command. The typed
    // text is then opened as it stands, and an empty text opens nothing.
    if (m_index >= 0 && m_index < count) {
        run(m_index);
    } else if (!m_text.empty()) {
        auto state = browser.commandBar.get();
        browser.openCommandBarText(m_text, state ? state->newTab : true);
    }
    // The action may have closed the bar already, so the state is looked at again before the
    // closing spring is started.
    if (browser.commandBar.get())
        browser.perform(closeSpring, [&browser] { browser.commandBar.set(std::nullopt); });
}

// Closes without running anything; a bar that is already closed is left alone, with no second
// animation.
void CommandBarView::close()
{
    BrowserStore& browser = m_sources.browser;
    if (!browser.commandBar.get())
        return;
    browser.perform(closeSpring, [&browser] { browser.commandBar.set(std::nullopt); });
}

// The pointer and the arrow keys share one selection, so Enter runs the row last entered or moved
// to.
void CommandBarView::rowEntered(int position)
{
    if (position == m_index)
        return;
    m_index = position;
    updateSelection();
}

// Runs the clicked row by its own position, whatever the selection is, then closes the bar in the
// same way as submit().
void CommandBarView::rowClicked(int position)
{
    if (position < 0 || position >= static_cast<int>(m_suggestions.size()))
        return;
    BrowserStore& browser = m_sources.browser;
    run(position);
    if (browser.commandBar.get())
        browser.perform(closeSpring, [&browser] { browser.commandBar.set(std::nullopt); });
}

}
