// What the personal notes lists of the Notebook page and of the library
// panel share: one list item per note holding what its row shows (the
// title's first line, the body's first lines or "Vide"), a model kept in
// step with the notes that replaces only the items whose note changed, and
// the wrapping of a note's text in its editor.
#pragma once

#include "pages/ProgressiveFill.h"
#include "platform/Uuid.h"
#include "storage/Records.h"

#include <giomm/liststore.h>
#include <glibmm/object.h>
#include <gtkmm/textview.h>

#include <optional>

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class NoteListItem : public Glib::Object {
public:
    static Glib::RefPtr<NoteListItem> create(const PersonalNote& note);
    Glib::RefPtr<NoteListItem> copy() const;

    Uuid id;
    // Bounded excerpts, line breaks folded: a row lays out only these.
    std::string title;
    std::string body;
    // Tells a changed note from the one this item was made from.
    size_t content { 0 };

protected:
    NoteListItem() = default;
};

// The items of a notes list, kept in step with the notes it lists. When
// the same notes stand in the same order, only the items of changed notes
// are replaced, so that typing in one note rebinds one row; the item of
// `steady` (a note open in an editor of the list's own) stays as it is.
// Otherwise every item is made now, and the list is given a screenful at
// once and the others through `fill`: a list view makes a row for each of
// its first two hundred items at once, which would hold the window for a
// tenth of a second; a few rows a turn it does not.
class NoteItems {
public:
    explicit NoteItems(Gtk::Widget& owner);

    const Glib::RefPtr<Gio::ListStore<NoteListItem>>& model() const { return m_model; }
    void sync(const std::vector<const PersonalNote*>& notes, const std::optional<Uuid>& steady = std::nullopt);
    // Replaces the item of note `id` with a copy, so that its row binds again.
    void rebind(const Uuid& id);
    // Where the list holds note `id`, when it does.
    std::optional<guint> position(const Uuid& id) const;
    // Whether the list has been given every item.
    bool filled() const { return m_fill.done(); }
    // Gives the list every item now.
    void finish() { m_fill.finish(); }

private:
    Glib::RefPtr<Gio::ListStore<NoteListItem>> m_model;
    // Every item, given to the model or still to be.
    std::vector<Glib::RefPtr<NoteListItem>> m_all;
    ProgressiveFill m_fill;
};

// How an editor wraps a note's text: word by word, or at any character
// once the text holds a word so long that breaking it by words would take
// seconds to lay out (the text is shown whole either way).
Gtk::WrapMode noteWrapMode(std::string_view text);
// Sets the view's wrapping for the text it holds now, when it changes.
void followNoteWrap(Gtk::TextView& view);

}
