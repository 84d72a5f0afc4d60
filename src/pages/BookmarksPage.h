// The bookmarks page: search, folder chips, the delete-all menu and one row
// per matching bookmark (the first 600), each opening in a new tab, added to
// the favourites, copied or deleted. Follows BookmarkStore::items.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

struct PageEnvironment;
struct Bookmark;

class BookmarksPage : public Gtk::Box {
public:
    explicit BookmarksPage(PageEnvironment& environment);

    Gtk::Entry* searchField() { return m_search; }
    // The chip buttons in order ("Tous" first), and the shown rows.
    std::vector<Gtk::Button*> chips() const { return m_chips; }
    std::vector<Gtk::Widget*> rows() const;
    const std::optional<std::string>& folder() const { return m_folder; }
    void chooseFolder(std::optional<std::string> folder);
    bool showsEmptyState() const { return m_empty; }
    Gtk::Label* countLabel() { return m_count; }

    void open(const Bookmark& bookmark);
    void addToFavorites(const Bookmark& bookmark);
    void copyLink(const Bookmark& bookmark);
    void deleteAll();

private:
    void rebuild();
    void refreshRows();
    void refreshChips();
    Gtk::Widget* makeRow(const Bookmark& bookmark);

    PageEnvironment& m_environment;
    Gtk::Box* m_column = nullptr;
    Gtk::Entry* m_search = nullptr;
    Gtk::Label* m_count = nullptr;
    Gtk::Box* m_chipRow = nullptr;
    Gtk::Box* m_rows = nullptr;
    std::vector<Gtk::Button*> m_chips;
    std::optional<std::string> m_folder;
    std::string m_query;
    bool m_empty = false;
};

}
