/*
 * Shows one tab as a chip: an icon, a title, a badge for its sub-tabs and a close button. The
 * constructor lays out the parts once and wires the pointer, the keys, drag and drop to the store,
 * which carries out what the user asks. Signals from the tab and the store come back through
 * update(), which redraws from the current state, and through rebuildBadge() when the sub-tabs
 * change. The static helpers take all they need as arguments, so they work without a chip.
 */
#include "chrome/TopTabChip.h"

#include "browser/BrowserStore.h"
#include "chrome/WidthCap.h"
#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "platform/CountedText.h"
#include "platform/Localize.h"
#include "sidebar/FaviconView.h"
#include "sidebar/SidebarWidgets.h"
#include "sidebar/TabContextMenu.h"
#include "sidebar/TabKeys.h"
#include "sidebar/TabRow.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>

#include <algorithm>

namespace vantrel {

TopTabChip::TopTabChip(BrowserStore& store, std::shared_ptr<BrowserTab> tab)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 6)
    , m_store(store)
    , m_tab(std::move(tab))
{
    add_css_class("vn-top-chip");
    // Heard as a tab, and reached with Tab as the sidebar's rows are.
    property_accessible_role() = Gtk::Accessible::Role::TAB;
    set_focusable(true);
    set_size_request(-1, height);
    set_valign(Gtk::Align::CENTER);

    m_iconBox = Gtk::make_managed<Gtk::Box>();
    m_iconBox->set_valign(Gtk::Align::CENTER);
    m_favicon = Gtk::make_managed<FaviconView>(std::nullopt, "", 14);
    m_pageSymbol = Gtk::make_managed<SymbolImage>("sparkle", 11);
    m_iconBox->append(*m_favicon);
    m_iconBox->append(*m_pageSymbol);
    append(*m_iconBox);

    m_title = Gtk::make_managed<Gtk::Label>();
    m_title->set_ellipsize(Pango::EllipsizeMode::END);
    m_title->set_single_line_mode(true);
    m_title->set_xalign(0);
    append(*Gtk::make_managed<WidthCap>(*m_title, titleWidth));

    // A lasting slot keeps the badge between the title and the close button, however often
    // rebuildBadge() replaces it.
    m_badgeSlot = Gtk::make_managed<Gtk::Box>();
    append(*m_badgeSlot);

    m_close = makePressableButton(Gtk::make_managed<SymbolImage>("xmark", 8, FontWeight::bold), L("Fermer l'onglet"),
        [this] { m_store.closeTab(m_tab); });
    setTooltip(*m_close, "");
    m_close->add_css_class("vn-top-chip-close");
    m_close->set_valign(Gtk::Align::CENTER);
    append(*m_close);

    auto click = Gtk::GestureClick::create();
    // 0 listens to every button; the handler then tells primary from secondary and ignores the
    // rest.
    click->set_button(0);
    click->signal_released().connect([this, click](int, double, double) {
        if (click->get_current_button() == GDK_BUTTON_SECONDARY)
            openContextMenu();
        else if (click->get_current_button() == GDK_BUTTON_PRIMARY)
            m_store.select(m_tab);
    });
    add_controller(click);

    // The keys of a focused chip: Return and Space show its tab, Delete
    // closes it, Shift+F10 and the Menu key open its menu.
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect([this](guint key, guint, Gdk::ModifierType modifiers) { return keyPressed(key, modifiers); }, false);
    add_controller(keys);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHover(true); });
    motion->signal_leave().connect([this] { setHover(false); });
    add_controller(motion);

    // The drag carries the tab's ID as text, which drop() reads back. The source holds the tab
    // weakly, so it does not keep it alive; a tab that is gone yields empty text.
    std::weak_ptr<BrowserTab> weakTab = m_tab;
    add_controller(makeTextDragSource([weakTab] {
        auto held = weakTab.lock();
        return held ? held->id.text() : std::string();
    },
        [] {}, [] {}, this));
    add_controller(makeTextDropTarget([this](const std::string& text) { return drop(m_store, m_tab, text); }, [](bool) {}));

    auto& tabRef = *m_tab;
    for (auto* signal : { &tabRef.title.changed(), &tabRef.url.changed(), &tabRef.internalPage.changed(), &tabRef.favicon.changed() })
        m_connections += signal->connect([this] { update(); });
    // Sub-tabs affect the badge and also the selected look, since isSelected() counts them.
    m_connections += tabRef.children.changed().connect([this] {
        rebuildBadge();
        update();
    });
    m_connections += m_store.selectedID.changed().connect([this] { update(); });
    rebuildBadge();
    update();
}

TopTabChip::~TopTabChip()
{
    // The store's selectedID can outlive the chip, so its handler must go before the widgets it
    // touches.
    m_connections.clear();
    // A popover attached to a parent by hand has to be unparented before that parent is finalised.
    if (m_menu)
        m_menu->unparent();
}

// True for the chip's own tab and for its direct children; with no selection it is false.
bool TopTabChip::isSelected(const BrowserTab& tab, const std::optional<Uuid>& selectedID)
{
    if (!selectedID)
        return false;
    if (tab.id == *selectedID)
        return true;
    const auto& children = tab.children.get();
    return std::any_of(children.begin(), children.end(), [&](const auto& child) { return child->id == *selectedID; });
}

std::vector<TopTabChip::MenuEntry> TopTabChip::menuEntries(const BrowserTab& tab)
{
    // The tab itself must stay first, as the badge's menu puts entry 0 in a section of its own. A
    // tab "News" with one sub-tab "Sport" gives "News" and "↳ Sport".
    std::vector<MenuEntry> entries { { tab.displayTitle(), tab.id } };
    for (const auto& descendant : BrowserStore::flattenTabs(tab.children.get()))
        entries.push_back({ "↳ " + descendant->displayTitle(), descendant->id });
    return entries;
}

// Menu labels read an underscore as the mark of a mnemonic and a doubled one as a plain
// underscore: "my_file" becomes "my__file" and shows as "my_file".
std::string TopTabChip::menuLabel(const std::string& text)
{
    std::string label;
    for (char c : text) {
        label += c;
        if (c == '_')
            label += '_';
    }
    return label;
}

bool TopTabChip::drop(BrowserStore& store, const std::shared_ptr<BrowserTab>& target, const std::string& text)
{
    auto id = droppedID(text);
    auto dragged = id ? store.tabWithID(id) : nullptr;
    // Text that is no ID, or an ID the store does not know, is turned down before anything moves;
    // past this check id holds a value.
    if (!dragged || !target)
        return false;
    // A tab's place is its parent's ID, or none at the top level, paired with its index among its
    // siblings.
    auto placeOf = [&store](const std::shared_ptr<BrowserTab>& tab) {
        auto parent = tab->parent.lock();
        auto siblings = parent ? parent->children.get() : store.currentTabs();
        auto found = std::find(siblings.begin(), siblings.end(), tab);
        return std::make_pair(parent ? std::optional<Uuid>(parent->id) : std::nullopt, found - siblings.begin());
    };
    auto before = placeOf(dragged);
    // The store refuses the tab itself and its own descendants as target.
    store.moveTab(*id, target->id);
    // The drop is judged by comparing places: (none, 3) becoming (none, 1) counts as a move, while
    // an unchanged pair reports false.
    return placeOf(dragged) != before;
}

bool TopTabChip::closeShown() const
{
    return m_close->get_visible();
}

// True marks the key as handled and stops it here; the others return false and travel on, so
// moving the focus still works.
bool TopTabChip::keyPressed(guint key, Gdk::ModifierType modifiers)
{
    switch (tabKeyFor(key, modifiers)) {
    case TabKey::show:
        m_store.select(m_tab);
        return true;
    case TabKey::close:
        closeTabFromKeyboard(m_store, m_tab, *this);
        return true;
    case TabKey::menu:
        openContextMenu();
        return true;
    case TabKey::other:
        break;
    }
    return false;
}

Gtk::PopoverMenu* TopTabChip::openContextMenu()
{
    TabContextMenu::popUp(m_menu, *this, m_store, m_tab);
    // The chip's box drops its children, the menu among them, before the
    // chip itself goes: the menu says when it is gone.
    m_menu->signal_destroy().connect([this] { m_menu = nullptr; });
    return m_menu;
}

void TopTabChip::setHover(bool hover)
{
    if (hover == m_hover)
        return;
    m_hover = hover;
    update();
}

void TopTabChip::rebuildBadge()
{
    // The badge is managed, so removing it destroys it along with its menu, and the pointer must
    // not be kept. Without sub-tabs it then stays null.
    if (m_badge) {
        m_badgeSlot->remove(*m_badge);
        m_badge = nullptr;
    }
    const auto& children = m_tab->children.get();
    if (children.empty())
        return;
    m_badge = Gtk::make_managed<Gtk::MenuButton>();
    m_badge->add_css_class("vn-top-chip-badge");
    m_badge->set_always_show_arrow(false);
    m_badge->set_valign(Gtk::Align::CENTER);
    auto* count = Gtk::make_managed<Gtk::Label>(std::to_string(children.size()));
    applyFont(*count, uiFontName(FontWeight::bold), 10);
    m_badge->set_child(*count);
    setAccessibleName(*m_badge, countedL(static_cast<int64_t>(children.size()), "%d sous-onglet", "%d sous-onglets"));

    // The menu is built when it opens, from the tree as it is then.
    auto group = Gio::SimpleActionGroup::create();
    std::weak_ptr<BrowserTab> weakTab = m_tab;
    // The item carries the tab's ID, looked up again at the press, so an entry whose tab has
    // closed meanwhile selects nothing.
    group->add_action_with_parameter("select", Glib::Variant<Glib::ustring>::variant_type(),
        [this, weakTab](const Glib::VariantBase& parameter) {
            auto text = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
            if (auto tab = m_store.tabWithID(Uuid::parse(text.raw())))
                m_store.select(tab);
        });
    // The group's prefix and the action's name together make "chip.select", which the items below
    // refer to.
    m_badge->insert_action_group("chip", group);
    m_badge->set_create_popup_func([this] {
        auto entries = menuEntries(*m_tab);
        auto menu = Gio::Menu::create();
        auto head = Gio::Menu::create();
        auto rest = Gio::Menu::create();
        for (size_t index = 0; index < entries.size(); ++index) {
            // The target is set as a variant rather than written into the action string, so the ID
            // needs no quoting.
            auto item = Gio::MenuItem::create(menuLabel(entries[index].label), "");
            item->set_action_and_target("chip.select", Glib::Variant<Glib::ustring>::create(entries[index].id.text()));
            (index == 0 ? head : rest)->append_item(item);
        }
        menu->append_section(head);
        menu->append_section(rest);
        m_badge->set_menu_model(menu);
    });
    m_badgeSlot->append(*m_badge);
}

void TopTabChip::update()
{
    const BrowserTab& tab = *m_tab;
    m_selected = isSelected(tab, m_store.selectedID.get());
    auto page = tab.internalPage.get();
    std::string title = tab.displayTitle();
    m_favicon->set_visible(!page);
    m_pageSymbol->set_visible(page.has_value());
    if (page)
        m_pageSymbol->setSymbolName(TabRow::internalPageSymbol(*page));
    else
        m_favicon->setSource(faviconHost(tab.url.get()), title, tab.favicon.get());
    // Hover and selection changes also come through here, so an unchanged title is not set again.
    if (m_title->get_text().raw() != title) {
        m_title->set_text(title);
        setAccessibleName(*this, title);
    }
    applyFont(*m_title, uiFontName(m_selected ? FontWeight::semibold : FontWeight::regular), 12);
    if (m_selected)
        add_css_class("selected");
    else
        remove_css_class("selected");
    if (m_hover)
        add_css_class("hover");
    else
        remove_css_class("hover");
    // A hidden button takes no room in the box, so the chip needs more width while hovered or
    // selected.
    m_close->set_visible(m_hover || m_selected);
}

}
