/*
 * Edits one note in place, saving to the notebook store at each change and not at a final step.
 * The constructor fills the fields from the stored note; afterwards the handlers fetch the note
 * afresh by id, replace one field and write it back. The done button therefore saves nothing and
 * merely calls m_onDone.
 */
#include "pages/InlineNoteEditor.h"

#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/VnPrimaryButtonStyle.h"
#include "library/NotebookStore.h"
#include "pages/NoteRows.h"
#include "pages/PageEnvironment.h"
#include "pages/PageLabels.h"
#include "platform/Localize.h"

#include <gtkmm/box.h>

#include <algorithm>

namespace vantrel {

namespace {

// Returns a copy, or nothing when no note has this id. Editing the copy changes nothing until
// updateNote() gets it.
std::optional<PersonalNote> storedNote(NotebookStore& notebook, const Uuid& id)
{
    const auto& notes = notebook.notes.get();
    auto found = std::find_if(notes.begin(), notes.end(), [&](const PersonalNote& note) { return note.id == id; });
    return found == notes.end() ? std::nullopt : std::optional<PersonalNote>(*found);
}

}

InlineNoteEditor::InlineNoteEditor(PageEnvironment& environment, const Uuid& id, std::function<void()> onDone)
    : VnCard(true)
    , m_environment(environment)
    , m_id(id)
    , m_onDone(std::move(onDone))
{
    add_css_class("vn-inline-note-editor");
    set_hexpand(true);
    // An unknown id gives empty fields. The blank note made here is not stored, and the handlers
    // skip an id the store lacks, so typing then saves nothing.
    PersonalNote copy = storedNote(environment.notebook, id).value_or(PersonalNote { id, {}, {}, environment.clock() });

    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    stack->set_margin(12);
    // While set, both edit handlers return at once, so filling the fields cannot write back to the
    // store.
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
    m_title->signal_changed().connect(sigc::mem_fun(*this, &InlineNoteEditor::titleEdited));
    stack->append(*m_title);

    m_body = Gtk::make_managed<Gtk::TextView>();
    m_body->set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    m_body->add_css_class("vn-inline-note-body");
    setAccessibleName(*m_body, L("Texte de la note"));
    m_body->get_buffer()->set_text(copy.body);
    followNoteWrap(*m_body);
    m_body->get_buffer()->signal_changed().connect(sigc::mem_fun(*this, &InlineNoteEditor::bodyEdited));
    m_bodyScroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    m_bodyScroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    m_bodyScroller->set_min_content_height(minimumBodyHeight);
    m_bodyScroller->set_max_content_height(maximumBodyHeight);
    // The area grows with the text between the two limits: a body 150 high gets 150, one of 300
    // gets 220 and scrolls.
    m_bodyScroller->set_propagate_natural_height(true);
    m_bodyScroller->set_child(*m_body);
    stack->append(*m_bodyScroller);
    m_loading = false;

    auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    m_delete = symbolButton("trash", "Supprimer", 12, [this] {
        // Delete first: m_onDone ends the editing, and nothing of this object is used after it.
        m_environment.notebook.deleteNote(m_id);
        m_onDone();
    });
    m_delete->add_css_class("vn-destructive");
    m_delete->add_css_class("vn-secondary");
    bar->append(*m_delete);
    bar->append(*spacer());
    m_done = Gtk::make_managed<Gtk::Button>(L("Terminé"));
    setAccessibleName(*m_done, L("Terminé"));
    VnPrimaryButtonStyle::apply(*m_done, true);
    m_done->signal_clicked().connect([this] { m_onDone(); });
    bar->append(*m_done);
    stack->append(*bar);
    setChild(stack);
}

void InlineNoteEditor::titleEdited()
{
    if (m_loading)
        return;
    // Only the title is this field's: a body changed elsewhere stays.
    if (auto stored = storedNote(m_environment.notebook, m_id)) {
        stored->title = m_title->get_text();
        m_environment.notebook.updateNote(*stored);
    }
}

void InlineNoteEditor::bodyEdited()
{
    if (m_loading)
        return;
    followNoteWrap(*m_body);
    // As in titleEdited(), a note deleted meanwhile is not found, and the edit is dropped rather
    // than bringing it back.
    if (auto stored = storedNote(m_environment.notebook, m_id)) {
        stored->body = m_body->get_buffer()->get_text();
        m_environment.notebook.updateNote(*stored);
    }
}

}
