/*
 * Builds a form whose choices live in m_color and m_symbol, while the name stays in the entry
 * until a button reads it. A click on a swatch or cell updates the choice, then refreshSelection()
 * marks the chosen button and updatePreview() redraws the avatar. The colour shown is separate
 * from the colour chosen: it is a blend of m_fromColor and m_toColor driven by m_colorProgress,
 * and the blend is never stored. The presence of m_editing decides both the starting values and
 * which buttons exist, and the directory changes only in create() and save().
 */
#include "profiles/NewProfileSheet.h"

#include "design/Accessibility.h"
#include "design/DecoratedBin.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "design/VnPalette.h"
#include "platform/Localize.h"
#include "profiles/ProfileAvatar.h"
#include "profiles/ProfileDirectory.h"
#include "profiles/ProfileRules.h"

#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <map>

namespace vantrel {

namespace {

// Names people hear for the palette's colours and the symbols.
std::string colorName(const std::string& color)
{
    // The keys must match the palette's text exactly, capitals included: "#7EA8FF" is found,
    // "#7ea8ff" is not. A colour without an entry is announced by its hex text.
    static const std::map<std::string, const char*> names {
        { "#7EA8FF", "Bleu" },
        { "#FF8A80", "Corail" },
        { "#7BD88F", "Vert" },
        { "#FFC15E", "Ambre" },
        { "#C79BFF", "Violet" },
        { "#5AD1E8", "Turquoise" },
        { "#FF9ECF", "Rose" },
        { "#A3A7B3", "Gris" },
    };
    auto found = names.find(color);
    return found != names.end() ? L(found->second) : color;
}

std::string symbolName(const std::string& symbol)
{
    static const std::map<std::string, const char*> names {
        { ProfileRules::letterChoice, "Initiale" },
        { "person.fill", "Personne" },
        { "briefcase.fill", "Travail" },
        { "graduationcap.fill", "École" },
        { "house.fill", "Maison" },
        { "gamecontroller.fill", "Jeux" },
        { "heart.fill", "Cœur" },
        { "star.fill", "Étoile" },
        { "leaf.fill", "Nature" },
        { "paintbrush.fill", "Dessin" },
        { "music.note", "Musique" },
    };
    // A symbol without an entry is announced by its raw name, so a new symbol needs a line in the
    // table to be heard properly.
    auto found = names.find(symbol);
    return found != names.end() ? L(found->second) : symbol;
}

// The preview avatar with a soft shadow of its own colour under it.
class PreviewHalo : public DecoratedBin {
public:
    PreviewHalo(ProfileAvatar& avatar, double size)
        : m_size(size)
    {
        add_css_class("vn-profile-preview");
        setChild(&avatar);
    }

    void setColor(const Color& color)
    {
        m_color = color;
        queue_draw();
    }

protected:
    void drawBehind(GtkSnapshot* snapshot, double width, double height) override
    {
        // The shadow's square is centred like the avatar and has its size, whatever room the bin
        // gets: in a bin 100 wide, a size of 74 starts at 13. Half the size as corner radius makes
        // it a circle.
        auto bounds = drawing::rect((width - m_size) / 2, (height - m_size) / 2, m_size, m_size);
        drawing::shadow(snapshot, bounds, m_size / 2, m_color.withOpacity(0.5), 14, 0, 6);
    }

private:
    double m_size;
    Color m_color;
};

// A colour of the palette: a 24-point disc, ringed 3 points outside its
// edge while chosen.
class ColorSwatch : public Gtk::Widget {
public:
    explicit ColorSwatch(std::string color)
        : m_color(std::move(color))
    {
        set_size_request(static_cast<int>(diameter), static_cast<int>(diameter));
        set_halign(Gtk::Align::CENTER);
        set_valign(Gtk::Align::CENTER);
    }

    void setSelected(bool selected)
    {
        if (selected == m_selected)
            return;
        m_selected = selected;
        queue_draw();
    }

    static constexpr double diameter = 24;

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef) override
    {
        GtkSnapshot* snapshot = snapshotRef->gobj();
        double cx = get_width() / 2.0;
        double cy = get_height() / 2.0;
        drawing::fillRounded(snapshot, drawing::rect(cx - diameter / 2, cy - diameter / 2, diameter, diameter), diameter / 2,
            Color::fromHex(m_color));
        if (!m_selected)
            return;
        // The ring: 2.5 points wide, 3 points out from the disc.
        double width = 2.5;
        // The outer radius is 12 + 3 + 2.5 = 17.5, and the stroke lies inside it, from 15 to 17.5.
        // The ring therefore reaches 5.5 points past the 24-point disc on each side. The size
        // request leaves it out, so selecting a swatch moves nothing in the row.
        double outer = diameter / 2 + 3 + width;
        drawing::strokeInside(snapshot, drawing::rect(cx - outer, cy - outer, 2 * outer, 2 * outer), outer, width,
            drawing::foreground(GTK_WIDGET(gobj())));
    }

private:
    std::string m_color;
    bool m_selected { false };
};

// A symbol choice: its icon on a faint disc, tinted with the accent while
// chosen.
class SymbolCell : public DecoratedBin {
public:
    explicit SymbolCell(const std::string& symbol)
    {
        set_size_request(26, 26);
        auto* icon = Gtk::make_managed<SymbolImage>(ProfileRules::symbolCellIcon(symbol), 12, FontWeight::semibold);
        icon->set_halign(Gtk::Align::CENTER);
        icon->set_valign(Gtk::Align::CENTER);
        setChild(icon);
    }

    void setSelected(bool selected)
    {
        // refreshSelection() calls this on every cell, so the early return limits redrawing to the
        // cells whose state changed.
        if (selected == m_selected)
            return;
        m_selected = selected;
        queue_draw();
    }

protected:
    void drawBehind(GtkSnapshot* snapshot, double width, double height) override
    {
        // The shorter side keeps the disc round when the cell is given more room one way than the
        // other.
        double side = std::min(width, height);
        auto bounds = drawing::rect((width - side) / 2, (height - side) / 2, side, side);
        Color fill = m_selected ? accentGradient().colorAt(0.5).withOpacity(0.25) : drawing::foreground(GTK_WIDGET(gobj())).withOpacity(0.06);
        drawing::fillRounded(snapshot, bounds, side / 2, fill);
    }

private:
    bool m_selected { false };
};

// The face becomes the button's direct child, which is where refreshSelection() looks for it. A
// face carries no text, so the name goes to both the tooltip and the accessibility label.
Gtk::Button* plainButton(Gtk::Widget& face, const std::string& name)
{
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->add_css_class("vn-button");
    button->set_child(face);
    setTooltip(*button, name);
    setAccessibleName(*button, name);
    return button;
}

}

// Members are initialised in the order the class declares them, and several depend on earlier
// ones: m_color reads m_editing, since `editing` has been moved from, and m_fromColor reads
// m_color. The progress starts at 1 with both ends of the blend equal, so the sheet opens on the
// chosen colour with no animation.
NewProfileSheet::NewProfileSheet(ProfileDirectory& directory, std::optional<ZelthProfile> editing, std::function<void()> dismiss)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 18)
    , m_directory(directory)
    , m_editing(std::move(editing))
    , m_dismiss(std::move(dismiss))
    , m_color(m_editing ? m_editing->color : ProfileRules::newProfileColor)
    , m_symbol(m_editing ? m_editing->symbol : ProfileRules::letterChoice)
    , m_fromColor(Color::fromHex(m_color))
    , m_toColor(m_fromColor)
    , m_colorProgress(*this, 1)
    , m_previewID(Uuid::random())
{
    add_css_class("vn-new-profile-sheet");
    set_margin(28);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);

    // The "?" only fills the profile until updatePreview() runs at the end of the constructor. The
    // same m_previewID goes into each later preview value, so those differ only in name, colour or
    // symbol.
    m_preview = Gtk::make_managed<ProfileAvatar>(ZelthProfile { m_previewID, "?", m_color, m_symbol }, 74);
    auto* halo = Gtk::make_managed<PreviewHalo>(*m_preview, 74);
    halo->set_halign(Gtk::Align::CENTER);
    append(*halo);
    // Each step of the spring recolours the shadow and the avatar together. This is connected
    // before the name field exists, which is why updatePreview() checks m_name.
    m_colorProgress.changed().connect([this, halo] {
        halo->setColor(m_fromColor.blended(m_toColor, m_colorProgress.value()));
        updatePreview();
    });
    halo->setColor(m_toColor);

    m_title = Gtk::make_managed<Gtk::Label>(L(m_editing ? "Modifier le profil" : "Nouveau profil"));
    m_title->add_css_class("vn-new-profile-title");
    applyFont(*m_title, displayFontName(FontWeight::semibold), 20);
    append(*m_title);

    auto* explanation = Gtk::make_managed<Gtk::Label>(L("Un profil a ses propres onglets, historique, favoris, cookies et mots de passe. Idéal pour "
                                                        "séparer le travail, l'école et la maison, ou partager l'ordinateur en famille."));
    explanation->add_css_class("vn-secondary");
    explanation->set_wrap(true);
    explanation->set_justify(Gtk::Justification::CENTER);
    // A tiny natural width in characters stops the label from asking for its whole text on one
    // line. The 340-point request below then sets the width at which it wraps.
    explanation->set_max_width_chars(1);
    explanation->set_size_request(340, -1);
    explanation->set_halign(Gtk::Align::CENTER);
    applyFont(*explanation, uiFontName(FontWeight::regular), 12);
    append(*explanation);

    m_name = Gtk::make_managed<Gtk::Entry>();
    m_name->add_css_class("vn-profile-name");
    m_name->set_placeholder_text(L("Prénom ou nom du profil"));
    setAccessibleName(*m_name, L("Prénom ou nom du profil"));
    m_name->set_size_request(280, -1);
    m_name->set_halign(Gtk::Align::CENTER);
    // Return in the field does nothing: only the buttons act.
    m_name->set_activates_default(false);
    // The text is set before the changed signal is connected, so filling the field does not
    // trigger a preview update. The call at the end of the constructor picks the name up.
    if (m_editing)
        m_name->set_text(m_editing->name);
    m_name->signal_changed().connect(sigc::mem_fun(*this, &NewProfileSheet::updatePreview));
    append(*m_name);

    auto* colors = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    colors->set_halign(Gtk::Align::CENTER);
    colors->add_css_class("vn-profile-colors");
    buildColorRow(*colors);
    append(*colors);

    auto* symbols = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    symbols->set_halign(Gtk::Align::CENTER);
    symbols->add_css_class("vn-profile-symbols");
    buildSymbolRow(*symbols);
    append(*symbols);

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    buttons->set_size_request(340, -1);
    buttons->set_halign(Gtk::Align::CENTER);
    m_cancel = Gtk::make_managed<Gtk::Button>(L("Annuler"));
    m_cancel->signal_clicked().connect([this] {
        if (m_dismiss)
            m_dismiss();
    });
    buttons->append(*m_cancel);
    // The expanding empty box takes the free width of the 340-point row, which pushes Cancel to
    // one end and the storing buttons to the other.
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    buttons->append(*spacer);
    if (m_editing) {
        m_save = Gtk::make_managed<Gtk::Button>(L("Enregistrer"));
        m_save->add_css_class("suggested-action");
        m_save->signal_clicked().connect(sigc::mem_fun(*this, &NewProfileSheet::save));
        buttons->append(*m_save);
    } else {
        m_create = Gtk::make_managed<Gtk::Button>(L("Créer"));
        m_create->signal_clicked().connect([this] { create(false); });
        buttons->append(*m_create);
        m_createAndOpen = Gtk::make_managed<Gtk::Button>(L("Créer et ouvrir"));
        m_createAndOpen->add_css_class("suggested-action");
        m_createAndOpen->signal_clicked().connect([this] { create(true); });
        buttons->append(*m_createAndOpen);
    }
    append(*buttons);

    // Both calls need the buttons and the entry to exist, so they come last. The starting choice
    // has to be marked here because chooseColor() and chooseSymbol() return early for the value
    // already held.
    refreshSelection();
    updatePreview();
}

NewProfileSheet::~NewProfileSheet() = default;

void NewProfileSheet::buildColorRow(Gtk::Box& row)
{
    for (const auto& color : ProfileRules::palette()) {
        auto* swatch = Gtk::make_managed<ColorSwatch>(color);
        auto* button = plainButton(*swatch, colorName(color));
        button->set_size_request(24, 24);
        // The colour is captured by value because the handler runs long after the loop. Buttons
        // are stored in palette order, and refreshSelection() relies on that order to pair them
        // with colours.
        button->signal_clicked().connect([this, color] { chooseColor(color); });
        row.append(*button);
        m_colorButtons.push_back(button);
    }
}

void NewProfileSheet::buildSymbolRow(Gtk::Box& row)
{
    for (const auto& symbol : ProfileRules::symbols()) {
        auto* cell = Gtk::make_managed<SymbolCell>(symbol);
        auto* button = plainButton(*cell, symbolName(symbol));
        button->signal_clicked().connect([this, symbol] { chooseSymbol(symbol); });
        row.append(*button);
        m_symbolButtons.push_back(button);
    }
}

void NewProfileSheet::chooseColor(const std::string& color)
{
    if (color == m_color)
        return;
    m_color = color;
    // A new choice starts from the colour on screen. If green is picked halfway from blue to
    // coral, the blend at 0.5 becomes the new start, so nothing jumps. This must come before
    // m_toColor and the progress are overwritten, as it reads both.
    m_fromColor = m_fromColor.blended(m_toColor, std::clamp(m_colorProgress.value(), 0.0, 1.0));
    m_toColor = Color::fromHex(color);
    // Both ends are already in place here, so a progress of 0 shows the same colour as before the
    // click.
    m_colorProgress.setValue(0);
    m_colorProgress.animateTo(1, Spring { colorResponse, colorDamping });
    refreshSelection();
    updatePreview();
}

void NewProfileSheet::chooseSymbol(const std::string& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    refreshSelection();
    updatePreview();
}

// The button at each index stands for the palette or symbol entry at that index, so both lists
// must keep the order they had when the rows were built. An edited profile whose colour is not in
// the palette leaves every swatch unmarked.
void NewProfileSheet::refreshSelection()
{
    const auto& colors = ProfileRules::palette();
    for (size_t index = 0; index < m_colorButtons.size(); ++index) {
        if (auto* swatch = dynamic_cast<ColorSwatch*>(m_colorButtons[index]->get_child()))
            swatch->setSelected(colors[index] == m_color);
    }
    const auto& symbols = ProfileRules::symbols();
    for (size_t index = 0; index < m_symbolButtons.size(); ++index) {
        if (auto* cell = dynamic_cast<SymbolCell*>(m_symbolButtons[index]->get_child()))
            cell->setSelected(symbols[index] == m_symbol);
    }
}

void NewProfileSheet::updatePreview()
{
    // The colour shown follows the spring; the stored choice is m_color.
    Color shown = m_fromColor.blended(m_toColor, std::clamp(m_colorProgress.value(), 0.0, 1.0));
    std::string name = ProfileRules::previewName(m_name ? std::string(m_name->get_text()) : std::string());
    m_preview->setProfile(ZelthProfile { m_previewID, name, shown.hexString(), m_symbol });
}

void NewProfileSheet::create(bool open)
{
    // The chosen m_color is stored, not the blend on screen, so a click during the animation still
    // saves the exact palette colour.
    auto profile = m_directory.create(m_name->get_text(), m_color, m_symbol);
    if (open) {
        // The relaunch ends this process; the sheet stays until then.
        m_directory.switchTo(profile.id);
        return;
    }
    // Dismissing comes last, and nothing touches the sheet after it.
    if (m_dismiss)
        m_dismiss();
}

void NewProfileSheet::save()
{
    if (!m_editing)
        return;
    // The edit is applied to the copy of the profile taken when the sheet opened, with the name,
    // colour and symbol as they stand now.
    m_directory.update(ProfileRules::edited(*m_editing, m_name->get_text(), m_color, m_symbol));
    if (m_dismiss)
        m_dismiss();
}

}
