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

namespace vantrel {

namespace {

// The room around the section's column, and between its cards.
constexpr int sideMargin = 12;
constexpr int bottomMargin = 16;
constexpr int cardSpacing = 12;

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

    m_notes = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, cardSpacing);
    m_top->append(*m_notes);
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
    auto factory = Gtk::SignalListItemFactory::create();
    m_factoryConnections.push_back(factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& listItem) {
        listItem->set_activatable(false);
        listItem->set_selectable(false);
        listItem->set_child(*Gtk::make_managed<LibraryNotebookLine>(m_environment));
        m_feed.rowMade();
    }));
    m_factoryConnections.push_back(factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& listItem) {
        if (auto* view = dynamic_cast<LibraryNotebookLine*>(listItem->get_child()))
            bindLine(*view, listItem);
    }));
    m_factoryConnections.push_back(factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& listItem) {
        if (auto* view = dynamic_cast<LibraryNotebookLine*>(listItem->get_child())) {
            m_bound.erase(view);
            view->releaseTop();
        }
    }));
    m_list = Gtk::make_managed<Gtk::ListView>(Gtk::NoSelection::create(m_lines), factory);
    m_list->add_css_class("vn-library-notebook-list");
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
    try {
        refresh(Fill::keepPlace);
    } catch (const std::exception& error) {
        g_warning("The library's Notebook could not show a change: %s", error.what());
    }
    return false;
}

std::string LibraryNotebook::notesLayoutKey() const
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
    return key;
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

void LibraryNotebook::refreshNotes()
{
    std::string key = notesLayoutKey();
    if (key == m_shownKey && !m_shownKey.empty())
        return;
    m_shownKey = key;
    while (auto* child = m_notes->get_first_child())
        m_notes->remove(*child);
    m_shownNotes.clear();
    m_editor = nullptr;
    for (const auto& note : m_environment.notebook.notes.get()) {
        if (!libraryNotePasses(note, m_query))
            continue;
        m_shownNotes.push_back(note.id);
        if (m_editing == note.id) {
            // A fresh copy from the store each time the editor is made.
            m_editor = Gtk::make_managed<InlineNoteEditor>(m_environment, note.id, [this] { closeEditor(); });
            m_notes->append(*m_editor);
            if (m_focusEditor) {
                m_focusEditor = false;
                m_editor->bodyField().grab_focus();
            }
        } else {
            m_notes->append(*noteCard(note.id, note.title, note.body));
        }
    }
    m_notes->set_visible(!m_shownNotes.empty());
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
