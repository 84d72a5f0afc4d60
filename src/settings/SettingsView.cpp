/*
 * Builds a pane list beside a scrolled detail column and swaps the column's content as the choice
 * moves. A click enters through rowSelected and a choice made by code through select; both set
 * m_selection and end in showCurrentPane, which returns early when that pane is already shown.
 * m_selecting marks selection changes made by code, so that the list's signal does not run the
 * same path a second time. The rows, the hero and the transition must exist before the first pane
 * is shown.
 */
#include "settings/SettingsView.h"

#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "settings/GeneralSettings.h"
#include "settings/PaneHero.h"
#include "settings/PaneIcon.h"
#include "settings/PaneTransition.h"
#include "storage/SettingsStore.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

namespace vantrel {

SettingsView::SettingsView(SettingsPanes::Context context)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0)
    , m_context(context)
{
    add_css_class("vn-settings-view");
    set_size_request(width, height);

    auto* listScroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    listScroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    listScroller->set_size_request(listWidth, -1);
    listScroller->set_hexpand(false);
    listScroller->add_css_class("vn-settings-sidebar");
    m_list = Gtk::make_managed<Gtk::ListBox>();
    m_list->add_css_class("navigation-sidebar");
    m_list->add_css_class("vn-settings-pane-list");
    m_list->set_selection_mode(Gtk::SelectionMode::SINGLE);
    for (SettingsPane pane : allSettingsPanes) {
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 9);
        line->set_valign(Gtk::Align::CENTER);
        line->set_margin_top(2);
        line->set_margin_bottom(2);
        line->append(*Gtk::make_managed<PaneIcon>(pane, 22));
        auto* title = Gtk::make_managed<Gtk::Label>(paneTitle(pane));
        title->set_xalign(0);
        title->set_ellipsize(Pango::EllipsizeMode::END);
        line->append(*title);
        auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
        row->add_css_class("vn-settings-pane-row");
        row->set_child(*line);
        // Chosen by its name from a screen reader's list of rows.
        setAccessibleName(*row, paneTitle(pane));
        m_list->append(*row);
        m_rows[pane] = row;
    }
    m_list->signal_row_selected().connect(sigc::mem_fun(*this, &SettingsView::rowSelected));
    listScroller->set_child(*m_list);
    append(*listScroller);
    append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::VERTICAL));

    m_detail = Gtk::make_managed<Gtk::ScrolledWindow>();
    m_detail->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    m_detail->set_hexpand(true);
    m_detail->set_vexpand(true);
    m_detail->add_css_class("vn-settings-detail");
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 18);
    column->set_margin_start(24);
    column->set_margin_end(24);
    column->set_margin_bottom(24);
    column->set_margin_top(8);
    column->set_valign(Gtk::Align::START);
    m_hero = Gtk::make_managed<PaneHero>(currentPane());
    column->append(*m_hero);
    m_transition = Gtk::make_managed<PaneTransition>();
    column->append(*m_transition);
    m_detail->set_child(*column);
    append(*m_detail);

    // The row signal is already connected: the flag keeps rowSelected out, so the first pane is
    // shown by the call below, without animation.
    m_selecting = true;
    m_list->select_row(*m_rows.at(currentPane()));
    m_selecting = false;
    showCurrentPane(false);
}

Gtk::Widget* SettingsView::makePaneBody(SettingsPane pane, SettingsPanes::Context& context)
{
    // An installed factory wins even for the general pane; the built-in view is only its fallback.
    if (auto& factory = SettingsPanes::factory(pane))
        return factory(context);
    if (pane == SettingsPane::general)
        return Gtk::make_managed<GeneralSettings>(context);
    // Every pane's part installs it at start (the whole program is tested
    // for it); a missing one is a wiring fault: its header shows alone.
    g_warning("The settings pane \"%s\" has no installed view.", std::string(rawValue(pane)).c_str());
    return Gtk::make_managed<Gtk::Box>();
}

void SettingsView::select(std::optional<SettingsPane> pane)
{
    // Going from general to none clears the highlight but leaves currentPane() the same, so the
    // body is not rebuilt and no signal is emitted.
    m_selection = pane;
    m_selecting = true;
    if (pane)
        m_list->select_row(*m_rows.at(*pane));
    else
        m_list->unselect_all();
    m_selecting = false;
    showCurrentPane(true);
}

void SettingsView::rowSelected(Gtk::ListBoxRow* row)
{
    // GTK passes null when the list loses its selection; m_selection then keeps its value.
    if (m_selecting || !row)
        return;
    for (const auto& [pane, paneRow] : m_rows) {
        if (paneRow == row) {
            m_selection = pane;
            showCurrentPane(true);
            return;
        }
    }
}

void SettingsView::showCurrentPane(bool animated)
{
    SettingsPane pane = currentPane();
    // m_shownPane starts empty, so the constructor's call gets past this test although general is
    // already the current pane.
    if (m_shownPane == pane)
        return;
    m_shownPane = pane;
    m_hero->setPane(pane);
    m_body = makePaneBody(pane, m_context);
    // The program's own "fewer animations" preference holds here too.
    bool moving = animated && get_mapped() && !m_context.settings.reduceMotion.get();
    // A view that is not on screen swaps its body without movement.
    m_transition->setBody(m_body, moving);
    // The panes share one scrolled window, which could otherwise open the new pane at the previous
    // one's offset.
    m_detail->get_vadjustment()->set_value(0);
    // Emitted last, so that a handler reading currentPane(), hero() or paneBody() finds the new
    // pane in place.
    m_currentPaneChanged.emit();
}

}
