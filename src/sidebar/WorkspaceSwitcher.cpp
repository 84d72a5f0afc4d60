/*
 * Rebuilds the whole row of space buttons from the store whenever the spaces, the current one,
 * private mode, or a space's name or icon changes. Changes only schedule the rebuild, because a
 * click on a button can itself change the current space, and an immediate rebuild could remove
 * that button while its handler runs. Until the rebuild or a flush, the row shows the earlier
 * state.
 */
#include "sidebar/WorkspaceSwitcher.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/PressableStyle.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "sidebar/SidebarWidgets.h"
#include "sidebar/SpaceIcon.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/popovermenu.h>

namespace vantrel {

WorkspaceSwitcher::WorkspaceSwitcher(BrowserStore& store)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 2)
    , m_store(store)
{
    add_css_class("vn-workspace-switcher");
    set_valign(Gtk::Align::CENTER);
    m_connections += store.workspaces.changed().connect([this] { m_rebuild.schedule(); });
    m_connections += store.currentWorkspaceID.changed().connect([this] { m_rebuild.schedule(); });
    m_connections += store.privateMode.changed().connect([this] { m_rebuild.schedule(); });
    rebuild();
}

WorkspaceSwitcher::~WorkspaceSwitcher()
{
    m_connections.clear();
    m_workspaceConnections.clear();
}

// Reads the mark back from the buttons' CSS class, so the answer matches what was last built, not
// a change still pending.
std::optional<size_t> WorkspaceSwitcher::highlighted() const
{
    for (size_t index = 0; index < m_items.size(); ++index) {
        if (m_items[index]->has_css_class("vn-current"))
            return index;
    }
    return std::nullopt;
}

void WorkspaceSwitcher::rebuild()
{
    // Subscriptions belong to one build; without this each rebuild would add another set.
    m_workspaceConnections.clear();
    while (auto* child = get_first_child()) {
        // A menu opened earlier hangs on the button as its last child through set_parent, so it
        // must be unparented by hand before the button goes.
        if (auto* popover = dynamic_cast<Gtk::Popover*>(child->get_last_child()))
            popover->unparent();
        remove(*child);
    }
    m_items.clear();
    bool privateMode = m_store.privateMode.get();
    for (const auto& workspace : m_store.workspaces.get()) {
        // In private mode no space counts as current, so each icon takes the smaller size, 10.5
        // instead of 12.5, and the dimmed look.
        bool current = !privateMode && workspace->id == m_store.currentWorkspaceID.get();
        auto* icon = Gtk::make_managed<SpaceIcon>(workspace->icon.get(), current ? 12.5 : 10.5);
        icon->setDimming(current ? 1 : 0.35, current ? 1 : 0.7);
        icon->set_size_request(27, 27);
        auto id = workspace->id;
        auto* button = makePressableButton(icon, workspace->name.get(), [this, id] { m_store.switchToWorkspace(id); });
        button->add_css_class("vn-workspace-item");
        if (current)
            button->add_css_class("vn-current");

        auto group = Gio::SimpleActionGroup::create();
        // Held weakly, so the button's action does not keep a deleted space alive; edit then does
        // nothing.
        std::weak_ptr<Workspace> weakWorkspace = workspace;
        group->add_action("edit", [this, weakWorkspace] {
            if (auto held = weakWorkspace.lock())
                m_store.editSpace(held);
        });
        button->insert_action_group("switcher", group);
        auto secondary = Gtk::GestureClick::create();
        secondary->set_button(GDK_BUTTON_SECONDARY);
        secondary->signal_pressed().connect([button](int, double, double) {
            auto menu = Gio::Menu::create();
            menu->append(L("Nom, illustration et couleur…"), "switcher.edit");
            auto* popover = Gtk::make_managed<Gtk::PopoverMenu>(menu);
            // Looked up before the new menu is attached, as afterwards the last child would be the
            // new one. On the first click it is no popover and the cast gives null.
            if (auto* old = dynamic_cast<Gtk::Popover*>(button->get_last_child()))
                old->unparent();
            popover->set_parent(*button);
            popover->popup();
        });
        button->add_controller(secondary);
        // The button is finalized before anything else could let its menu go.
        button->signal_destroy().connect([button] {
            if (auto* popover = dynamic_cast<Gtk::Popover*>(button->get_last_child()))
                popover->unparent();
        });
        append(*button);
        m_items.push_back(button);
        // The button takes its name and icon only when built, so a change of either needs a
        // rebuild.
        m_workspaceConnections += workspace->name.changed().connect([this] { m_rebuild.schedule(); });
        m_workspaceConnections += workspace->icon.changed().connect([this] { m_rebuild.schedule(); });
    }
    auto* plus = Gtk::make_managed<SymbolImage>("plus", 9.5, FontWeight::bold);
    // An icon alone: it reads at 3:1 at least on the sidebar glass of either
    // scheme, like the footer's other tools.
    plus->setColorOpacity(0.7);
    plus->set_size_request(20, 24);
    // The plus button is replaced in each rebuild too, so a reference from newSpaceButton() should
    // not be kept across one.
    m_plus = makePressableButton(plus, L("Nouvel espace"), [this] { m_store.startNewSpace(); });
    append(*m_plus);
}

}
