#include "pages/NoteRows.h"

#include "pages/PageLabels.h"
#include "platform/Localize.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace vantrel {

namespace {

// Longer runs without a space are broken at any character: a word of this
// size lays out in a few milliseconds with word breaking, one of 20,000
// characters in a second.
constexpr size_t longestWordWrappedByWords = 1000;
// The rows a list view makes for its items, at most (GTK 4.8), and how many
// of them are made in one turn of the main loop.
constexpr size_t rowsMadeByAList = 200;
constexpr size_t rowsATurn = 20;

size_t contentOf(const PersonalNote& note)
{
    std::hash<std::string_view> hash;
    return hash(note.title) * 31 + hash(note.body);
}

}

Glib::RefPtr<NoteListItem> NoteListItem::create(const PersonalNote& note)
{
    auto item = Glib::make_refptr_for_instance<NoteListItem>(new NoteListItem());
    item->id = note.id;
    item->title = labelExcerpt(note.title, 300, 1, true).text;
    item->body = note.body.empty() ? std::string(L("Vide")) : labelExcerpt(note.body, 600, 2, true).text;
    item->content = contentOf(note);
    return item;
}

Glib::RefPtr<NoteListItem> NoteListItem::copy() const
{
    auto made = Glib::make_refptr_for_instance<NoteListItem>(new NoteListItem());
    made->id = id;
    made->title = title;
    made->body = body;
    made->content = content;
    return made;
}

NoteItems::NoteItems(Gtk::Widget& owner)
    : m_model(Gio::ListStore<NoteListItem>::create())
    , m_fill(owner)
{
}

void NoteItems::sync(const std::vector<const PersonalNote*>& notes, const std::optional<Uuid>& steady)
{
    bool sameNotes = m_all.size() == notes.size();
    for (size_t i = 0; sameNotes && i < m_all.size(); ++i)
        sameNotes = m_all[i]->id == notes[i]->id;
    if (sameNotes) {
        guint given = m_model->get_n_items();
        for (size_t i = 0; i < m_all.size(); ++i) {
            if (notes[i]->id == steady || m_all[i]->content == contentOf(*notes[i]))
                continue;
            m_all[i] = NoteListItem::create(*notes[i]);
            // An item still to be given goes in changed.
            if (i < given)
                m_model->splice(static_cast<guint>(i), 1, { m_all[i] });
        }
        return;
    }
    m_fill.cancel();
    m_all.clear();
    m_all.reserve(notes.size());
    for (const auto* note : notes)
        m_all.push_back(NoteListItem::create(*note));
    auto range = [this](size_t from, size_t to) {
        return std::vector<Glib::RefPtr<NoteListItem>>(m_all.begin() + static_cast<std::ptrdiff_t>(from), m_all.begin() + static_cast<std::ptrdiff_t>(to));
    };
    size_t first = std::min(m_all.size(), rowsATurn);
    m_model->splice(0, m_model->get_n_items(), range(0, first));
    std::vector<ProgressiveFill::Piece> pieces;
    for (size_t from = first; from < m_all.size();) {
        // Past the rows a list view makes, the rest goes in at once.
        size_t to = from < rowsMadeByAList ? std::min(m_all.size(), from + rowsATurn) : m_all.size();
        pieces.push_back([this, range, from, to] { m_model->splice(m_model->get_n_items(), 0, range(from, to)); });
        from = to;
    }
    m_fill.start(std::move(pieces), 0);
}

std::optional<guint> NoteItems::position(const Uuid& id) const
{
    for (guint i = 0, count = m_model->get_n_items(); i < count; ++i) {
        if (m_all[i]->id == id)
            return i;
    }
    return std::nullopt;
}

void NoteItems::rebind(const Uuid& id)
{
    for (guint i = 0, count = m_model->get_n_items(); i < count; ++i) {
        if (m_all[i]->id == id) {
            m_all[i] = m_all[i]->copy();
            m_model->splice(i, 1, { m_all[i] });
            return;
        }
    }
}

Gtk::WrapMode noteWrapMode(std::string_view text)
{
    size_t run = 0;
    for (char byte : text) {
        if (byte == ' ' || byte == '\n' || byte == '\t' || byte == '\r') {
            run = 0;
        } else if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80 && ++run > longestWordWrappedByWords) {
            return Gtk::WrapMode::CHAR;
        }
    }
    return Gtk::WrapMode::WORD_CHAR;
}

void followNoteWrap(Gtk::TextView& view)
{
    auto buffer = view.get_buffer();
    Gtk::WrapMode mode = noteWrapMode(buffer->get_text(buffer->begin(), buffer->end(), true).raw());
    if (view.get_wrap_mode() != mode)
        view.set_wrap_mode(mode);
}

}
