/*
 * Builds searchable lists from small closures, each of which appends a header, a day label, a row
 * or an empty-state message. rebuild() empties the section, asks the subclass for its pieces() and
 * hands them to m_fill, which runs some at once and the rest later. A store's change signal goes
 * through scheduleRebuild() to a full build, while a new query rebuilds directly. Because pieces
 * can run after pieces() has returned, they own copies of the records they show.
 */
#include "pages/LibraryListSections.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/ShortcutLabels.h"
#include "design/VnEmpty.h"
#include "design/VnSectionTitle.h"
#include "library/BookmarkStore.h"
#include "library/HistoryStore.h"
#include "library/LogbookStore.h"
#include "pages/ClearAllButton.h"
#include "pages/LibraryLists.h"
#include "pages/LibraryRow.h"
#include "pages/PageEnvironment.h"
#include "pages/PageLabels.h"
#include "platform/LocaleText.h"
#include "platform/Localize.h"

#include <glibmm/main.h>
#include <gtkmm/window.h>

#include <algorithm>

namespace vantrel {

// Starts no build itself: pieces() is pure virtual here, so each derived constructor calls
// rebuild() once its own part is set up.
LibraryListSection::LibraryListSection(PageEnvironment& environment, const std::string& query)
    : Gtk::Box(Gtk::Orientation::VERTICAL, spacing)
    , m_environment(environment)
    , m_query(query)
{
    add_css_class("vn-library-section");
    set_hexpand(true);
}

void LibraryListSection::setQuery(const std::string& query)
{
    if (query == m_query)
        return;
    m_query = query;
    rebuild(Fill::screenfulFirst);
}

std::vector<LibraryRow*> LibraryListSection::rows() const
{
    return m_rows;
}

void LibraryListSection::scheduleRebuild()
{
    // Several store changes before the idle turn share one rebuild.
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    // Tied to this widget: a section gone before the idle turn rebuilds nothing.
    Glib::signal_idle().connect(sigc::mem_fun(*this, &LibraryListSection::idleRebuild), Glib::PRIORITY_HIGH_IDLE);
}

bool LibraryListSection::idleRebuild()
{
    // Cleared before the rebuild, so that a change reported while it runs can schedule another.
    // Returning false afterwards removes the idle handler, so each scheduling runs once.
    m_rebuildScheduled = false;
    rebuild(Fill::atOnce);
    return false;
}

// Divides the greatest height among active toplevels by the pitch of one row and adds one for a
// row cut off at the bottom. If the pitch were 50, a height of 900 would give 18 + 1 = 19, 300
// would give 7, raised to 8, and 1300 would give 27, lowered to 24. Without a usable height the
// answer is firstPieces.
size_t LibraryListSection::screenfulPieces()
{
    constexpr int rowPitch = LibraryRow::height + spacing;
    int height = 0;
    for (auto* window : Gtk::Window::list_toplevels()) {
        if (window->is_active())
            height = std::max(height, window->get_height());
    }
    if (height <= 0)
        return firstPieces;
    return std::clamp<size_t>(static_cast<size_t>(height / rowPitch + 1), 8, firstPieces);
}

void LibraryListSection::rebuild(Fill fill)
{
    clearRows();
    // SIZE_MAX as the size of the first batch leaves no piece for a later turn.
    m_fill.start(pieces(), fill == Fill::atOnce ? SIZE_MAX : screenfulPieces());
}

// The fill stops first, or a waiting piece could append to the emptied section. m_rows is emptied
// before the widgets go, so it holds no pointers to removed rows. With a persistent header the
// loop starts at its next sibling, so that header must stay the first child.
void LibraryListSection::clearRows()
{
    m_fill.cancel();
    m_rows.clear();
    while (auto* child = m_persistentHeader ? m_persistentHeader->get_next_sibling() : get_first_child())
        remove(*child);
}

// Only widgets added here count in rows(); headers, day labels and empty messages are appended
// directly.
LibraryRow* LibraryListSection::appendRow(LibraryRow* row)
{
    m_rows.push_back(row);
    append(*row);
    return row;
}

namespace {

Gtk::Box* headerRow(const std::string& title)
{
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    header->append(*Gtk::make_managed<VnSectionTitle>(title));
    header->append(*spacer());
    return header;
}

}

LibraryLogbook::LibraryLogbook(PageEnvironment& environment, const std::string& query)
    : LibraryListSection(environment, query)
{
    environment.logbook.entries.changed().connect(sigc::mem_fun(*this, &LibraryLogbook::scheduleRebuild));
    rebuild(Fill::screenfulFirst);
}

std::vector<ProgressiveFill::Piece> LibraryLogbook::pieces()
{
    std::vector<ProgressiveFill::Piece> pieces;
    auto entries = libraryLogbookEntries(m_environment.logbook.entries.get(), m_query);
    if (entries.empty()) {
        pieces.push_back([this] {
            append(*Gtk::make_managed<VnEmpty>("ill-calendrier", "Rien de fermé",
                "Les onglets que vous fermez arrivent ici, avec leurs sous-onglets. Un clic les rouvre."));
        });
        return pieces;
    }
    // The header is a piece too, so it is remade with the rows and absent when no entry matches.
    pieces.push_back([this] {
        auto* header = headerRow("Fermés récemment");
        auto* clear = Gtk::make_managed<Gtk::Button>();
        clear->set_child(*pageLabel(L("Tout effacer"), FontWeight::regular, 11, TextTone::secondary));
        clear->add_css_class("flat");
        clear->add_css_class("vn-library-clear");
        setAccessibleName(*clear, L("Tout effacer"));
        // The whole Logbook, whatever the search shows.
        clear->signal_clicked().connect([this] { m_environment.logbook.clear(); });
        header->append(*clear);
        append(*header);
    });
    // Read once, so that rows built in a later turn get the same reference time as the first ones.
    Date reference = m_environment.clock();
    for (auto& entry : entries) {
        // The entry moves out of the local list into the piece; the row's handlers then take their
        // own copies, since they must outlast the piece.
        pieces.push_back([this, entry = std::move(entry), reference] {
            appendRow(Gtk::make_managed<LibraryRow>(
                libraryRow(entry), reference, m_environment.timeZone,
                [this, entry] { m_environment.logbook.reopen(entry, m_environment.browser); },
                [this, id = entry.id] { m_environment.logbook.remove(id); }));
        });
    }
    return pieces;
}

LibraryHistory::LibraryHistory(PageEnvironment& environment, const std::string& query)
    : LibraryListSection(environment, query)
{
    auto* header = headerRow("Pages visitées");
    header->append(*Gtk::make_managed<ClearAllButton>(m_environment));
    append(*header);
    // Set before the first rebuild, whose clearRows() would otherwise remove the header just
    // appended.
    m_persistentHeader = header;
    environment.history.entries.changed().connect(sigc::mem_fun(*this, &LibraryHistory::scheduleRebuild));
    rebuild(Fill::screenfulFirst);
}

std::vector<ProgressiveFill::Piece> LibraryHistory::pieces()
{
    std::vector<ProgressiveFill::Piece> pieces;
    auto entries = libraryHistoryEntries(m_environment.history, m_query);
    if (entries.empty()) {
        pieces.push_back([this] {
            append(*Gtk::make_managed<VnEmpty>("ill-globe", "Aucune page", "Votre historique reste sur cet ordinateur, et nulle part ailleurs."));
        });
        return pieces;
    }
    Date reference = m_environment.clock();
    for (auto& day : libraryHistoryDays(entries, m_environment.timeZone)) {
        // A day label is a piece of its own and takes a place in the first batch: a day with three
        // entries makes four pieces.
        pieces.push_back([this, id = day.id] {
            auto* label = pageLabel(dayTitle(id, m_environment.timeZone), FontWeight::semibold, 11, TextTone::secondary);
            label->add_css_class("vn-library-day");
            label->set_margin_top(6);
            append(*label);
        });
        for (auto& entry : day.entries) {
            pieces.push_back([this, entry = std::move(entry), reference] {
                appendRow(Gtk::make_managed<LibraryRow>(
                    libraryRow(entry), reference, m_environment.timeZone,
                    [this, url = entry.url] { openRecordInNewTab(m_environment.browser, url); },
                    [this, id = entry.id] { m_environment.history.remove(id); }));
            });
        }
    }
    return pieces;
}

LibraryBookmarks::LibraryBookmarks(PageEnvironment& environment, const std::string& query)
    : LibraryListSection(environment, query)
{
    environment.bookmarks.items.changed().connect(sigc::mem_fun(*this, &LibraryBookmarks::scheduleRebuild));
    rebuild(Fill::screenfulFirst);
}

std::vector<ProgressiveFill::Piece> LibraryBookmarks::pieces()
{
    std::vector<ProgressiveFill::Piece> pieces;
    auto bookmarks = libraryBookmarks(m_environment.bookmarks.items.get(), m_query);
    if (bookmarks.empty()) {
        pieces.push_back([this] {
            // Looked up when the message is built; the fixed text serves when no label is found.
            std::string shortcut = ShortcutLabels::label("bookmark").value_or("Ctrl+Maj+D");
            append(*Gtk::make_managed<VnEmpty>("ill-etoile", "Aucun signet",
                "Ajoutez-en avec " + shortcut + ", ou importez ceux de vos anciens navigateurs dans les réglages."));
        });
        return pieces;
    }
    Date reference = m_environment.clock();
    for (auto& bookmark : bookmarks) {
        pieces.push_back([this, bookmark = std::move(bookmark), reference] {
            appendRow(Gtk::make_managed<LibraryRow>(
                libraryRow(bookmark), reference, m_environment.timeZone,
                [this, url = bookmark.url] { openRecordInNewTab(m_environment.browser, url); },
                [this, id = bookmark.id] { m_environment.bookmarks.remove(id); }));
        });
    }
    return pieces;
}

}
