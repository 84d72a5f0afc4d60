/*
 * Keeps a row of buttons in step with the store's enabled extensions. Changes of the store's items
 * go through rebuild, which makes the buttons anew only when the ids, names or order differ; icon
 * and action state changes touch the buttons already there. Clicks and menus carry an extension
 * id, not a button or entry, and look up the rest when they run. One menu exists at a time, and
 * the id it was opened for is what its actions work on.
 */
#include "extensions/ExtensionBar.h"

#include "design/Accessibility.h"
#include "design/ChromeSurface.h"
#include "design/PressableStyle.h"
#include "design/SymbolImage.h"
#include "extensions/ExtensionEngine.h"
#include "extensions/ExtensionStore.h"
#include "platform/Localize.h"
#include "platform/MainQueue.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gdkmm/texture.h>
#include <gtkmm/button.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/popovermenu.h>

#include <algorithm>

namespace vantrel {

// The store is held by reference and must outlive the bar.
ExtensionBar::ExtensionBar(ExtensionStore& store)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, spacing)
    , m_store(store)
{
    add_css_class("vn-extension-buttons");
    set_margin_start(sidePadding);
    set_margin_end(sidePadding);
    set_valign(Gtk::Align::CENTER);
    setAccessibleName(*this, L("Extensions"));

    // One group serves every button: the actions read m_menuID when they are activated, so
    // openMenu must set it before the menu shows. The group's name "extension" is the prefix of
    // the menu's action names.
    auto group = Gio::SimpleActionGroup::create();
    group->add_action("options", [this] {
        if (ExtensionEngine* engine = m_store.engine())
            engine->openOptionsPage(m_menuID);
    });
    group->add_action("sidepanel", [this] {
        if (ExtensionEngine* engine = m_store.engine())
            engine->openSidePanel(m_menuID);
    });
    group->add_action("disable", [this] {
        // After the menu has closed: the change removes the button it
        // belongs to.
        MainQueue::post([&store = m_store, id = m_menuID] {
            // The store and a copy of the id are captured instead of the bar, so the posted work
            // needs neither the bar nor its buttons. The loop ends right after the change, since
            // the list being walked may be replaced by it.
            for (const auto& extension : store.items.get()) {
                if (extension.id == id && extension.enabled) {
                    store.setEnabled(extension, false);
                    break;
                }
            }
        });
    });
    insert_action_group("extension", group);

    m_connections += store.items.changed().connect([this] { rebuild(); });
    m_connections += store.actionsOff.changed().connect([this] { showActionStates(); });
    m_connections += store.icons.changed().connect([this] {
        const auto& icons = m_store.icons.get();
        for (auto& entry : m_entries) {
            auto found = icons.find(entry.record.id);
            setIcon(entry, found != icons.end() ? std::optional<std::string>(found->second) : std::nullopt);
        }
    });
    // Fills the row with what the store holds already; the connections serve later changes.
    rebuild();
}

ExtensionBar::~ExtensionBar()
{
    // Disconnected first, so that no store change reaches a bar being taken down. The menu was
    // attached with set_parent, which GTK requires to be undone by hand before its button goes.
    m_connections.clear();
    if (m_menu)
        m_menu->unparent();
}

std::vector<std::string> ExtensionBar::buttonIDs() const
{
    std::vector<std::string> ids;
    for (const auto& entry : m_entries)
        ids.push_back(entry.record.id);
    return ids;
}

Gtk::Button* ExtensionBar::button(const std::string& id) const
{
    for (const auto& entry : m_entries) {
        if (entry.record.id == id)
            return entry.button;
    }
    return nullptr;
}

bool ExtensionBar::showsIcon(const std::string& id) const
{
    for (const auto& entry : m_entries) {
        if (entry.record.id == id)
            return entry.showsIcon;
    }
    return false;
}

// An entry's record is refreshed only when the buttons are made anew, so only its id and name can
// be relied on afterwards. With A and B shown, a change to a disabled C keeps the buttons;
// enabling C between them gives A, C, B and makes all three again.
void ExtensionBar::rebuild()
{
    std::vector<InstalledExtension> enabled;
    for (const auto& extension : m_store.items.get()) {
        if (extension.enabled)
            enabled.push_back(extension);
    }
    // The sizes are compared first, as std::equal would otherwise read past the end of m_entries.
    bool same = enabled.size() == m_entries.size()
        && std::equal(enabled.begin(), enabled.end(), m_entries.begin(), [](const InstalledExtension& record, const Entry& entry) {
               return record.id == entry.record.id && record.name == entry.record.name;
           });
    if (same) {
        updateVisibility();
        return;
    }

    // The menu belongs to a button that may go.
    if (m_menu) {
        m_menu->popdown();
        m_menu->unparent();
        m_menu = nullptr;
    }
    for (auto& entry : m_entries)
        remove(*entry.button);
    // The entries hold plain pointers to the managed buttons just removed, so they go at once.
    m_entries.clear();
    const auto& icons = m_store.icons.get();
    for (const auto& record : enabled) {
        Entry entry;
        entry.record = record;
        entry.button = makeButton(record, entry.surface);
        append(*entry.button);
        m_entries.push_back(std::move(entry));
        auto found = icons.find(record.id);
        // The entry was moved into the vector, so the icon is set on the stored one.
        setIcon(m_entries.back(), found != icons.end() ? std::optional<std::string>(found->second) : std::nullopt);
    }
    // New buttons start without the dimmed class, whatever the store says, so the states are
    // applied again.
    showActionStates();
    updateVisibility();
}

void ExtensionBar::showActionStates()
{
    const auto& off = m_store.actionsOff.get();
    for (auto& entry : m_entries) {
        if (off.count(entry.record.id))
            entry.button->add_css_class("vn-extension-off");
        else
            entry.button->remove_css_class("vn-extension-off");
    }
}

// Hands the surface back through `made`, because once the press style is applied it is no longer
// the button's direct child.
Gtk::Button* ExtensionBar::makeButton(const InstalledExtension& record, ChromeSurface*& made)
{
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->add_css_class("vn-extension-button");
    button->set_has_frame(false);
    button->set_focus_on_click(false);
    setTooltip(*button, record.name);
    setAccessibleName(*button, record.name);

    auto* surface = Gtk::make_managed<ChromeSurface>(ChromeLevel::none, 8);
    surface->set_size_request(28, 26);
    surface->set_halign(Gtk::Align::CENTER);
    surface->set_valign(Gtk::Align::CENTER);
    button->set_child(*surface);
    PressableStyle::apply(*button);
    made = surface;

    // The handlers hold a copy of the id: an Entry's address changes as the vector grows.
    std::string id = record.id;
    button->signal_clicked().connect([this, id] { clicked(id); });
    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    secondary->signal_pressed().connect([this, id](int, double, double) { openMenu(id); });
    button->add_controller(secondary);
    return button;
}

void ExtensionBar::setIcon(Entry& entry, const std::optional<std::string>& bytes)
{
    // (The press style puts its face between the button and the surface.)
    ChromeSurface* surface = entry.surface;
    if (!surface)
        return;
    // Unchanged bytes keep the picture in place. The child is tested too, because a new entry
    // without an icon has no bytes on either side and would otherwise never get its symbol.
    if (surface->child() && entry.iconBytes == bytes)
        return;
    // Kept even when decoding fails below, so the same bad bytes are not decoded again at each
    // change of the icons.
    entry.iconBytes = bytes;
    if (bytes) {
        try {
            auto texture = Gdk::Texture::create_from_bytes(Glib::Bytes::create(bytes->data(), bytes->size()));
            // An image of a fixed size, whatever the icon's own.
            auto* picture = Gtk::make_managed<Gtk::Image>(texture);
            picture->set_pixel_size(iconSide);
            picture->set_halign(Gtk::Align::CENTER);
            picture->set_valign(Gtk::Align::CENTER);
            surface->setChild(picture);
            entry.showsIcon = true;
            return;
        } catch (const Glib::Error&) {
            // An icon that cannot be decoded shows the symbol.
        }
    }
    // The symbol, fitted in the icon's frame less 2 on every side.
    auto* symbol = Gtk::make_managed<SymbolImage>("puzzlepiece.extension.fill", iconSide - 4);
    symbol->set_halign(Gtk::Align::CENTER);
    symbol->set_valign(Gtk::Align::CENTER);
    // 18 - 4 gives a symbol of 14, and the margin of 2 on each side brings it back to 18, the side
    // of a real icon.
    symbol->set_margin(2);
    surface->setChild(symbol);
    entry.showsIcon = false;
}

void ExtensionBar::updateVisibility()
{
    set_visible(!m_entries.empty());
}

void ExtensionBar::clicked(const std::string& id)
{
    // An action switched off in this tab offers the extension's menu, as
    // Chrome does.
    if (m_store.actionsOff.get().count(id)) {
        openMenu(id);
        return;
    }
    // Without a runtime (extensions unavailable here) a click does nothing.
    if (ExtensionEngine* engine = m_store.engine())
        engine->performAction(id);
}

void ExtensionBar::openMenu(const std::string& id)
{
    // An id without a button leaves any menu already open as it is.
    Gtk::Button* target = button(id);
    if (!target)
        return;
    if (m_menu) {
        m_menu->popdown();
        m_menu->unparent();
        m_menu = nullptr;
    }
    // Set before the menu exists and kept after it closes, so an action that runs late still finds
    // its extension.
    m_menuID = id;
    auto model = Gio::Menu::create();
    // The options page needs a running extension.
    if (m_store.engine())
        model->append(L("Réglages de l'extension"), "extension.options");
    if (m_store.engine() && m_store.engine()->hasSidePanel(id))
        model->append(L("Ouvrir le panneau latéral"), "extension.sidepanel");
    model->append(L("Désactiver"), "extension.disable");
    m_menu = Gtk::make_managed<Gtk::PopoverMenu>(model);
    // Disabling is offered even without an engine, as it only changes the store.
    m_menu->set_has_arrow(false);
    m_menu->set_parent(*target);
    m_menu->popup();
}

}
