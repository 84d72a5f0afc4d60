/*
 * Builds the sheet that creates a space or edits an existing one. The constructor lays out the
 * widgets, then prepare() fills a draft of name, icon and tint. Typing and clicking change only
 * that draft, and update() shows its icon and tint; nothing reaches the space before save().
 * Saving, deleting and cancelling share m_finished, so only the first of them takes effect, and
 * they close the sheet through the store's showSpaceEditor flag.
 */
#include "chrome/SpaceEditor.h"

#include "browser/BrowserStore.h"
#include "browser/SpaceIcon.h"
#include "chrome/GlassSwatch.h"
#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/GlassPreset.h"
#include "design/PressableStyle.h"
#include "design/Typography.h"
#include "platform/Localize.h"
#include "sidebar/SpaceIcon.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/entry.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/shortcutcontroller.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

Gtk::Label* sectionLabel(const std::string& text)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    applyFont(*label, uiFontName(FontWeight::semibold), 12);
    label->add_css_class("vn-secondary");
    label->set_xalign(0);
    return label;
}

// Trims ASCII white space only; a no-break space stays.
std::string trimmed(const std::string& text)
{
    const char* space = " \t\n\r\v\f";
    auto first = text.find_first_not_of(space);
    // Text of nothing but white space must leave here: substr would throw if it were given npos as
    // its start.
    if (first == std::string::npos)
        return "";
    auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

// Adds the outline to the path and leaves filling or stroking to the caller. The four quarter
// circles run clockwise from the top right corner, and cairo joins them with the straight sides.
// The radius must not exceed half the shorter side.
void roundedRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h, double r)
{
    // Keeps cairo from drawing a line from an earlier current point to the first arc.
    cr->begin_new_sub_path();
    cr->arc(x + w - r, y + r, r, -M_PI / 2, 0);
    cr->arc(x + w - r, y + h - r, r, 0, M_PI / 2);
    cr->arc(x + r, y + h - r, r, M_PI / 2, M_PI);
    cr->arc(x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cr->close_path();
}

}

// The order counts: it is the order of the grid's cells, update() pairs buttons with rows by
// index, and firstUnusedIllustration offers the names from the top. Labels are stored untranslated
// and go through L() where the buttons are made.
const std::vector<SpaceIllustration>& SpaceEditor::illustrations()
{
    // Rows are made by a function, so that no key reads as a symbol name.
    auto row = [](const char* key, const char* label) { return SpaceIllustration { key, label }; };
    static const std::vector<SpaceIllustration> table {
        row("maison", "Maison"), row("travail", "Travail"), row("ecole", "École"), row("livre", "Lecture"), row("code", "Code"),
        row("art", "Création"), row("musique", "Musique"), row("jeux", "Jeux"), row("cinema", "Cinéma"), row("voyage", "Voyage"),
        row("courses", "Courses"), row("argent", "Finances"), row("coeur", "Cœur"), row("plante", "Nature"), row("soleil", "Soleil"),
        row("lune", "Nuit"), row("etoile", "Favoris"), row("fusee", "Projets"), row("idee", "Idées"), row("sport", "Sport"),
        row("cuisine", "Cuisine"), row("photo", "Photo"), row("zen", "Calme"), row("vague", "Océan"), row("montagne", "Montagne"),
        row("cafe", "Café"), row("globe", "Monde"), row("lettre", "Courrier"), row("calendrier", "Agenda"), row("palmier", "Vacances"),
    };
    return table;
}

// Compares the icons as stored, without normalizedSpaceIcon, so a space still holding an older
// value such as "house.fill" does not mark its illustration as used.
std::string SpaceEditor::firstUnusedIllustration(const std::vector<std::shared_ptr<Workspace>>& spaces)
{
    for (const auto& illustration : illustrations()) {
        std::string name = illustration.imageName();
        bool used = std::any_of(spaces.begin(), spaces.end(), [&](const auto& space) { return space->icon.get() == name; });
        if (!used)
            return name;
    }
    // With all illustrations taken, two spaces simply share one.
    return "ill-etoile";
}

// An id that matches no preset gives the same coral as no tint at all.
Color SpaceEditor::tintColor(const std::optional<std::string>& tint)
{
    if (tint) {
        if (const auto* preset = GlassPreset::withID(*tint))
            return Color::fromHex(preset->start);
    }
    return Color::fromHex(coral);
}

SpaceEditor::SpaceEditor(BrowserStore& store, std::shared_ptr<Workspace> editing)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 18)
    , m_store(store)
    , m_editing(std::move(editing))
{
    add_css_class("vn-space-editor");
    set_margin(24);
    // The margin of 24 on both sides is taken off, so the sheet with its margins is `width` wide;
    // the height follows the content.
    set_size_request(width - 48, -1);
    setAccessibleName(*this, m_editing ? L("Modifier l'espace") : L("Nouvel espace"));

    // 1. Header: the tile and the titles.
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 14);
    auto* tile = Gtk::make_managed<Gtk::Overlay>();
    m_tile = Gtk::make_managed<Gtk::DrawingArea>();
    m_tile->set_content_width(64);
    m_tile->set_content_height(64);
    // Reads m_tint at drawing time, so after a change of tint a queued redraw is enough.
    m_tile->set_draw_func([this](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h) {
        Color color = tintColor(m_tint);
        // Inset by half a unit so that the stroke of width 1 stays whole inside the 64 by 64 area.
        roundedRectangle(cr, 0.5, 0.5, w - 1, h - 1, 18);
        cr->set_source_rgba(color.r, color.g, color.b, 0.22);
        // Keeps the path, which the stroke below uses again.
        cr->fill_preserve();
        cr->set_source_rgba(color.r, color.g, color.b, 0.5);
        cr->set_line_width(1);
        cr->stroke();
    });
    tile->set_child(*m_tile);
    // Shows the initial value of m_emoji only until prepare() sets the real icon at the end of the
    // constructor.
    m_tileIcon = Gtk::make_managed<SpaceIcon>(m_emoji, 30);
    tile->add_overlay(*m_tileIcon);
    tile->set_valign(Gtk::Align::CENTER);
    header->append(*tile);
    auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    titles->set_valign(Gtk::Align::CENTER);
    auto* title = Gtk::make_managed<Gtk::Label>(m_editing ? L("Modifier l'espace") : L("Nouvel espace"));
    applyFont(*title, displayFontName(FontWeight::semibold), 20);
    title->set_xalign(0);
    titles->append(*title);
    auto* hint = Gtk::make_managed<Gtk::Label>(L("Chaque espace garde ses propres onglets. Par exemple : Travail, École, Maison."));
    applyFont(*hint, uiFontName(FontWeight::regular), 12);
    hint->add_css_class("vn-secondary");
    hint->set_xalign(0);
    hint->set_wrap(true);
    hint->set_max_width_chars(52);
    titles->append(*hint);
    header->append(*titles);
    append(*header);

    // 2. Name.
    auto* nameBlock = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    nameBlock->append(*sectionLabel(L("Nom")));
    m_entry = Gtk::make_managed<Gtk::Entry>();
    m_entry->add_css_class("vn-space-name");
    m_entry->set_placeholder_text(L("Travail"));
    m_entry->set_size_request(-1, 38);
    setAccessibleName(*m_entry, L("Nom"));
    // prepare() raises m_updating while it fills the field, so only other changes are copied into
    // the draft.
    m_entry->signal_changed().connect([this] {
        if (!m_updating)
            m_name = m_entry->get_text();
    });
    // Return in the field saves, like the save button; the sheet's own
    // Return shortcut below never fires for the same key press.
    m_entry->signal_activate().connect([this] { save(); });
    nameBlock->append(*m_entry);
    append(*nameBlock);

    // 3. Illustrations: three rows of ten.
    auto* illustrationBlock = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    illustrationBlock->append(*sectionLabel(L("Illustration")));
    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_column_spacing(6);
    grid->set_row_spacing(8);
    grid->set_halign(Gtk::Align::CENTER);
    int index = 0;
    for (const auto& illustration : illustrations()) {
        std::string name = illustration.imageName();
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->add_css_class("vn-illustration-cell");
        button->set_child(*Gtk::make_managed<SpaceIcon>(name, 17));
        button->set_size_request(36, 36);
        setTooltip(*button, L(illustration.label));
        setAccessibleName(*button, L(illustration.label));
        PressableStyle::apply(*button);
        // The name is captured by value, as the local string is gone when the click comes.
        button->signal_clicked().connect([this, name] { setEmoji(name); });
        // Ten cells to a row: index 23 lands in column 3 of row 2.
        grid->attach(*button, index % 10, index / 10);
        m_illustrationButtons.push_back(button);
        ++index;
    }
    illustrationBlock->append(*grid);
    append(*illustrationBlock);

    // 4. Glass colour.
    auto* colorBlock = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    colorBlock->append(*sectionLabel(L("Couleur du verre")));
    auto* swatches = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 2);
    // Appends to m_tintButtons and m_tintSwatches together, so one index names the same tint in
    // both. The click handler keeps its own copy of the tint.
    auto addSwatch = [this, swatches](std::optional<std::pair<Color, Color>> colors, const std::string& help, std::optional<std::string> tint) {
        auto* swatch = Gtk::make_managed<GlassSwatch>(std::move(colors), 24, GlassSwatch::Ring::outside);
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->add_css_class("vn-plain-button");
        button->set_child(*swatch);
        setTooltip(*button, help);
        setAccessibleName(*button, help);
        PressableStyle::apply(*button);
        button->signal_clicked().connect([this, tint] { setTint(tint); });
        swatches->append(*button);
        m_tintButtons.push_back(button);
        m_tintSwatches.push_back(swatch);
    };
    // Has to come first: update() takes index 0 for "no tint" and index n for preset n - 1.
    addSwatch(std::nullopt, L("Teinte générale"), std::nullopt);
    for (const auto& preset : GlassPreset::all())
        addSwatch(std::make_pair(Color::fromHex(preset.start), Color::fromHex(preset.end)), preset.name, preset.id);
    colorBlock->append(*swatches);
    append(*colorBlock);

    // 5. Buttons.
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    // Offered only for an existing space that is not the last one. The count is read once, when
    // the sheet is built; otherwise no delete button is made.
    if (m_editing && m_store.workspaces.get().size() >= 2) {
        m_delete = Gtk::make_managed<Gtk::Button>(L("Supprimer l'espace"));
        m_delete->add_css_class("flat");
        m_delete->add_css_class("destructive-action");
        m_delete->add_css_class("vn-space-delete");
        m_delete->signal_clicked().connect([this] { deleteSpace(); });
        buttons->append(*m_delete);
    }
    // An empty box that takes the spare width, which holds Cancel and Save at the right end with
    // or without a delete button.
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    buttons->append(*spacer);
    m_cancel = Gtk::make_managed<Gtk::Button>(L("Annuler"));
    m_cancel->signal_clicked().connect([this] { cancel(); });
    buttons->append(*m_cancel);
    m_save = Gtk::make_managed<Gtk::Button>(m_editing ? L("Enregistrer") : L("Créer l'espace"));
    m_save->add_css_class("suggested-action");
    m_save->add_css_class("vn-space-save");
    m_save->signal_clicked().connect([this] { save(); });
    buttons->append(*m_save);
    append(*buttons);

    // Return saves and Escape cancels anywhere in the sheet.
    auto shortcuts = Gtk::ShortcutController::create();
    // Managed scope hands the shortcuts to the enclosing shortcut manager, normally the window, so
    // they work whichever child has the focus.
    shortcuts->set_scope(Gtk::ShortcutScope::MANAGED);
    shortcuts->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Return, Gdk::ModifierType(0)),
        Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
            save();
            // Marks the key press as handled, so it goes no further.
            return true;
        })));
    shortcuts->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape, Gdk::ModifierType(0)),
        Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
            cancel();
            return true;
        })));
    add_controller(shortcuts);

    // Must stay last, since it writes to the entry, the tile and the buttons made above.
    prepare();
}

// Loads the draft from the edited space, or sets up a new one with a free illustration, an empty
// name and no tint, then brings the widgets in line with it.
void SpaceEditor::prepare()
{
    if (m_editing) {
        m_name = m_editing->name.get();
        // Older icon values are turned into illustration names so that update() can find their
        // cell. Text with no mapping starts the draft at "ill-travail", and saving writes the
        // draft's icon, not the original text.
        m_emoji = normalizedSpaceIcon(m_editing->icon.get()).value_or("ill-travail");
        m_tint = m_editing->tint.get();
    } else {
        m_emoji = firstUnusedIllustration(m_store.workspaces.get());
        m_name.clear();
        m_tint.reset();
    }
    // set_text fires the changed signal; the flag keeps its handler from assigning to m_name while
    // m_name is the text being set.
    m_updating = true;
    m_entry->set_text(m_name);
    m_updating = false;
    update();
    // The field takes the keyboard once the sheet is on screen.
    Glib::signal_idle().connect(sigc::mem_fun(*this, &SpaceEditor::focusName));
}

// Runs once from the idle loop: returning false removes the source. The connection made with
// sigc::mem_fun ends with the widget, so a sheet closed before then is not called.
bool SpaceEditor::focusName()
{
    m_entry->grab_focus();
    return false;
}

void SpaceEditor::setName(const std::string& name)
{
    m_entry->set_text(name);
    // Set directly as well, so the draft is right even if the entry reports no change.
    m_name = name;
}

void SpaceEditor::setEmoji(const std::string& emoji)
{
    m_emoji = emoji;
    update();
}

void SpaceEditor::setTint(std::optional<std::string> tint)
{
    m_tint = std::move(tint);
    update();
}

// Index 0 is the general tint and the presets follow; an index past the end answers false.
bool SpaceEditor::tintMarked(size_t index) const
{
    return index < m_tintSwatches.size() && m_tintSwatches[index]->selected();
}

// Writes the draft to the edited space or to a new one, asks for a session save and closes the
// sheet.
void SpaceEditor::save()
{
    if (m_finished)
        return;
    // Set before any work, so a second Return or click that arrives while the sheet is closing
    // cannot create a second space.
    m_finished = true;
    std::string name = trimmed(m_name);
    if (m_editing) {
        // A name of blanks only is empty after trimming: an edited space then keeps its name, and
        // a new one gets the default below.
        m_editing->name.set(name.empty() ? m_editing->name.get() : name);
        m_editing->icon.set(m_emoji);
        m_editing->tint.set(m_tint);
    } else {
        auto space = m_store.createWorkspace(name.empty() ? L("Nouvel espace") : name, m_emoji);
        // createWorkspace is given only name and icon, so the tint follows separately, before the
        // save is scheduled.
        space->tint.set(m_tint);
    }
    m_store.scheduleSessionSave();
    dismiss();
}

// Does nothing on a sheet that creates a space, as there is nothing to delete yet.
void SpaceEditor::deleteSpace()
{
    if (m_finished || !m_editing)
        return;
    m_finished = true;
    m_store.deleteWorkspace(m_editing);
    dismiss();
}

void SpaceEditor::cancel()
{
    if (m_finished)
        return;
    m_finished = true;
    dismiss();
}

// Lowers the store's flag and leaves removing the sheet to whoever observes it. The three callers
// do this last and touch no member afterwards, which should stay so in case an observer destroys
// the sheet at once.
void SpaceEditor::dismiss()
{
    m_store.showSpaceEditor.set(false);
}

// Brings the tile, the illustration cells and the swatches in line with the draft; it has to run
// after each change of icon or tint. The name is not shown here, as the entry holds it.
void SpaceEditor::update()
{
    m_tileIcon->setIcon(m_emoji);
    m_tile->queue_draw();
    const auto& table = illustrations();
    for (size_t index = 0; index < m_illustrationButtons.size(); ++index) {
        // At most one cell matches; the others lose the class, which clears the previous choice.
        if (table[index].imageName() == m_emoji)
            m_illustrationButtons[index]->add_css_class("selected");
        else
            m_illustrationButtons[index]->remove_css_class("selected");
    }
    const auto& presets = GlassPreset::all();
    // Swatch 3 stands for presets[2]. An empty tint equals no preset id, so only swatch 0 is
    // marked then; a tint that matches no preset marks none.
    for (size_t index = 0; index < m_tintSwatches.size(); ++index)
        m_tintSwatches[index]->setSelected(index == 0 ? !m_tint : m_tint == presets[index - 1].id);
}

}
