/*
 * Builds a button with an icon over a title, from either a favourite or a suggested site. Both
 * constructors choose the icon and pass it to build, which lays out the face and connects the
 * click. The favourite's constructor also adds a remove action and two triggers, mouse and
 * keyboard, that end in popupMenu. The popover is created on first use and parented by hand, so
 * releaseMenu has to detach it before the button goes.
 */
#include "simple/SimpleTile.h"

#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/PressableStyle.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "sidebar/FaviconView.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/shortcutcontroller.h>

namespace vantrel {

SimpleTile::SimpleTile(const Favorite& favorite, std::function<void()> open, std::function<void()> remove)
    : m_title(favorite.title)
    , m_open(std::move(open))
    , m_remove(std::move(remove))
{
    Gtk::Widget* icon = nullptr;
    // An address without a host names no site to take an icon from, so an empty box stands in and
    // build still has a widget to place.
    if (favorite.url.host())
        icon = Gtk::make_managed<FaviconView>(favorite.url.host(), favorite.title, faviconSize);
    else
        icon = Gtk::make_managed<Gtk::Box>();
    build(*icon);

    auto group = Gio::SimpleActionGroup::create();
    // The menu item finds this action as "tile.remove": the group's prefix given below, then this
    // name.
    group->add_action("remove", [this] {
        if (m_remove)
            m_remove();
    });
    insert_action_group("tile", group);
    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    secondary->signal_pressed().connect([this](int, double, double) { popupMenu(); });
    add_controller(secondary);
    auto keys = Gtk::ShortcutController::create();
    keys->add_shortcut(Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string("Menu|<Shift>F10"),
        Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
            popupMenu();
            // Marks the key press as handled, so it goes no further.
            return true;
        })));
    add_controller(keys);
}

// m_remove stays empty here, so hasMenu is false and popupMenu returns at once.
SimpleTile::SimpleTile(const std::string& label, const std::string& symbol, std::function<void()> open)
    : m_title(L(label))
    , m_open(std::move(open))
{
    auto* icon = Gtk::make_managed<SymbolImage>(symbol, symbolSize, FontWeight::semibold);
    icon->add_css_class("vn-simple-tile-symbol");
    build(*icon);
}

SimpleTile::~SimpleTile()
{
    releaseMenu();
}

void SimpleTile::releaseMenu()
{
    // A managed tile loses its GTK object before this destructor runs: the
    // menu it parented goes when the object is disposed.
    if (m_menu && gobj())
        m_menu->unparent();
    // The destroy signal and the destructor both come here; with the pointer cleared, the second
    // call finds nothing to detach.
    m_menu = nullptr;
}

void SimpleTile::build(Gtk::Widget& icon)
{
    signal_destroy().connect(sigc::mem_fun(*this, &SimpleTile::releaseMenu));
    add_css_class("vn-simple-tile");
    auto* face = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    face->add_css_class("vn-simple-tile-face");
    face->set_size_request(minimumWidth, height);
    auto* iconArea = Gtk::make_managed<Gtk::Box>();
    // The area is 50 high for a 46 point favicon and a 36 point symbol alike, so the icon's size
    // does not move the title.
    iconArea->set_size_request(-1, iconAreaHeight);
    iconArea->set_halign(Gtk::Align::CENTER);
    icon.set_halign(Gtk::Align::CENTER);
    icon.set_valign(Gtk::Align::CENTER);
    icon.set_vexpand(true);
    iconArea->append(icon);
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    content->set_valign(Gtk::Align::CENTER);
    content->set_vexpand(true);
    content->set_margin_start(10);
    content->set_margin_end(10);
    content->append(*iconArea);
    auto* title = Gtk::make_managed<Gtk::Label>(m_title);
    applyFont(*title, uiFontName(FontWeight::semibold), titleSize);
    title->set_wrap(true);
    title->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    title->set_lines(2);
    title->set_ellipsize(Pango::EllipsizeMode::END);
    title->set_justify(Gtk::Justification::CENTER);
    // Limits the width the label asks for, so a long title wraps instead of widening its tile.
    title->set_max_width_chars(14);
    content->append(*title);
    face->append(*content);
    set_child(*face);
    PressableStyle::apply(*this);
    setTooltip(*this, m_title);
    setAccessibleName(*this, m_title);
    signal_clicked().connect([this] {
        if (m_open)
            m_open();
    });
}

void SimpleTile::popupMenu()
{
    if (!m_remove)
        return;
    if (!m_menu) {
        auto menu = Gio::Menu::create();
        menu->append(L("Retirer de l'accueil"), "tile.remove");
        m_menu = Gtk::make_managed<Gtk::PopoverMenu>(menu);
        m_menu->set_has_arrow(false);
        // Being a child of the tile is also what lets the popover find the "tile" action group.
        m_menu->set_parent(*this);
    }
    m_menu->popup();
}

}
