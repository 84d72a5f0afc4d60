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
#include "platform/Localize.h"

#include <glibmm/main.h>
#include <gtkmm/noselection.h>
#include <gtkmm/signallistitemfactory.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace vantrel {

namespace {

// The room around the section's column, and between its cards.
constexpr int sideMargin = 12;
constexpr int bottomMargin = 16;
constexpr int cardSpacing = 12;

// The place of one note in the list, bound to one note after another as
// the list scrolls: the note's card, or the open note's editor.
class NoteSlot final : public Gtk::Box {
public:
    explicit NoteSlot(std::function<void(const Uuid&)> open)
        : Gtk::Box(Gtk::Orientation::VERTICAL)
        , m_open(std::move(open))
    {
        // The notes stand 12 apart.
        set_margin_bottom(12);
        m_card = Gtk::make_managed<Gtk::Button>();
        m_card->add_css_class("flat");
        m_card->add_css_class("vn-library-note");
        auto* face = Gtk::make_managed<VnCard>(false);
        auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
        stack->set_margin(12);
        m_title = pageLabel({}, FontWeight::semibold, 13);
        stack->append(*m_title);
        m_body = pageLabel({}, FontWeight::regular, 11.5, TextTone::secondary, 2);
        stack->append(*m_body);
        face->setChild(stack);
        face->set_hexpand(true);
        m_card->set_child(*face);
        m_card->signal_clicked().connect([this] {
            if (m_id)
                m_open(*m_id);
        });
        append(*m_card);
    }

    Gtk::Button& card() { return *m_card; }

    void showCard(const NoteListItem& item)
    {
        releaseEditor();
        m_id = item.id;
        m_title->set_text(item.title);
        m_body->set_text(item.body);
        setAccessibleName(*m_card, item.title.empty() ? std::string(L("Note sans titre")) : item.title);
        m_card->set_visible(true);
    }

    void hostEditor(const NoteListItem& item, InlineNoteEditor& editor)
    {
        m_id = item.id;
        if (editor.get_parent() != this) {
            if (auto* other = dynamic_cast<NoteSlot*>(editor.get_parent()))
                other->releaseEditor();
            m_editor = &editor;
            append(editor);
        }
        // The card that had the keyboard hands it to the note's title,
        // its text kept unselected: a key typed next replaces nothing.
        bool keyboardOnCard = m_card->has_focus();
        m_card->set_visible(false);
        if (keyboardOnCard)
            editor.titleField().grab_focus_without_selecting();
    }

    void releaseEditor()
    {
        if (m_editor && m_editor->get_parent() == this)
            remove(*m_editor);
        m_editor = nullptr;
        m_card->set_visible(true);
    }

private:
    std::function<void(const Uuid&)> m_open;
    std::optional<Uuid> m_id;
    Gtk::Button* m_card = nullptr;
    Gtk::Label* m_title = nullptr;
    Gtk::Label* m_body = nullptr;
    Gtk::Widget* m_editor = nullptr;
};

void detach(Gtk::Widget& widget)
{
    if (auto* slot = dynamic_cast<NoteSlot*>(widget.get_parent()))
        slot->releaseEditor();
}

// Whether the keeps stand as the laid-out ones in all a card shows or the
// filter reads.
bool sameLayout(const std::vector<KeepItem>& keeps, const std::vector<KeepItem>& laidOut)
{
    return std::equal(keeps.begin(), keeps.end(), laidOut.begin(), laidOut.end(), [](const KeepItem& a, const KeepItem& b) {
        return a.id == b.id && a.date == b.date && a.url == b.url && a.pageTitle == b.pageTitle && a.text == b.text && a.note == b.note;
    });
}

}

// A reusable line of the section's list: the factory binds it to one line
// after another as the list scrolls. It holds the section's top while bound
// to it, and makes its keep card the first time it needs one.
class LibraryNotebookLine final : public Gtk::Box {
public:
    explicit LibraryNotebookLine(PageEnvironment& environment)
        : Gtk::Box(Gtk::Orientation::VERTICAL)
        , m_environment(environment)
    {
        set_margin_start(sideMargin);
        set_margin_end(sideMargin);
    }

    LibraryKeep* card() { return m_card && m_card->get_visible() ? m_card : nullptr; }

    void holdTop(Gtk::Widget& top)
    {
        if (m_card)
            m_card->set_visible(false);
        set_margin_top(0);
        if (top.get_parent() != this)
            append(top);
        m_top = &top;
    }

    LibraryKeep& holdCard()
    {
        releaseTop();
        set_margin_top(cardSpacing);
        if (!m_card) {
            m_card = Gtk::make_managed<LibraryKeep>(m_environment);
            append(*m_card);
        }
        m_card->set_visible(true);
        return *m_card;
    }

    // Lets the section's top go, so that another line can hold it.
    void releaseTop()
    {
        if (m_top && m_top->get_parent() == this)
            remove(*m_top);
        m_top = nullptr;
    }

private:
    PageEnvironment& m_environment;
    Gtk::Widget* m_top = nullptr;
    LibraryKeep* m_card = nullptr;
};

LibraryNotebook::LibraryNotebook(PageEnvironment& environment, const std::string& query)
    : m_environment(environment)
    , m_query(query)
    , m_feed([this](size_t from, size_t to) { handOverLines(from, to); }, [this] { spaceLastLine(); })
{
    add_css_class("vn-library-notebook");
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    set_overlay_scrolling(false);
    set_hexpand(true);
    set_vexpand(true);

    m_top = std::make_unique<Gtk::Box>(Gtk::Orientation::VERTICAL, cardSpacing);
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
    m_top->append(*header);

    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& listItem) {
        listItem->set_activatable(false);
        listItem->set_selectable(false);
        listItem->set_child(*Gtk::make_managed<NoteSlot>([this](const Uuid& id) { openNote(id); }));
    });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& listItem) {
        auto item = std::dynamic_pointer_cast<NoteListItem>(listItem->get_item());
        auto* slot = dynamic_cast<NoteSlot*>(listItem->get_child());
        if (!slot || !item)
            return;
        if (!m_editor || m_editor->noteID() != item->id) {
            slot->showCard(*item);
            if (m_focusCard == item->id) {
                m_focusCard.reset();
                Glib::signal_idle().connect_once(sigc::track_obj([slot] {
                    if (slot->card().get_mapped())
                        slot->card().grab_focus();
                }, *slot));
            }
            return;
        }
        slot->hostEditor(*item, *m_editor);
        if (m_revealEditor != item->id && !m_focusEditor)
            return;
        // Once laid out with the editor's height, the next frames scroll it
        // into sight (its body takes its height over a frame or two), so
        // that a note opened at the bottom of the list shows its buttons;
        // a new note takes the keyboard: left on the button, typing was
        // lost and each space made one more empty note.
        m_revealEditor.reset();
        bool focus = std::exchange(m_focusEditor, false);
        auto frames = std::make_shared<int>(0);
        m_notesList->add_tick_callback([this, frames, focus, id = item->id](const Glib::RefPtr<Gdk::FrameClock>&) {
            if (!m_editor || m_editor->noteID() != id)
                return false;
            if (focus && *frames == 0)
                m_editor->bodyField().grab_focus();
            revealEditor();
            return ++*frames < 3;
        });
    });
    factory->signal_unbind().connect([](const Glib::RefPtr<Gtk::ListItem>& listItem) {
        if (auto* slot = dynamic_cast<NoteSlot*>(listItem->get_child()))
            slot->releaseEditor();
    });
    m_notesList = Gtk::make_managed<Gtk::ListView>(Gtk::NoSelection::create(m_noteItems.model()), factory);
    m_notesList->add_css_class("vn-notes-list");
    setAccessibleName(*m_notesList, L("Mes notes"));
    m_notesScroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    m_notesScroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    m_notesScroller->set_propagate_natural_height(true);
    m_notesScroller->set_max_content_height(maximumNotesHeight);
    m_notesScroller->set_child(*m_notesList);
    m_top->append(*m_notesScroller);

    auto* keepsTitle = Gtk::make_managed<VnSectionTitle>("Gardé depuis le web");
    keepsTitle->set_margin_top(8);
    m_top->append(*keepsTitle);
    m_emptyStateView = Gtk::make_managed<VnEmpty>("ill-livre", "Votre carnet de voyage",
        "Sélectionnez un passage sur une page puis « Garder ». Il arrive ici, avec son lien.");
    m_top->append(*m_emptyStateView);
    m_hintView = pageLabel(L("Sélectionnez un passage sur n'importe quelle page, puis « Garder »."), FontWeight::regular, 11.5, TextTone::secondary, 0);
    m_top->append(*m_hintView);

    m_lines = Gio::ListStore<NotebookLine>::create();
    m_topLine = NotebookLine::create(NotebookLine::Kind::top);
    m_lines->append(m_topLine);
    auto lineFactory = Gtk::SignalListItemFactory::create();
    m_factoryConnections.push_back(lineFactory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& listItem) {
        listItem->set_activatable(false);
        listItem->set_selectable(false);
        listItem->set_child(*Gtk::make_managed<LibraryNotebookLine>(m_environment));
        m_feed.rowMade();
    }));
    m_factoryConnections.push_back(lineFactory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& listItem) {
        if (auto* view = dynamic_cast<LibraryNotebookLine*>(listItem->get_child()))
            bindLine(*view, listItem);
    }));
    m_factoryConnections.push_back(lineFactory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& listItem) {
        if (auto* view = dynamic_cast<LibraryNotebookLine*>(listItem->get_child())) {
            m_bound.erase(view);
            view->releaseTop();
        }
    }));
    m_list = Gtk::make_managed<Gtk::ListView>(Gtk::NoSelection::create(m_lines), lineFactory);
    m_feed.paceBy(GTK_WIDGET(m_list->gobj()));
    m_list->add_css_class("vn-library-notebook-list");
    // Each line as tall as it asks to be: at its least, the notes' own
    // scroller would shrink to nothing.
    m_list->set_vscroll_policy(Gtk::Scrollable::Policy::NATURAL);
    set_child(*m_list);

    environment.notebook.notes.changed().connect(sigc::mem_fun(*this, &LibraryNotebook::scheduleRefresh));
    environment.notebook.keeps.changed().connect(sigc::mem_fun(*this, &LibraryNotebook::scheduleRefresh));
    refresh(Fill::screenfulFirst);
}

LibraryNotebook::~LibraryNotebook()
{
    m_feed.stop();
    // The list may tell its lines to let go after this view is gone.
    for (auto& connection : m_factoryConnections)
        connection.disconnect();
    if (auto* holder = dynamic_cast<Gtk::Box*>(m_top->get_parent()))
        holder->remove(*m_top);
    // The panel closing with a new note still blank keeps no empty note;
    // the store's change then schedules nothing on this dying view.
    m_refreshScheduled = true;
    leaveNote(std::nullopt);
    if (m_editor)
        detach(*m_editor);
}

void LibraryNotebook::setQuery(const std::string& query)
{
    if (query == m_query)
        return;
    m_query = query;
    refresh(Fill::screenfulFirst);
}

void LibraryNotebook::refreshNow()
{
    refresh(Fill::keepPlace);
    m_feed.finish();
    m_noteItems.finish();
}

void LibraryNotebook::addNote()
{
    PersonalNote note = m_environment.notebook.addNote();
    leaveNote(note.id);
    m_editing = note.id;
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
    try {
        refresh(Fill::keepPlace);
    } catch (const std::exception& error) {
        g_warning("The library's Notebook could not show a change: %s", error.what());
    }
    return false;
}

void LibraryNotebook::refresh(Fill fill)
{
    refreshNotes();
    refreshKeeps(fill);
    bool keepsShown = !m_shownKeeps.empty();
    m_emptyState = !keepsShown && m_shownNotes.empty();
    m_hint = !keepsShown && !m_shownNotes.empty();
    m_emptyStateView->set_visible(m_emptyState);
    m_hintView->set_visible(m_hint);
}

void LibraryNotebook::rebind(const std::optional<Uuid>& id)
{
    if (id)
        m_noteItems.rebind(*id);
}

void LibraryNotebook::revealEditor()
{
    // Scrolled by the list's own adjustment: asking the list to scroll to
    // the item would also move the keyboard onto it.
    double x = 0, y = 0;
    if (!m_editor || !m_editor->get_mapped() || !m_editor->translate_coordinates(*m_notesList, 0, 0, x, y))
        return;
    auto adjustment = m_notesScroller->get_vadjustment();
    double bottom = y + m_editor->get_height() - m_notesList->get_height();
    if (y < 0)
        adjustment->set_value(adjustment->get_value() + y);
    else if (bottom > 0)
        adjustment->set_value(adjustment->get_value() + std::min(bottom, y));
}

void LibraryNotebook::refreshNotes()
{
    std::vector<const PersonalNote*> shown;
    m_shownNotes.clear();
    const PersonalNote* open = nullptr;
    for (const auto& note : m_environment.notebook.notes.get()) {
        if (!libraryNotePasses(note, m_query))
            continue;
        shown.push_back(&note);
        m_shownNotes.push_back(note.id);
        if (m_editing == note.id)
            open = &note;
    }
    // The editor is made again, with a fresh copy from the store, each time
    // its note opens or shows again; typing in it keeps it.
    std::optional<Uuid> closed;
    bool opened = false;
    if (m_editor && (!open || m_editor->noteID() != open->id)) {
        closed = m_editor->noteID();
        auto* root = get_root();
        auto* focus = root ? root->get_focus() : nullptr;
        if (focus && (focus == m_editor.get() || focus->is_ancestor(*m_editor)))
            m_focusCard = closed;
        detach(*m_editor);
        m_editor.reset();
    }
    if (open && !m_editor) {
        m_editor = std::make_unique<InlineNoteEditor>(m_environment, open->id, [this] { closeEditor(); });
        opened = true;
    }
    m_noteItems.sync(shown, m_editing);
    rebind(closed);
    if (opened) {
        m_revealEditor = open->id;
        rebind(open->id);
    }
    m_notesScroller->set_visible(!shown.empty());
}

void LibraryNotebook::refreshKeeps(Fill fill)
{
    const auto& keeps = m_environment.notebook.keeps.get();
    if (!sameLayout(keeps, m_laidOut) || m_laidOut.empty()) {
        m_laidOut = keeps;
        m_keepIndex.clear();
        // A keep keeps its line as long as it is there, so that the list
        // keeps the card it made for it.
        std::unordered_map<Uuid, Glib::RefPtr<NotebookLine>> lines;
        for (size_t index = 0; index < keeps.size(); ++index) {
            const Uuid& id = keeps[index].id;
            m_keepIndex.emplace(id, index);
            auto found = m_keepLines.find(id);
            lines.emplace(id, found != m_keepLines.end() ? found->second : NotebookLine::create(NotebookLine::Kind::card, {}, id));
        }
        m_keepLines = std::move(lines);
    }

    std::vector<Glib::RefPtr<NotebookLine>> shown;
    std::vector<Uuid> shownIDs;
    for (const auto& keep : keeps) {
        if (!libraryKeepPasses(keep, m_query))
            continue;
        auto line = m_keepLines.find(keep.id);
        if (line == m_keepLines.end())
            continue;
        shown.push_back(line->second);
        shownIDs.push_back(keep.id);
    }
    bool same = shown == m_shownLines;
    m_shownLines = std::move(shown);
    m_shownKeeps = std::move(shownIDs);
    if (!same || fill == Fill::screenfulFirst) {
        // Another search starts over from the top with a screenful; a change
        // from the store gives the list as many lines as it held, so that
        // it keeps its place and the rows it made.
        size_t ready = fill == Fill::screenfulFirst ? std::min(m_shownLines.size(), LineFeed::firstLines) : m_feed.readyLines(m_shownLines.size());
        m_lines->splice(1, m_lines->get_n_items() - 1, std::vector(m_shownLines.begin(), m_shownLines.begin() + static_cast<std::ptrdiff_t>(ready)));
        m_feed.start(ready, m_shownLines.size());
        spaceLastLine();
    }
    // The cards made show the keeps as stored.
    for (auto& [view, item] : m_bound) {
        auto line = std::dynamic_pointer_cast<NotebookLine>(item->get_item());
        if (auto* card = view->card(); card && line && line->keep) {
            if (const KeepItem* keep = storedKeep(*line->keep); keep && !(card->item() == *keep))
                card->bind(*keep);
        }
    }
}

const KeepItem* LibraryNotebook::storedKeep(const Uuid& id) const
{
    const auto& keeps = m_environment.notebook.keeps.get();
    auto found = m_keepIndex.find(id);
    if (found == m_keepIndex.end() || found->second >= keeps.size() || keeps[found->second].id != id)
        return nullptr;
    return &keeps[found->second];
}

void LibraryNotebook::handOverLines(size_t from, size_t to)
{
    m_lines->splice(1 + from, 0, std::vector(m_shownLines.begin() + static_cast<std::ptrdiff_t>(from), m_shownLines.begin() + static_cast<std::ptrdiff_t>(to)));
}

void LibraryNotebook::spaceLastLine()
{
    guint last = m_lines->get_n_items() - 1;
    for (auto& [view, item] : m_bound)
        view->set_margin_bottom(item->get_position() == last ? bottomMargin : 0);
}

void LibraryNotebook::bindLine(LibraryNotebookLine& view, const Glib::RefPtr<Gtk::ListItem>& item)
{
    auto line = std::dynamic_pointer_cast<NotebookLine>(item->get_item());
    if (!line)
        return;
    m_bound[&view] = item;
    if (line->kind == NotebookLine::Kind::top) {
        // Another line may still hold it while the list moves lines about.
        if (auto* holder = dynamic_cast<LibraryNotebookLine*>(m_top->get_parent()); holder && holder != &view)
            holder->releaseTop();
        view.holdTop(*m_top);
    } else if (line->keep) {
        auto& card = view.holdCard();
        if (const KeepItem* keep = storedKeep(*line->keep))
            card.bind(*keep);
    }
    view.set_margin_bottom(item->get_position() == m_lines->get_n_items() - 1 ? bottomMargin : 0);
}

std::vector<LibraryKeep*> LibraryNotebook::keeps() const
{
    std::unordered_map<Uuid, LibraryKeep*> cards;
    for (const auto& [view, item] : m_bound) {
        auto line = std::dynamic_pointer_cast<NotebookLine>(item->get_item());
        if (auto* card = view->card(); card && line && line->keep)
            cards[*line->keep] = card;
    }
    std::vector<LibraryKeep*> ordered;
    for (const auto& id : m_shownKeeps) {
        if (auto found = cards.find(id); found != cards.end())
            ordered.push_back(found->second);
    }
    return ordered;
}

}
