#include "pages/LibraryNotebook.h"

#include "design/Accessibility.h"
#include "design/SymbolImage.h"
#include "design/VnCard.h"
#include "design/VnEmpty.h"
#include "design/VnQuietButtonStyle.h"
#include "design/VnSectionTitle.h"
#include "library/NotebookStore.h"
#include "pages/InlineNoteEditor.h"
#include "pages/LibraryKeep.h"
#include "pages/LibraryLists.h"
#include "pages/PageEnvironment.h"
#include "pages/PageLabels.h"
#include "platform/Date.h"
#include "platform/Localize.h"

#include <glibmm/main.h>

#include <algorithm>

namespace vantrel {

LibraryNotebook::LibraryNotebook(PageEnvironment& environment, const std::string& query)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12)
    , m_environment(environment)
    , m_query(query)
{
    add_css_class("vn-library-notebook");
    set_hexpand(true);

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    header->append(*Gtk::make_managed<VnSectionTitle>("Mes notes"));
    header->append(*spacer());
    auto* add = Gtk::make_managed<Gtk::Button>();
    auto* addContent = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    addContent->append(*Gtk::make_managed<SymbolImage>("square.and.pencil", 11));
    addContent->append(*Gtk::make_managed<Gtk::Label>(L("Nouvelle note")));
    add->set_child(*addContent);
    setAccessibleName(*add, L("Nouvelle note"));
    VnQuietButtonStyle::apply(*add);
    add->signal_clicked().connect(sigc::mem_fun(*this, &LibraryNotebook::addNote));
    header->append(*add);
    append(*header);

    m_notes = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    append(*m_notes);
    auto* keepsTitle = Gtk::make_managed<VnSectionTitle>("Gardé depuis le web");
    keepsTitle->set_margin_top(8);
    append(*keepsTitle);
    m_keepsTitle = keepsTitle;
    m_keepBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    append(*m_keepBox);

    environment.notebook.notes.changed().connect(sigc::mem_fun(*this, &LibraryNotebook::scheduleRefresh));
    environment.notebook.keeps.changed().connect(sigc::mem_fun(*this, &LibraryNotebook::scheduleRefresh));
    refresh(Fill::screenfulFirst);
}

void LibraryNotebook::setQuery(const std::string& query)
{
    if (query == m_query)
        return;
    m_query = query;
    refresh(Fill::screenfulFirst);
}

LibraryNotebook::~LibraryNotebook()
{
    // The panel closing with a new note still blank keeps no empty note;
    // the store's change then schedules nothing on this dying view.
    m_refreshScheduled = true;
    leaveNote(std::nullopt);
}

void LibraryNotebook::addNote()
{
    PersonalNote note = m_environment.notebook.addNote();
    leaveNote(note.id);
    m_editing = note.id;
    // The keyboard follows the new note: left on the button, typing was
    // lost and each space made one more empty note.
    m_focusEditor = true;
    scheduleRefresh();
}

void LibraryNotebook::openNote(const Uuid& id)
{
    // The note open before closes; its edits are already in the store.
    leaveNote(id);
    m_editing = id;
    scheduleRefresh();
}

void LibraryNotebook::closeEditor()
{
    leaveNote(std::nullopt);
    m_editing.reset();
    scheduleRefresh();
}

void LibraryNotebook::leaveNote(const std::optional<Uuid>& next)
{
    if (!m_editing || m_editing == next)
        return;
    const auto& notes = m_environment.notebook.notes.get();
    auto found = std::find_if(notes.begin(), notes.end(), [&](const PersonalNote& note) { return note.id == *m_editing; });
    if (found == notes.end())
        return;
    auto blank = [](const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; };
    // A note is empty while it has no text and no title of its own.
    if (blank(found->body) && (blank(found->title) || found->title == L("Nouvelle note")))
        m_environment.notebook.deleteNote(*m_editing);
}

void LibraryNotebook::scheduleRefresh()
{
    // Never inside the click or the store change that asked for it: the
    // button pressed may be one of the widgets a refresh replaces.
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    Glib::signal_idle().connect(sigc::mem_fun(*this, &LibraryNotebook::idleRefresh), Glib::PRIORITY_HIGH_IDLE);
}

bool LibraryNotebook::idleRefresh()
{
    m_refreshScheduled = false;
    refresh(Fill::atOnce);
    return false;
}

std::string LibraryNotebook::layoutKey() const
{
    // What the rows show, but not the open note's fields: typing there
    // leaves the key as it is.
    std::string key;
    for (const auto& note : m_environment.notebook.notes.get()) {
        if (!libraryNotePasses(note, m_query))
            continue;
        key += note.id.text();
        if (m_editing == note.id)
            key += "\x01" "editor";
        else
            key += "\x01" + note.title + "\x01" + note.body;
        key += '\x02';
    }
    key += '\x03';
    for (const auto& keep : m_environment.notebook.keeps.get()) {
        if (!libraryKeepPasses(keep, m_query))
            continue;
        key += keep.id.text() + "\x01" + keep.text + "\x01" + (keep.url ? keep.url->absoluteString() : std::string()) + "\x01"
            + keep.pageTitle + "\x01" + iso8601(keep.date) + '\x02';
    }
    return key;
}

void LibraryNotebook::refresh(Fill fill)
{
    std::string key = layoutKey();
    if (key == m_shownKey && !m_shownKey.empty()) {
        if (fill == Fill::atOnce)
            m_fill.finish();
        return;
    }
    m_shownKey = key;

    m_fill.cancel();
    while (auto* child = m_notes->get_first_child())
        m_notes->remove(*child);
    while (auto* child = m_keepBox->get_first_child())
        m_keepBox->remove(*child);
    m_shownNotes.clear();
    m_editor = nullptr;
    m_keeps.clear();

    // In the column's order: the notes, the title over the keeps (shown
    // once the notes above it are all there, so that it never moves down),
    // the keeps, then the empty state or the hint.
    std::vector<ProgressiveFill::Piece> pieces;
    for (const auto& note : m_environment.notebook.notes.get()) {
        if (!libraryNotePasses(note, m_query))
            continue;
        m_shownNotes.push_back(note.id);
        pieces.push_back([this, id = note.id, title = note.title, body = note.body] {
            if (m_editing == id) {
                // A fresh copy from the store each time the editor is made.
                m_editor = Gtk::make_managed<InlineNoteEditor>(m_environment, id, [this] { closeEditor(); });
                m_notes->append(*m_editor);
                if (m_focusEditor) {
                    m_focusEditor = false;
                    m_editor->bodyField().grab_focus();
                }
            } else {
                m_notes->append(*noteCard(id, title, body));
            }
        });
    }
    m_notes->set_visible(!m_shownNotes.empty());
    m_keepsTitle->set_visible(false);
    pieces.push_back([this] { m_keepsTitle->set_visible(true); });

    size_t keepsShown = 0;
    for (const auto& keep : m_environment.notebook.keeps.get()) {
        if (!libraryKeepPasses(keep, m_query))
            continue;
        ++keepsShown;
        pieces.push_back([this, keep] {
            auto* card = Gtk::make_managed<LibraryKeep>(m_environment, keep);
            m_keeps.push_back(card);
            m_keepBox->append(*card);
        });
    }
    m_emptyState = keepsShown == 0 && m_shownNotes.empty();
    m_hint = keepsShown == 0 && !m_shownNotes.empty();
    if (m_emptyState) {
        pieces.push_back([this] {
            m_keepBox->append(*Gtk::make_managed<VnEmpty>("ill-livre", "Votre carnet de voyage",
                "Sélectionnez un passage sur une page puis « Garder ». Il arrive ici, avec son lien."));
        });
    } else if (m_hint) {
        pieces.push_back([this] {
            m_keepBox->append(*pageLabel(L("Sélectionnez un passage sur n'importe quelle page, puis « Garder »."), FontWeight::regular, 11.5,
                TextTone::secondary, 0));
        });
    }
    m_fill.start(std::move(pieces), fill == Fill::atOnce ? SIZE_MAX : firstPieces);
}

Gtk::Widget* LibraryNotebook::noteCard(const Uuid& id, const std::string& title, const std::string& body)
{
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->add_css_class("flat");
    button->add_css_class("vn-library-note");
    auto* card = Gtk::make_managed<VnCard>(false);
    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    stack->set_margin(12);
    stack->append(*pageLabel(title, FontWeight::semibold, 13));
    stack->append(*pageLabel(body.empty() ? std::string(L("Vide")) : body, FontWeight::regular, 11.5, TextTone::secondary, 2));
    card->setChild(stack);
    card->set_hexpand(true);
    button->set_child(*card);
    setAccessibleName(*button, title.empty() ? std::string(L("Note sans titre")) : title);
    button->signal_clicked().connect([this, id] { openNote(id); });
    return button;
}

}
