/*
 * Shows the current space's name and icon, and turns menu actions into changes of that space.
 * Store changes lead to update(), which picks the stack page, refreshes the texts and rebuilds the
 * menu. The space last shown is held weakly in m_shown, and the menu actions that need a space
 * lock it when they run, so they act on the one on screen. Renaming remembers its own space in
 * m_renamed, and a commit goes through only while the two agree.
 */
#include "sidebar/WorkspaceHeader.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/GlassPreset.h"
#include "design/MenuButtonName.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "sidebar/FilToggle.h"
#include "sidebar/PrivateHeader.h"
#include "sidebar/SidebarWidgets.h"
#include "sidebar/SpaceIcon.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/gestureclick.h>

namespace vantrel {

namespace {

constexpr Animation tintAnimation = Animation::easeInOut(0.8);

}

WorkspaceHeader::WorkspaceHeader(BrowserStore& store, SettingsStore& settings)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL)
    , m_store(store)
{
    add_css_class("vn-workspace-header");
    set_size_request(-1, 36);

    m_stack = Gtk::make_managed<Gtk::Stack>();
    m_stack->set_transition_type(Gtk::StackTransitionType::CROSSFADE);
    m_stack->set_transition_duration(300);
    m_stack->set_hexpand(true);
    append(*m_stack);

    auto* normal = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* iconFrame = Gtk::make_managed<Gtk::Box>();
    iconFrame->set_size_request(24, -1);
    iconFrame->set_hexpand(false);
    m_icon = Gtk::make_managed<SpaceIcon>("", 15);
    m_icon->set_hexpand(true);
    iconFrame->append(*m_icon);
    normal->append(*iconFrame);

    m_name = makeLabel("", "Unbounded-SemiBold", 13.5, "vn-workspace-name");
    m_name->set_hexpand(true);
    auto doubleClick = Gtk::GestureClick::create();
    doubleClick->signal_pressed().connect([this](int count, double, double) {
        if (count == 2)
            startRenaming();
    });
    m_name->add_controller(doubleClick);
    normal->append(*m_name);

    m_field = Gtk::make_managed<Gtk::Entry>();
    m_field->set_placeholder_text(L("Nom"));
    m_field->set_has_frame(false);
    m_field->set_hexpand(true);
    m_field->add_css_class("vn-workspace-field");
    setAccessibleName(*m_field, L("Nom"));
    m_field->signal_activate().connect([this] {
        setDraft(m_field->get_text());
        commitRenaming();
    });
    // The field and the name label share one place in the row; startRenaming and endRenaming swap
    // which of them is visible.
    m_field->set_visible(false);
    normal->append(*m_field);

    normal->append(*Gtk::make_managed<FilToggle>(store, settings));

    m_menuButton = Gtk::make_managed<Gtk::MenuButton>();
    m_menuButton->set_has_frame(false);
    m_menuButton->set_always_show_arrow(false);
    m_menuButton->add_css_class("vn-workspace-menu");
    m_menuButton->set_child(*Gtk::make_managed<SymbolImage>("ellipsis", 11, FontWeight::bold));
    setTooltip(*m_menuButton, L("Menu de l'espace"));
    nameMenuButton(*m_menuButton, L("Menu de l'espace"));
    m_menuButton->set_valign(Gtk::Align::CENTER);
    normal->append(*m_menuButton);
    m_stack->add(*normal, "normal");

    m_private = Gtk::make_managed<PrivateHeader>(store);
    m_stack->add(*m_private, "private");

    // The actions are created once and outlive each rebuilt menu. The menu reaches them through
    // the "space." prefix given to insert_action_group, while activateMenuAction takes the bare
    // name.
    m_actions = Gio::SimpleActionGroup::create();
    m_actions->add_action("rename", [this] { startRenaming(); });
    m_actions->add_action("edit", [this] {
        if (auto workspace = m_shown.lock())
            m_store.editSpace(workspace);
    });
    m_actions->add_action("new", [this] { m_store.startNewSpace(); });
    m_actions->add_action("delete", [this] {
        if (auto workspace = m_shown.lock())
            m_store.deleteWorkspace(workspace);
    });
    m_actions->add_action("tint-none", [this] { setTint(std::nullopt); });
    // The id is copied into each handler. A preset with id "x" gets the action "tint-x", which
    // rebuildMenu refers to as "space.tint-x", so both places must form the name alike.
    for (const auto& preset : GlassPreset::all())
        m_actions->add_action("tint-" + preset.id, [this, id = preset.id] { setTint(id); });
    insert_action_group("space", m_actions);

    // Renaming ends before the header turns to another space, so the open field never stands
    // beside a name it was not opened on.
    m_connections += store.currentWorkspaceID.changed().connect([this] {
        endRenaming();
        update();
    });
    m_connections += store.privateMode.changed().connect([this] {
        endRenaming();
        update();
    });
    // A change in the list of spaces leaves a renaming open; the menu still has to be rebuilt,
    // since its delete entry depends on the number of spaces.
    m_connections += store.workspaces.changed().connect([this] { update(); });
    update();
}

WorkspaceHeader::~WorkspaceHeader()
{
    m_connections.clear();
    m_workspaceConnections.clear();
}

bool WorkspaceHeader::showsPrivateVariant() const
{
    return m_stack->get_visible_child_name() == "private";
}

void WorkspaceHeader::startRenaming()
{
    auto workspace = m_shown.lock();
    if (!workspace || m_store.privateMode.get())
        return;
    m_renamed = workspace;
    m_renaming = true;
    // The field gets the stored name, while the label shows that name passed through L(), so the
    // two texts can differ. Calling this again during a renaming resets the draft to the stored
    // name.
    m_field->set_text(workspace->name.get());
    m_name->set_visible(false);
    m_field->set_visible(true);
    m_field->grab_focus();
}

void WorkspaceHeader::setDraft(const std::string& draft)
{
    m_field->set_text(draft);
}

void WorkspaceHeader::commitRenaming()
{
    if (!m_renaming)
        return;
    auto workspace = m_renamed.lock();
    // Only the space the field was opened on is renamed, and only while it
    // is still the one shown.
    if (workspace && workspace == m_shown.lock() && !m_store.privateMode.get()) {
        // The draft lives only in the field. An empty one sets the current name again, and a
        // session save is scheduled in that case too.
        std::string draft = m_field->get_text();
        workspace->name.set(draft.empty() ? workspace->name.get() : draft);
        m_store.scheduleSessionSave();
    }
    endRenaming();
}

// Does nothing when no renaming is open, so the store callbacks can call it freely. The draft is
// dropped without being read; the next start fills the field anew.
void WorkspaceHeader::endRenaming()
{
    if (!m_renaming)
        return;
    m_renaming = false;
    m_renamed.reset();
    m_field->set_visible(false);
    m_name->set_visible(true);
}

// No value means the general tint, as chosen by "tint-none". The change runs inside the store's
// perform with the tint animation, then a session save is scheduled.
void WorkspaceHeader::setTint(std::optional<std::string> tint)
{
    auto workspace = m_shown.lock();
    if (!workspace)
        return;
    m_store.perform(tintAnimation, [&] { workspace->tint.set(tint); });
    m_store.scheduleSessionSave();
}

// Written out by hand beside rebuildMenu, so a change to one needs the same change in the other.
// The entries inside the glass submenu are not listed. One space gives five entries, counting the
// separator; two or more give six.
std::vector<std::string> WorkspaceHeader::menuLabels() const
{
    std::vector<std::string> labels { L("Renommer"), L("Nom, illustration et couleur…"), L("Couleur du verre"), "", L("Nouvel espace…") };
    if (m_store.workspaces.get().size() >= 2)
        labels.push_back(L("Supprimer cet espace"));
    return labels;
}

void WorkspaceHeader::activateMenuAction(const std::string& name)
{
    m_actions->activate_action(name);
}

void WorkspaceHeader::rebuildMenu()
{
    auto menu = Gio::Menu::create();
    auto top = Gio::Menu::create();
    top->append(L("Renommer"), "space.rename");
    top->append(L("Nom, illustration et couleur…"), "space.edit");
    auto glass = Gio::Menu::create();
    auto general = Gio::Menu::create();
    general->append(L("Teinte générale"), "space.tint-none");
    glass->append_section(general);
    auto presets = Gio::Menu::create();
    for (const auto& preset : GlassPreset::all())
        presets->append(preset.name, "space.tint-" + preset.id);
    glass->append_section(presets);
    top->append_submenu(L("Couleur du verre"), glass);
    menu->append_section(top);
    auto bottom = Gio::Menu::create();
    bottom->append(L("Nouvel espace…"), "space.new");
    if (m_store.workspaces.get().size() >= 2)
        bottom->append(L("Supprimer cet espace"), "space.delete");
    menu->append_section(bottom);
    m_menuButton->set_menu_model(menu);
}

void WorkspaceHeader::update()
{
    bool privateMode = m_store.privateMode.get();
    m_stack->set_visible_child(privateMode ? "private" : "normal");
    auto workspace = m_store.currentWorkspace();
    // The subscriptions are renewed only when the space itself changes. A new name or icon also
    // arrives here through them, and clearing them each time would disconnect the very handler
    // that is running.
    if (workspace != m_shown.lock()) {
        m_shown = workspace;
        m_workspaceConnections.clear();
        if (workspace) {
            m_workspaceConnections += workspace->name.changed().connect([this] { update(); });
            m_workspaceConnections += workspace->icon.changed().connect([this] { update(); });
        }
    }
    // Without a current space the icon and name keep their last values, but m_shown is empty, so
    // renaming, editing, tinting and deleting do nothing.
    if (workspace) {
        m_icon->setIcon(workspace->icon.get());
        m_name->set_text(L(workspace->name.get()));
    }
    rebuildMenu();
}

}
