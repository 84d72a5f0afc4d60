/*
 * Lists the store's downloads as DownloadRow widgets, and swaps between that list and an empty
 * state. The constructor builds the fixed parts, subscribes to the store's items and calls update
 * once for the current entries. After that, each change of items runs update, which removes,
 * refreshes, adds and orders rows to match. m_rows finds the row for an entry's id, while the
 * order on screen lives only in the children of m_list; update has to keep the two in step.
 */
#include "pagetools/DownloadsPanel.h"

#include "design/Accessibility.h"
#include "design/SymbolImage.h"
#include "library/DownloadStore.h"
#include "pagetools/DownloadRow.h"
#include "platform/Localize.h"
#include "sidebar/SidebarWidgets.h"
#include "web/FileActions.h"
#include "web/WebDownloads.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>

namespace vantrel {

namespace {

Gtk::Button* linkButton(const std::string& title, double size)
{
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_child(*makeLabel(title, uiFontName(FontWeight::regular), size));
    button->add_css_class("vn-link-button");
    button->set_has_frame(false);
    // The button's content is a label widget set as its child, so the name for assistive tools is
    // given separately.
    setAccessibleName(*button, title);
    return button;
}

}

DownloadsPanel::DownloadsPanel(DownloadStore& store)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 10)
    , m_store(store)
{
    add_css_class("vn-downloads-panel");
    set_margin(14);
    // The margin of 14 on each side comes on top of the requested size: 340 - 28 = 312 for the
    // content, 340 in all.
    set_size_request(width - 28, -1);

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    auto* title = makeLabel(L("Téléchargements"), uiFontName(FontWeight::semibold), 14);
    title->set_hexpand(true);
    header->append(*title);
    m_openFolder = linkButton(L("Ouvrir le dossier"), 12);
    m_openFolder->signal_clicked().connect([] { FileActions::openFolder(WebDownloads::defaultDownloadsFolder()); });
    header->append(*m_openFolder);
    append(*header);

    auto* empty = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    empty->set_margin_top(24);
    empty->set_margin_bottom(24);
    empty->set_hexpand(true);
    auto* symbol = Gtk::make_managed<SymbolImage>("arrow.down.circle", 28, FontWeight::regular);
    symbol->add_css_class("vn-tertiary");
    symbol->set_halign(Gtk::Align::CENTER);
    empty->append(*symbol);
    auto* text = makeLabel(L("Rien pour l'instant. Vos fichiers arriveront ici."), uiFontName(FontWeight::regular), 12, "vn-secondary");
    text->set_halign(Gtk::Align::CENTER);
    text->set_xalign(0.5);
    empty->append(*text);
    m_empty = empty;
    append(*empty);

    m_list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    m_scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    m_scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    m_scroller->set_overlay_scrolling(false);
    // The scroller takes the natural height of the list, so a few rows leave no blank space below.
    // Past listHeightLimit it stops growing and scrolls.
    m_scroller->set_propagate_natural_height(true);
    m_scroller->set_max_content_height(listHeightLimit);
    m_scroller->set_child(*m_list);
    append(*m_scroller);

    m_clear = linkButton(L("Effacer la liste"), 11.5);
    m_clear->set_halign(Gtk::Align::START);
    m_clear->signal_clicked().connect([this] { clearList(); });
    append(*m_clear);

    m_connections += m_store.items.changed().connect([this] { update(); });
    update();
}

DownloadsPanel::~DownloadsPanel()
{
    m_connections.clear();
}

std::vector<DownloadRow*> DownloadsPanel::rows() const
{
    // Walks the children because m_rows is sorted by id, which says nothing of the order on
    // screen.
    std::vector<DownloadRow*> ordered;
    for (auto* child = m_list->get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* row = dynamic_cast<DownloadRow*>(child))
            ordered.push_back(row);
    }
    return ordered;
}

void DownloadsPanel::clearList()
{
    // The rows aren't touched here; they go through update when the store's items change.
    m_store.clear();
    m_store.save();
}

void DownloadsPanel::update()
{
    const auto& items = m_store.items.get();
    // Rows of entries that left the list go; the others stay and update.
    for (auto entry = m_rows.begin(); entry != m_rows.end();) {
        bool kept = std::any_of(items.begin(), items.end(), [&](const DownloadItem& item) { return item.id == entry->first; });
        if (kept) {
            ++entry;
            continue;
        }
        // The row is managed, so taking it out of its parent lets GTK destroy it. The map entry
        // goes right after, so no dead pointer stays behind, and erase returns the next valid
        // iterator.
        m_list->remove(*entry->second);
        entry = m_rows.erase(entry);
    }
    Gtk::Widget* previous = nullptr;
    for (const auto& item : items) {
        DownloadRow* row;
        if (auto found = m_rows.find(item.id); found != m_rows.end()) {
            row = found->second;
            // A progress tick of one download runs this loop over all the entries; the comparison
            // spares the rows that did not change.
            if (row->item() != item)
                row->update(item);
        } else {
            row = Gtk::make_managed<DownloadRow>(m_store, item);
            m_rows.emplace(item.id, row);
            m_list->append(*row);
        }
        // After each pass, the rows up to this one stand in the order of items. If C arrives
        // before A and B, it is appended as A B C, moved to the start as C A B, then A is placed
        // after C and B after A.
        if (previous)
            m_list->reorder_child_after(*row, *previous);
        else
            m_list->reorder_child_at_start(*row);
        previous = row;
    }

    bool empty = items.empty();
    m_empty->set_visible(empty);
    m_scroller->set_visible(!empty);
    // For an empty list any_of is false, so the clear button is hidden along with the list.
    bool ended = std::any_of(items.begin(), items.end(), [](const DownloadItem& item) { return item.state != DownloadItem::State::Active; });
    m_clear->set_visible(ended);
}

}
