/*
 * Shows the bookmark store as a searchable, filterable list. The store's change signal leads to
 * rebuild, which either lays out the page anew or only refreshes the count, chips and rows. Typing
 * and chip clicks change m_query and m_folder, the two filters, and refreshRows then runs the
 * store's list through BookmarkMatching and makes new row widgets. Rows act through the store and
 * the browser in m_environment, which is held by reference and must outlive the page.
 */
#include "pages/BookmarksPage.h"

#include "browser/BrowserHooks.h"
#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/SymbolImage.h"
#include "design/VnPrimaryButtonStyle.h"
#include "library/BookmarkStore.h"
#include "pages/BookmarkMatching.h"
#include "pages/PageEnvironment.h"
#include "pages/PageFavicon.h"
#include "pages/PageFrame.h"
#include "pages/PageHeader.h"
#include "pages/PageLabels.h"
#include "platform/CountedText.h"
#include "platform/Localize.h"

#include <giomm/menu.h>
#include <glibmm/main.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/scrolledwindow.h>

namespace vantrel {

BookmarksPage::BookmarksPage(PageEnvironment& environment)
    : Gtk::Box(Gtk::Orientation::VERTICAL)
    , m_environment(environment)
{
    add_css_class("vn-bookmarks-page");
    auto* frame = Gtk::make_managed<PageFrame>();
    append(*frame);
    m_column = &frame->column();
    // Binding with sigc::mem_fun ties the connection to this widget's lifetime, since widgets are
    // sigc::trackable. The signal reports only later changes, hence the direct call to rebuild
    // after it.
    environment.bookmarks.items.changed().connect(sigc::mem_fun(*this, &BookmarksPage::rebuild));
    rebuild();
}

std::vector<Gtk::Widget*> BookmarksPage::rows() const
{
    std::vector<Gtk::Widget*> result;
    // The empty state has no row box, so the list is empty there.
    if (!m_rows)
        return result;
    for (auto* child = m_rows->get_first_child(); child; child = child->get_next_sibling())
        result.push_back(child);
    return result;
}

void BookmarksPage::rebuild()
{
    // The search row keeps its field (and the focus in it) while the store
    // changes; only the switch between empty and filled rebuilds the page.
    bool empty = m_environment.bookmarks.items.get().empty();
    // m_empty starts out false, the same value a filled store gives. Without this test the first
    // call would take the refresh path below and use a count label that does not exist yet.
    bool built = m_column->get_first_child() != nullptr;
    if (built && empty == m_empty) {
        // The count is that of the whole store, not of the rows left by the search or the folder.
        m_count->set_text(countedL(static_cast<int64_t>(m_environment.bookmarks.items.get().size()), "%d signet", "%d signets"));
        refreshChips();
        refreshRows();
        return;
    }
    m_empty = empty;
    while (auto* child = m_column->get_first_child())
        m_column->remove(*child);
    m_search = nullptr;
    // With m_rows null, rows() returns nothing and refreshRows() does nothing until the filled
    // page is laid out again.
    m_rows = nullptr;
    m_chips.clear();
    m_column->append(*Gtk::make_managed<PageHeader>("bookmark.fill", "Signets", "Vos signets importés des autres navigateurs, rangés par dossier."));

    if (empty) {
        auto* state = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
        state->set_hexpand(true);
        state->set_margin_top(60);
        state->set_margin_bottom(60);
        auto* symbol = Gtk::make_managed<SymbolImage>("square.and.arrow.down.on.square", 34, FontWeight::light);
        symbol->add_css_class("vn-secondary");
        symbol->set_halign(Gtk::Align::CENTER);
        state->append(*symbol);
        auto* title = pageLabel(L("Aucun signet pour l'instant"), FontWeight::semibold, 15);
        title->set_xalign(0.5);
        state->append(*title);
        auto* text = pageLabel(L("Importez-les depuis Chrome, Safari, Arc, Firefox ou Zen en un clic."), FontWeight::regular, 12.5, TextTone::secondary, 0);
        text->set_xalign(0.5);
        text->set_justify(Gtk::Justification::CENTER);
        state->append(*text);
        auto* link = Gtk::make_managed<Gtk::Button>(L("Ouvrir l'import"));
        setAccessibleName(*link, L("Ouvrir l'import"));
        VnPrimaryButtonStyle::apply(*link);
        link->set_halign(Gtk::Align::CENTER);
        // The opener is optional; when it is unset the button does nothing.
        link->signal_clicked().connect([this] {
            if (m_environment.openSettings)
                m_environment.openSettings();
        });
        state->append(*link);
        m_column->append(*state);
        return;
    }

    auto* searchRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    m_search = Gtk::make_managed<Gtk::Entry>();
    m_search->set_placeholder_text(L("Rechercher dans les signets"));
    setAccessibleName(*m_search, L("Rechercher dans les signets"));
    m_search->set_size_request(360, -1);
    // The query outlives the field, so a rebuilt field takes it back. Setting the text before
    // connecting the handler keeps this from starting a refresh while the page is still half
    // built.
    m_search->set_text(m_query);
    m_search->signal_changed().connect([this] {
        m_query = m_search->get_text();
        refreshRows();
    });
    searchRow->append(*m_search);
    searchRow->append(*spacer());
    m_count = pageLabel({}, FontWeight::regular, 11, TextTone::secondary);
    m_count->set_text(countedL(static_cast<int64_t>(m_environment.bookmarks.items.get().size()), "%d signet", "%d signets"));
    searchRow->append(*m_count);
    auto actions = Gio::SimpleActionGroup::create();
    actions->add_action("delete-all", sigc::mem_fun(*this, &BookmarksPage::deleteAll));
    // The group sits on the page itself, and GTK looks an action up from the menu button through
    // its ancestors. The prefix here must match the one in "bookmarks.delete-all", or the menu
    // item stays disabled.
    insert_action_group("bookmarks", actions);
    auto menu = Gio::Menu::create();
    menu->append(L("Tous les signets"), "bookmarks.delete-all");
    auto* clearMenu = Gtk::make_managed<Gtk::MenuButton>();
    clearMenu->set_label(L("Effacer…"));
    clearMenu->set_menu_model(menu);
    setAccessibleName(*clearMenu, L("Effacer…"));
    searchRow->append(*clearMenu);
    m_column->append(*searchRow);

    auto* chipScroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    // Chips scroll sideways only; with no vertical scrolling the scroller takes the height of the
    // chip row.
    chipScroller->set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::NEVER);
    chipScroller->set_has_frame(false);
    m_chipRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    chipScroller->set_child(*m_chipRow);
    m_column->append(*chipScroller);

    m_rows = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    m_column->append(*m_rows);
    // Filling comes last because both calls need the boxes made above.
    refreshChips();
    refreshRows();
}

void BookmarksPage::refreshChips()
{
    if (!m_chipRow)
        return;
    while (auto* child = m_chipRow->get_first_child())
        m_chipRow->remove(*child);
    m_chips.clear();
    // The leading empty optional is the "Tous" chip and differs from an empty folder name.
    // Bookmarks in "" and "Dev" give three chips: "Tous", "Sans dossier" and "Dev".
    std::vector<std::optional<std::string>> values { std::nullopt };
    for (auto& folder : BookmarkMatching::folders(m_environment.bookmarks.items.get()))
        values.emplace_back(folder);
    for (const auto& value : values) {
        std::string title = value ? BookmarkMatching::chipLabel(*value) : std::string(L("Tous"));
        auto* chip = Gtk::make_managed<Gtk::Button>();
        auto* label = pageLabel(title, FontWeight::medium, 11.5);
        chip->set_child(*label);
        chip->add_css_class("vn-folder-chip");
        // An empty optional equals only another empty optional, so "Tous" is marked only while no
        // folder is chosen, and not when the folder name is empty.
        if (value == m_folder)
            chip->add_css_class("selected");
        setAccessibleName(*chip, title);
        chip->signal_clicked().connect([this, value] { chooseFolder(value); });
        m_chipRow->append(*chip);
        m_chips.push_back(chip);
    }
}

// The folder is taken by value because refreshChips removes the very chip whose click handler
// holds the original.
void BookmarksPage::chooseFolder(std::optional<std::string> folder)
{
    m_folder = std::move(folder);
    // The chips are rebuilt as well as the rows, since the "selected" class is given only when a
    // chip is made.
    refreshChips();
    refreshRows();
}

void BookmarksPage::refreshRows()
{
    if (!m_rows)
        return;
    while (auto* child = m_rows->get_first_child())
        m_rows->remove(*child);
    auto matches = BookmarkMatching::matches(m_environment.bookmarks.items.get(), m_folder, m_query);
    // Making widgets is the costly part, so the limit applies to rows and not to the search: 650
    // matches show the first 600, and a narrower query can bring up the others.
    size_t shown = std::min(matches.size(), BookmarkMatching::rowLimit);
    for (size_t index = 0; index < shown; ++index)
        m_rows->append(*makeRow(matches[index]));
}

Gtk::Widget* BookmarksPage::makeRow(const Bookmark& bookmark)
{
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    row->add_css_class("vn-bookmark-row");
    // A bookmark without a title is shown, and named for accessibility, by its address. The
    // favicon still receives the title as stored.
    std::string title = bookmark.title.empty() ? bookmark.url.absoluteString() : bookmark.title;
    setAccessibleName(*row, title);
    row->append(*Gtk::make_managed<PageFavicon>(bookmark.url.host(), bookmark.title, 16));
    auto* titleLabel = pageLabel(title, FontWeight::regular, 13);
    setTooltip(*titleLabel, title);
    row->append(*titleLabel);
    row->append(*pageLabel(bookmark.url.host().value_or(""), FontWeight::regular, 11, TextTone::secondary));
    row->append(*spacer());
    // Handlers capture a copy of the bookmark: the reference points into a list local to
    // refreshRows, which is gone before a click can arrive.
    auto* star = symbolButton("star", "Ajouter aux favoris", 12, [this, bookmark] { addToFavorites(bookmark); });
    star->add_css_class("vn-secondary");
    auto* remove = symbolButton("xmark", "Supprimer le signet", 11, [this, id = bookmark.id] { m_environment.bookmarks.remove(id); });
    remove->add_css_class("vn-tertiary");
    // Both buttons stay hidden until the pointer enters the row; the motion controller below shows
    // them and hides them again.
    star->set_visible(false);
    remove->set_visible(false);
    row->append(*star);
    row->append(*remove);
    row->append(*pageLabel(bookmark.source, FontWeight::regular, 10, TextTone::tertiary));

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([row, star, remove](double, double) {
        row->add_css_class("hover");
        star->set_visible(true);
        remove->set_visible(true);
    });
    motion->signal_leave().connect([row, star, remove] {
        row->remove_css_class("hover");
        star->set_visible(false);
        remove->set_visible(false);
    });
    row->add_controller(motion);

    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_PRIMARY);
    // This gesture covers the whole row, including its two buttons, so a release over one of them
    // must not open the bookmark as well.
    click->signal_released().connect([this, bookmark, row, star, remove](int, double x, double y) {
        for (Gtk::Widget* button : { static_cast<Gtk::Widget*>(star), static_cast<Gtk::Widget*>(remove) }) {
            if (button->get_visible()) {
                double bx = 0;
                double by = 0;
                // The click point is moved into the button's own coordinates before the test. For
                // a button starting 300 pixels into the row, x = 305 becomes 5 and can lie inside,
                // while x = 100 becomes -200 and cannot.
                row->translate_coordinates(*button, x, y, bx, by);
                if (button->contains(bx, by))
                    return;
            }
        }
        open(bookmark);
    });
    row->add_controller(click);

    // The context menu.
    auto actions = Gio::SimpleActionGroup::create();
    actions->add_action("open", [this, bookmark] { open(bookmark); });
    actions->add_action("favorite", [this, bookmark] { addToFavorites(bookmark); });
    actions->add_action("copy", [this, bookmark] { copyLink(bookmark); });
    actions->add_action("delete", [this, id = bookmark.id] { m_environment.bookmarks.remove(id); });
    // Each row carries its own "bookmark" group, so the same menu names act on the bookmark of the
    // row that was clicked. The name differs from the page's "bookmarks" group, which remains
    // reachable from here.
    row->insert_action_group("bookmark", actions);
    auto menu = Gio::Menu::create();
    auto first = Gio::Menu::create();
    first->append(L("Ouvrir dans un nouvel onglet"), "bookmark.open");
    first->append(L("Ajouter aux favoris"), "bookmark.favorite");
    first->append(L("Copier le lien"), "bookmark.copy");
    menu->append_section(first);
    auto second = Gio::Menu::create();
    second->append(L("Supprimer le signet"), "bookmark.delete");
    menu->append_section(second);
    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    // The handler shares ownership of the menu model, which keeps it available for every opening
    // of this row's menu.
    secondary->signal_pressed().connect([row, menu](int, double x, double y) {
        // Made for each opening and let go once closed, so the row never
        // outlives a popover it still holds.
        auto* popover = Gtk::make_managed<Gtk::PopoverMenu>(menu);
        popover->set_parent(*row);
        popover->set_has_arrow(false);
        // The click position is relative to the row, which is also the popover's parent, so it can
        // be used without conversion.
        popover->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
        // Unparenting waits for the main loop to be idle, so the popover is not taken apart while
        // its own closed signal is still being emitted.
        popover->signal_closed().connect([popover] { Glib::signal_idle().connect_once([popover] { popover->unparent(); }); });
        popover->popup();
    });
    row->add_controller(secondary);
    return row;
}

void BookmarksPage::open(const Bookmark& bookmark)
{
    openRecordInNewTab(m_environment.browser, bookmark.url);
}

void BookmarksPage::addToFavorites(const Bookmark& bookmark)
{
    // The favourite gets an identifier of its own rather than the bookmark's, and adding the same
    // bookmark twice therefore passes two different ones.
    m_environment.browser.importFavorites({ Favorite { Uuid::random(), bookmark.title, bookmark.url } });
}

void BookmarksPage::copyLink(const Bookmark& bookmark)
{
    writeToClipboard(bookmark.url.absoluteString());
}

void BookmarksPage::deleteAll()
{
    // The empty list is set first and then saved, so that the save writes the cleared state.
    m_environment.bookmarks.setItems({});
    m_environment.bookmarks.save();
}

}
