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

#include <gtkmm/scrolledwindow.h>

#include <algorithm>

namespace vantrel {

namespace {

const PersonalNote* findNote(const std::vector<PersonalNote>& notes, const Uuid& id)
{
    auto found = std::find_if(notes.begin(), notes.end(), [&](const PersonalNote& note) { return note.id == id; });
    return found == notes.end() ? nullptr : &*found;
}

}

PersonalNotesColumn::PersonalNotesColumn(PageEnvironment& environment, Observable<std::optional<Uuid>>& selected)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 10)
    , m_environment(environment)
    , m_selected(selected)
{
    add_css_class("vn-notes-column");
    set_size_request(width, -1);
    set_hexpand(false);
    set_margin(16);

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    header->append(*pageLabel(L("Mes notes"), FontWeight::semibold, 13));
    header->append(*spacer());
    auto* add = Gtk::make_managed<Gtk::Button>();
    add->set_child(*Gtk::make_managed<SymbolImage>("square.and.pencil", 14));
    setTooltip(*add, L("Nouvelle note"));
    setAccessibleName(*add, L("Nouvelle note"));
    PressableStyle::apply(*add);
    add->signal_clicked().connect(sigc::mem_fun(*this, &PersonalNotesColumn::addNote));
    header->append(*add);
    append(*header);

    m_content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    m_content->set_vexpand(true);
    append(*m_content);

    environment.notebook.notes.changed().connect(sigc::mem_fun(*this, &PersonalNotesColumn::refresh));
    selected.changed().connect(sigc::mem_fun(*this, &PersonalNotesColumn::refresh));
    refresh();
}

void PersonalNotesColumn::refresh()
{
    const auto& notes = m_environment.notebook.notes.get();
    auto selected = m_selected.get();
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
    m_editorID.reset();
    m_title = nullptr;
    m_body = nullptr;
    while (auto* child = m_content->get_first_child())
        m_content->remove(*child);
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_vexpand(true);
    m_list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    for (const auto& note : m_environment.notebook.notes.get()) {
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->add_css_class("flat");
        button->add_css_class("vn-note-row");
        auto* card = Gtk::make_managed<GlassCard>(10, 0.1);
        auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
        stack->set_margin(10);
        stack->append(*pageLabel(note.title, FontWeight::semibold, 13));
        stack->append(*pageLabel(note.body.empty() ? std::string(L("Vide")) : note.body, FontWeight::regular, 11.5, TextTone::secondary, 2));
        card->setChild(stack);
        card->set_hexpand(true);
        button->set_child(*card);
        setAccessibleName(*button, note.title.empty() ? std::string(L("Note sans titre")) : note.title);
        button->signal_clicked().connect([this, id = note.id] { m_selected.set(id); });
        m_list->append(*button);
    }
    if (m_environment.notebook.notes.get().empty())
        m_list->append(*Gtk::make_managed<EmptyHint>("note.text", "Vos notes pour vous organiser, à côté de ce que vous gardez."));
    scroller->set_child(*m_list);
    m_content->append(*scroller);
}

void PersonalNotesColumn::showEditor(const Uuid& id)
{
    const PersonalNote* note = findNote(m_environment.notebook.notes.get(), id);
    if (!note)
        return showList();
    PersonalNote copy = *note;
    m_editorID = id;
    m_list = nullptr;
    while (auto* child = m_content->get_first_child())
        m_content->remove(*child);
    auto* editor = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    editor->set_vexpand(true);
    auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* back = Gtk::make_managed<Gtk::Button>();
    auto* backContent = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    backContent->append(*Gtk::make_managed<SymbolImage>("chevron.left", 11));
    backContent->append(*pageLabel(L("Notes"), FontWeight::regular, 11));
    back->set_child(*backContent);
    back->add_css_class("flat");
    setAccessibleName(*back, L("Notes"));
    back->signal_clicked().connect(sigc::mem_fun(*this, &PersonalNotesColumn::goBack));
    bar->append(*back);
    bar->append(*spacer());
    auto* trash = symbolButton("trash", "Supprimer la note", 12, [this] { deleteOpenNote(); });
    trash->add_css_class("vn-destructive");
    bar->append(*trash);
    editor->append(*bar);

    m_loading = true;
    m_title = Gtk::make_managed<Gtk::Entry>();
    m_title->set_has_frame(false);
    m_title->set_placeholder_text(L("Titre"));
    m_title->add_css_class("vn-note-title");
    setAccessibleName(*m_title, L("Titre"));
    m_title->set_text(copy.title);
    m_title->signal_changed().connect(sigc::mem_fun(*this, &PersonalNotesColumn::titleEdited));
    editor->append(*m_title);

    auto* bodyCard = Gtk::make_managed<GlassCard>(10, 0.08);
    m_body = Gtk::make_managed<Gtk::TextView>();
    m_body->set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    m_body->add_css_class("vn-note-body");
    m_body->set_margin(6);
    m_body->set_vexpand(true);
    setAccessibleName(*m_body, L("Texte de la note"));
    m_body->get_buffer()->set_text(copy.body);
    m_body->get_buffer()->signal_changed().connect(sigc::mem_fun(*this, &PersonalNotesColumn::bodyEdited));
    bodyCard->setChild(m_body);
    bodyCard->set_vexpand(true);
    editor->append(*bodyCard);
    m_loading = false;
    m_content->append(*editor);
}

void PersonalNotesColumn::titleEdited()
{
    if (m_loading || !m_editorID || !m_title)
        return;
    // Only the title is this field's: a body changed elsewhere stays.
    if (const PersonalNote* stored = findNote(m_environment.notebook.notes.get(), *m_editorID)) {
        PersonalNote updated = *stored;
        updated.title = m_title->get_text();
        m_environment.notebook.updateNote(updated);
    }
}

void PersonalNotesColumn::bodyEdited()
{
    if (m_loading || !m_editorID || !m_body)
        return;
    if (const PersonalNote* stored = findNote(m_environment.notebook.notes.get(), *m_editorID)) {
        PersonalNote updated = *stored;
        updated.body = m_body->get_buffer()->get_text();
        m_environment.notebook.updateNote(updated);
    }
}

void PersonalNotesColumn::addNote()
{
    PersonalNote note = m_environment.notebook.addNote();
    m_selected.set(note.id);
}

void PersonalNotesColumn::goBack()
{
    m_selected.set(std::nullopt);
}

void PersonalNotesColumn::deleteOpenNote()
{
    if (!m_editorID)
        return;
    Uuid id = *m_editorID;
    m_environment.notebook.deleteNote(id);
    goBack();
}

}
