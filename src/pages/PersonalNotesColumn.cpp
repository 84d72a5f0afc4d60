/*
 * Shows either a recycled list of the stored notes or an editor for one of them, as decided by an
 * observable id shared with the owner of the selection. Row clicks and the buttons change only
 * that id or the notebook, and refresh listens to both and picks the view. Typing writes each
 * change to the stored note at once, and a refresh that follows leaves the editor alone because
 * its id still matches. The list page is kept and hidden, while the editor is built anew for each
 * note and dropped on leaving.
 */
#include "pages/PersonalNotesColumn.h"

#include "design/Accessibility.h"
#include "design/GlassCard.h"
#include "design/PressableStyle.h"
#include "design/SymbolImage.h"
#include "library/NotebookStore.h"
#include "pages/EmptyHint.h"
#include "pages/PageEnvironment.h"
#include "pages/PageLabels.h"
#include "platform/Localize.h"

#include <glibmm/main.h>
#include <gtkmm/noselection.h>
#include <gtkmm/signallistitemfactory.h>

#include <algorithm>
#include <functional>

namespace vantrel {

namespace {

// Returns null for an unknown id. The pointer leads into the vector itself, so it holds only until
// the notes change, and callers copy the note before they update it.
const PersonalNote* findNote(const std::vector<PersonalNote>& notes, const Uuid& id)
{
    auto found = std::find_if(notes.begin(), notes.end(), [&](const PersonalNote& note) { return note.id == id; });
    return found == notes.end() ? nullptr : &*found;
}

// A note's row, bound to one note after another as the list scrolls: a
// plain button whose whole face is the card with the title on one line and
// the body on two.
class NoteRowButton final : public Gtk::Button {
public:
    explicit NoteRowButton(std::function<void(const Uuid&)> open)
        : m_open(std::move(open))
    {
        add_css_class("flat");
        add_css_class("vn-note-row");
        // The rows stand 6 apart.
        set_margin_bottom(6);
        auto* card = Gtk::make_managed<GlassCard>(10, 0.1);
        auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
        stack->set_margin(10);
        m_title = pageLabel({}, FontWeight::semibold, 13);
        stack->append(*m_title);
        m_body = pageLabel({}, FontWeight::regular, 11.5, TextTone::secondary, 2);
        stack->append(*m_body);
        card->setChild(stack);
        card->set_hexpand(true);
        set_child(*card);
        // Connected once per row and reading the id at the click, so a recycled row opens the note
        // it shows now. Before the first bind there is no id and a click does nothing.
        signal_clicked().connect([this] {
            if (m_id)
                m_open(*m_id);
        });
    }

    // Replaces everything that depends on the note, so nothing of the previous one stays on a
    // reused row. An empty title stays empty on the label, but assistive tools still get a name to
    // announce.
    void bind(const NoteListItem& item)
    {
        m_id = item.id;
        m_title->set_text(item.title);
        m_body->set_text(item.body);
        setAccessibleName(*this, item.title.empty() ? std::string(L("Note sans titre")) : item.title);
    }

    const std::optional<Uuid>& noteID() const { return m_id; }

private:
    std::function<void(const Uuid&)> m_open;
    std::optional<Uuid> m_id;
    Gtk::Label* m_title = nullptr;
    Gtk::Label* m_body = nullptr;
};

// Keeps the order of the store. The pointers lead into the given vector, so the result has to be
// used before the notes change.
std::vector<const PersonalNote*> allNotes(const std::vector<PersonalNote>& notes)
{
    std::vector<const PersonalNote*> listed;
    listed.reserve(notes.size());
    for (const auto& note : notes)
        listed.push_back(&note);
    return listed;
}

}

PersonalNotesColumn::PersonalNotesColumn(PageEnvironment& environment, Observable<std::optional<Uuid>>& selected)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 10)
    , m_environment(environment)
    , m_selected(selected)
{
    add_css_class("vn-notes-column");
    // Exactly the column's width, its padding inside it.
    set_size_request(width - 2 * padding, -1);
    // Set explicitly because GTK otherwise passes a child's wish to expand up to its parents, and
    // the spacer in the header has one.
    set_hexpand(false);
    // The margin lies outside the requested size: 268 plus 16 on each side makes the 300 of the
    // column.
    set_margin(padding);

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    header->append(*pageLabel(L("Mes notes"), FontWeight::semibold, 13));
    header->append(*spacer());
    m_add = Gtk::make_managed<Gtk::Button>();
    m_add->set_child(*Gtk::make_managed<SymbolImage>("square.and.pencil", 14));
    setTooltip(*m_add, L("Nouvelle note"));
    setAccessibleName(*m_add, L("Nouvelle note"));
    PressableStyle::apply(*m_add);
    m_add->signal_clicked().connect(sigc::mem_fun(*this, &PersonalNotesColumn::addNote));
    header->append(*m_add);
    append(*header);

    // The list stays made while a note is open, hidden, and takes the
    // notes as they stand when it shows again.
    m_listPage = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    m_listPage->set_vexpand(true);
    auto factory = Gtk::SignalListItemFactory::create();
    // Runs once per row widget, not once per note, so the row starts without a note. The list's
    // own activation and selection are off because the button handles the click and the selection
    // lives in the shared observable.
    factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& listItem) {
        listItem->set_activatable(false);
        listItem->set_selectable(false);
        listItem->set_child(*Gtk::make_managed<NoteRowButton>([this](const Uuid& id) { m_selected.set(id); }));
    });
    // Needs nothing from the column: the row was given its callback at setup and takes only the
    // note's data here.
    factory->signal_bind().connect([](const Glib::RefPtr<Gtk::ListItem>& listItem) {
        auto item = std::dynamic_pointer_cast<NoteListItem>(listItem->get_item());
        if (auto* row = dynamic_cast<NoteRowButton*>(listItem->get_child()); row && item)
            row->bind(*item);
    });
    m_listView = Gtk::make_managed<Gtk::ListView>(Gtk::NoSelection::create(m_items.model()), factory);
    m_listView->add_css_class("vn-notes-list");
    setAccessibleName(*m_listView, L("Mes notes"));
    m_scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    m_scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    m_scroller->set_vexpand(true);
    m_scroller->set_child(*m_listView);
    m_listPage->append(*m_scroller);
    m_emptyHint = Gtk::make_managed<EmptyHint>("note.text", "Vos notes pour vous organiser, à côté de ce que vous gardez.");
    m_listPage->append(*m_emptyHint);
    append(*m_listPage);

    environment.notebook.notes.changed().connect(sigc::mem_fun(*this, &PersonalNotesColumn::refresh));
    selected.changed().connect(sigc::mem_fun(*this, &PersonalNotesColumn::refresh));
    // The signals report only later changes, so the first view has to be chosen by hand.
    refresh();
}

void PersonalNotesColumn::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
    int& naturalBaseline) const
{
    Gtk::Box::measure_vfunc(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    // A long title or an unbroken word asks for more: the column keeps
    // its width and its texts are cut or wrapped inside it.
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // A content minimum of 400 comes down to 268 and one of 120 stays, while the natural width
        // is 268 in both cases. Heights pass through unchanged.
        minimum = std::min(minimum, width - 2 * padding);
        natural = width - 2 * padding;
    }
}

void PersonalNotesColumn::refresh()
{
    const auto& notes = m_environment.notebook.notes.get();
    auto selected = m_selected.get();
    // An id that is no longer among the notes counts as no selection, so a note deleted elsewhere
    // closes its editor.
    if (selected && findNote(notes, *selected)) {
        // The open editor stays as it is while its note exists.
        if (m_editorID != selected)
            showEditor(*selected);
        return;
    }
    showList();
}

void PersonalNotesColumn::showList()
{
    // This also runs when the list is already showing, on any change of the notes. Whether an
    // editor was open, and whether it held the keyboard, must be read before the editor is removed
    // and its id cleared.
    bool wasEditing = m_editorID.has_value();
    bool keyboardInEditor = false;
    if (m_editor) {
        auto* root = get_root();
        auto* focus = root ? root->get_focus() : nullptr;
        // The focus is usually on a widget inside the editor, and for an entry on the text widget
        // within it, hence the ancestor test.
        keyboardInEditor = focus && (focus == m_editor || focus->is_ancestor(*m_editor));
        // The editor goes; the keyboard does not go with it.
        if (keyboardInEditor)
            m_listPage->set_visible(true);
        remove(*m_editor);
    }
    // The fields and buttons go with the editor box that holds them, so each pointer is cleared
    // with it. The accessors then return null while the list shows.
    m_editor = nullptr;
    m_editorID.reset();
    m_title = nullptr;
    m_body = nullptr;
    m_back = nullptr;
    m_trash = nullptr;

    const auto& notes = m_environment.notebook.notes.get();
    // The model is brought up to date before the page shows. The list and the hint exclude each
    // other, depending on whether there are notes.
    m_items.sync(allNotes(notes));
    m_scroller->set_visible(!notes.empty());
    m_emptyHint->set_visible(notes.empty());
    m_listPage->set_visible(true);
    if (wasEditing && keyboardInEditor) {
        // The keyboard goes on from the row of the note just left, or
        // from the list.
        if (!notes.empty()) {
            // Copied for the idle call, since another note may have been opened by the time it
            // runs.
            auto left = m_leftNote;
            // The list was hidden until now and its rows may not be made or bound yet, so the
            // search waits for an idle turn. Tracking the column drops the call if the column is
            // destroyed first.
            Glib::signal_idle().connect_once(sigc::track_obj([this, left] {
                // The list view wraps each row in a widget of its own, so the button is looked for
                // one level down. Rows exist only around the visible part: if the note's row is
                // not among them, the list takes the focus.
                for (auto* child = m_listView->get_first_child(); child; child = child->get_next_sibling()) {
                    if (auto* row = dynamic_cast<NoteRowButton*>(child->get_first_child()); row && left && row->noteID() == left) {
                        row->grab_focus();
                        return;
                    }
                }
                m_listView->grab_focus();
            }, *this));
        } else {
            m_add->grab_focus();
        }
    }
}

void PersonalNotesColumn::showEditor(const Uuid& id)
{
    const PersonalNote* note = findNote(m_environment.notebook.notes.get(), id);
    if (!note)
        return showList();
    // A copy, so that filling the fields does not depend on a pointer into the store.
    PersonalNote copy = *note;
    // Going straight from one note to another does not pass through the list, so the previous
    // editor is removed here.
    if (m_editor)
        remove(*m_editor);
    m_editorID = id;
    // Outlives the editor's id, which showList clears, so that the keyboard can return to this
    // note's row.
    m_leftNote = id;
    m_listPage->set_visible(false);

    m_editor = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    m_editor->set_vexpand(true);
    auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    m_back = Gtk::make_managed<Gtk::Button>();
    auto* backContent = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    backContent->append(*Gtk::make_managed<SymbolImage>("chevron.left", 11));
    backContent->append(*pageLabel(L("Notes"), FontWeight::regular, 11));
    m_back->set_child(*backContent);
    m_back->add_css_class("flat");
    setAccessibleName(*m_back, L("Notes"));
    m_back->signal_clicked().connect(sigc::mem_fun(*this, &PersonalNotesColumn::goBack));
    bar->append(*m_back);
    bar->append(*spacer());
    m_trash = symbolButton("trash", "Supprimer la note", 12, [this] { deleteOpenNote(); });
    m_trash->add_css_class("vn-destructive");
    bar->append(*m_trash);
    m_editor->append(*bar);

    // Filling the fields must not count as editing. Each text is set before its handler is
    // connected, and the flag makes both handlers return early until the editor is complete.
    m_loading = true;
    m_title = Gtk::make_managed<Gtk::Entry>();
    m_title->set_has_frame(false);
    m_title->set_placeholder_text(L("Titre"));
    m_title->add_css_class("vn-note-title");
    // A long title scrolls inside the field: it asks for no more width.
    m_title->set_width_chars(1);
    m_title->set_hexpand(true);
    setAccessibleName(*m_title, L("Titre"));
    m_title->set_text(copy.title);
    m_title->signal_changed().connect(sigc::mem_fun(*this, &PersonalNotesColumn::titleEdited));
    m_editor->append(*m_title);

    // The body scrolls inside its card, which fills the rest of the column.
    auto* bodyCard = Gtk::make_managed<GlassCard>(10, 0.08);
    m_body = Gtk::make_managed<Gtk::TextView>();
    m_body->set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    m_body->add_css_class("vn-note-body");
    setAccessibleName(*m_body, L("Texte de la note"));
    m_body->get_buffer()->set_text(copy.body);
    followNoteWrap(*m_body);
    m_body->get_buffer()->signal_changed().connect(sigc::mem_fun(*this, &PersonalNotesColumn::bodyEdited));
    auto* bodyScroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    // Without horizontal scrolling the text view is held to the width of the card and wraps there;
    // only its height scrolls.
    bodyScroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    bodyScroller->add_css_class("vn-note-body-scroller");
    bodyScroller->set_margin(6);
    bodyScroller->set_vexpand(true);
    bodyScroller->set_child(*m_body);
    bodyCard->setChild(bodyScroller);
    bodyCard->set_vexpand(true);
    m_editor->append(*bodyCard);
    m_loading = false;
    append(*m_editor);
}

void PersonalNotesColumn::titleEdited()
{
    if (m_loading || !m_editorID || !m_title)
        return;
    // Only the title is this field's: a body changed elsewhere stays.
    if (const PersonalNote* stored = findNote(m_environment.notebook.notes.get(), *m_editorID)) {
        // The stored note is looked up again at each change and copied whole, so the update
        // carries its current body and not the one loaded when the editor opened.
        PersonalNote updated = *stored;
        updated.title = m_title->get_text();
        m_environment.notebook.updateNote(updated);
    }
}

void PersonalNotesColumn::bodyEdited()
{
    if (m_loading || !m_editorID || !m_body)
        return;
    followNoteWrap(*m_body);
    if (const PersonalNote* stored = findNote(m_environment.notebook.notes.get(), *m_editorID)) {
        // The mirror of the title's path: the current stored title is carried along and only the
        // body is replaced.
        PersonalNote updated = *stored;
        updated.body = m_body->get_buffer()->get_text();
        m_environment.notebook.updateNote(updated);
    }
}

void PersonalNotesColumn::addNote()
{
    PersonalNote note = m_environment.notebook.addNote();
    // Selected only after it has been added, because refresh falls back to the list for an id it
    // cannot find.
    m_selected.set(note.id);
}

void PersonalNotesColumn::goBack()
{
    // Nothing is left to save, since each edit has already gone to the notebook. Clearing the
    // selection makes refresh bring back the list.
    m_selected.set(std::nullopt);
}

void PersonalNotesColumn::deleteOpenNote()
{
    if (!m_editorID)
        return;
    // Copied because deleting the note can lead through refresh to showList, which clears the
    // member while the call is still running.
    Uuid id = *m_editorID;
    m_environment.notebook.deleteNote(id);
    // The selection would otherwise still name the deleted note.
    goBack();
}

}
