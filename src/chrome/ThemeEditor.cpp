/*
 * Builds the colour workshop as a column of controls over the shared settings and the current
 * space's tint. Data runs in a loop: a control's handler writes a setting or the tint, the change
 * signal calls update(), and update() brings the controls back in line with what is stored. A flag
 * held during update() keeps that refresh from being taken for user input. The scope switch is the
 * exception, as it is state of the editor alone and decides whether a preset press goes to the
 * space or to the settings. The preview is painted from the stored values at draw time.
 */
#include "chrome/ThemeEditor.h"

#include "browser/BrowserStore.h"
#include "chrome/GlassSwatch.h"
#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/GlassColors.h"
#include "design/GlassPreset.h"
#include "design/NoiseOverlay.h"
#include "design/PressableStyle.h"
#include "design/Typography.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "storage/SettingsStore.h"

#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/colorbutton.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scale.h>
#include <gtkmm/switch.h>
#include <gtkmm/togglebutton.h>

#include <cmath>
#include <cstdio>

namespace vantrel {

namespace {

// The label is managed, so the container it is appended to owns it; callers must place it in one.
Gtk::Label* label(const std::string& text, FontWeight weight, double size)
{
    auto* made = Gtk::make_managed<Gtk::Label>(text);
    applyFont(*made, uiFontName(weight), size);
    made->set_xalign(0);
    return made;
}

// The name given here reaches assistive technology only; the visible text comes from switchRow().
Gtk::Switch* miniSwitch(const std::string& name)
{
    auto* made = Gtk::make_managed<Gtk::Switch>();
    made->add_css_class("vn-mini-switch");
    made->set_valign(Gtk::Align::CENTER);
    setAccessibleName(*made, name);
    return made;
}

// A switch with its text before it, as one row.
Gtk::Box* switchRow(Gtk::Switch& control, const std::string& text, double size)
{
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    row->append(*label(text, FontWeight::regular, size));
    row->append(control);
    return row;
}

// Alpha is fixed at 1, whatever the colour carries, since the colour wells that use this have
// alpha turned off.
Gdk::RGBA rgba(const Color& color)
{
    Gdk::RGBA made;
    made.set_rgba(color.r, color.g, color.b, 1);
    return made;
}

}

ThemeEditor::ThemeEditor(BrowserStore& store, SettingsStore& settings)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 14)
    , m_store(store)
    , m_settings(settings)
{
    add_css_class("vn-theme-editor");
    set_margin(18);
    // The 36 is the 18 pixel margin on both sides, so content and margins together come to the
    // full width. Changing the margin means changing this number too.
    set_size_request(width - 36, -1);
    set_hexpand(false);
    setAccessibleName(*this, L("Atelier de couleurs"));

    // 1. Header.
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* title = Gtk::make_managed<Gtk::Label>(L("Atelier de couleurs"));
    applyFont(*title, displayFontName(FontWeight::medium), 17);
    title->set_hexpand(true);
    title->set_xalign(0);
    header->append(*title);
    m_spaceSwitch = miniSwitch(L("Cet espace"));
    header->append(*switchRow(*m_spaceSwitch, L("Cet espace"), 11));
    // This handler has no m_updating check because it writes no setting; setForSpace() itself
    // ignores a value that is already in force.
    m_spaceSwitch->property_active().signal_changed().connect([this] { setForSpace(m_spaceSwitch->get_active()); });
    // The sheet's close button sits in the top trailing corner: the switch
    // stays clear of it.
    header->set_margin_end(24);
    append(*header);

    // 2. Preview.
    auto* preview = Gtk::make_managed<Gtk::Overlay>();
    preview->add_css_class("vn-theme-preview");
    preview->set_overflow(Gtk::Overflow::HIDDEN);
    m_preview = Gtk::make_managed<Gtk::DrawingArea>();
    m_preview->set_content_height(110);
    m_preview->set_draw_func(sigc::mem_fun(*this, &ThemeEditor::drawPreview));
    preview->set_child(*m_preview);
    // The preview shows three times the stored grain: the slider's top value of 0.15 gives an
    // opacity of 0.45. update() repeats this factor, so both places must change together.
    m_noise = Gtk::make_managed<NoiseOverlay>(m_settings.glassGrain.get() * 3);
    m_noise->set_can_target(false);
    preview->add_overlay(*m_noise);
    auto* card = Gtk::make_managed<Gtk::Box>();
    card->add_css_class("vn-theme-sample-card");
    card->set_size_request(150, 70);
    card->set_halign(Gtk::Align::CENTER);
    card->set_valign(Gtk::Align::CENTER);
    // Margins count in the centring, so the card moves by half of each: 30 pixels towards the end
    // and 8 down.
    card->set_margin_start(60);
    card->set_margin_top(16);
    card->set_can_target(false);
    preview->add_overlay(*card);
    append(*preview);

    // 3. Glass block.
    auto* glass = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    auto* transparencyRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    transparencyRow->append(*Gtk::make_managed<SymbolImage>("drop.halffull", 12, FontWeight::semibold));
    auto* transparencyLabel = label(L("Transparence"), FontWeight::semibold, 12);
    transparencyLabel->set_hexpand(true);
    transparencyRow->append(*transparencyLabel);
    m_percent = label("", FontWeight::regular, 11);
    m_percent->add_css_class("vn-secondary");
    m_percent->add_css_class("numeric");
    transparencyRow->append(*m_percent);
    glass->append(*transparencyRow);
    m_transparency = Gtk::make_managed<Gtk::Scale>(Gtk::Orientation::HORIZONTAL);
    m_transparency->set_range(0, 1);
    m_transparency->set_increments(0.01, 0.1);
    setAccessibleName(*m_transparency, L("Transparence"));
    // Dragging writes the setting at each step. The change then calls update(), which finds the
    // slider already at that value and leaves it alone.
    m_transparency->signal_value_changed().connect([this] {
        if (!m_updating)
            m_settings.transparency.set(m_transparency->get_value());
    });
    glass->append(*m_transparency);
    m_blur = miniSwitch(L("Flou du verre"));
    m_blur->property_active().signal_changed().connect([this] {
        if (!m_updating)
            m_settings.glassBlur.set(m_blur->get_active());
    });
    glass->append(*switchRow(*m_blur, L("Flou du verre"), 11.5));
    append(*glass);

    // 4. Presets: nine in one row.
    auto* presets = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    presets->set_homogeneous(true);
    for (const auto& preset : GlassPreset::all()) {
        auto* swatch = Gtk::make_managed<GlassSwatch>(std::make_pair(Color::fromHex(preset.start), Color::fromHex(preset.end)), 24,
            GlassSwatch::Ring::inner);
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->add_css_class("vn-plain-button");
        button->set_child(*swatch);
        setTooltip(*button, preset.name);
        setAccessibleName(*button, preset.name);
        PressableStyle::apply(*button);
        // The id is copied into the handler, which outlives this pass of the loop. m_forSpace, by
        // contrast, is read at the moment of the click, so the same button follows the scope
        // switch.
        std::string id = preset.id;
        button->signal_clicked().connect([this, id] { pressPreset(m_store, m_settings, id, m_forSpace); });
        presets->append(*button);
        // Buttons and swatches are stored in the order of GlassPreset::all(); update() relies on
        // equal indexes to mark the right one.
        m_presetButtons.push_back(button);
        m_presetSwatches.push_back(swatch);
    }
    append(*presets);

    // 5. Colours.
    auto* colors = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    // The button parameter refers to the member pointer, so the call fills m_startWell or
    // m_endWell. The handler below captures the pointer's value, which is why the button must be
    // created before connecting.
    auto well = [this, colors](Gtk::ColorButton*& button, const std::string& text, Well which) {
        button = Gtk::make_managed<Gtk::ColorButton>();
        button->set_use_alpha(false);
        button->set_title(text);
        setTooltip(*button, text);
        setAccessibleName(*button, text);
        // GTK emits this signal only when the user picks a colour, not on set_rgba(), so the
        // refresh in update() cannot switch the mode to custom and no guard is needed.
        button->signal_color_set().connect([this, button, which] {
            auto chosen = button->get_rgba();
            pickColor(m_settings, which, Color { chosen.get_red(), chosen.get_green(), chosen.get_blue(), 1 });
        });
        auto* pair = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
        pair->append(*button);
        pair->append(*label(text, FontWeight::regular, 12));
        colors->append(*pair);
    };
    well(m_startWell, L("Début"), Well::start);
    well(m_endWell, L("Fin"), Well::end);
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    colors->append(*spacer);
    m_dayCycle = miniSwitch(L("Suit le jour"));
    m_dayCycle->property_active().signal_changed().connect([this] {
        if (!m_updating)
            setFollowsDay(m_settings, m_dayCycle->get_active());
    });
    colors->append(*switchRow(*m_dayCycle, L("Suit le jour"), 12));
    append(*colors);

    // 6. Glass style.
    auto* styles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    styles->add_css_class("linked");
    styles->add_css_class("vn-theme-styles");
    styles->set_homogeneous(true);
    // The order here must follow the numeric values of GlassStyle, because update() uses the
    // stored style as an index into m_styleButtons.
    const std::pair<GlassStyle, const char*> styleChoices[] = {
        { GlassStyle::clear, "Verre clair" }, { GlassStyle::standard, "Verre" }, { GlassStyle::frosted, "Verre dépoli" }
    };
    for (const auto& [style, text] : styleChoices) {
        auto* button = Gtk::make_managed<Gtk::ToggleButton>(L(text));
        // Joining the first button's group makes the choice exclusive: turning one on turns the
        // others off.
        if (!m_styleButtons.empty())
            button->set_group(*m_styleButtons.front());
        GlassStyle chosen = style;
        // A change of style toggles two buttons, the one going off and the one coming on; only the
        // latter may write.
        button->signal_toggled().connect([this, button, chosen] {
            if (!m_updating && button->get_active())
                m_settings.glassStyle.set(chosen);
        });
        styles->append(*button);
        m_styleButtons.push_back(button);
    }
    append(*styles);

    // 7 and 8. Tint and grain.
    auto sliderRow = [this](Gtk::Scale*& scale, const std::string& text, double maximum, Preference<double>& setting) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        auto* name = label(text, FontWeight::regular, 12);
        name->set_size_request(52, -1);
        row->append(*name);
        scale = Gtk::make_managed<Gtk::Scale>(Gtk::Orientation::HORIZONTAL);
        scale->set_range(0, maximum);
        // Steps scale with the range: tint, up to 0.6, moves by 0.006 or 0.06, and grain, up to
        // 0.15, by 0.0015 or 0.015.
        scale->set_increments(maximum / 100, maximum / 10);
        scale->set_hexpand(true);
        setAccessibleName(*scale, text);
        Gtk::Scale* held = scale;
        // The handler keeps a reference to the setting itself, which belongs to m_settings, so the
        // settings must outlive this widget.
        scale->signal_value_changed().connect([this, held, &setting] {
            if (!m_updating)
                setting.set(held->get_value());
        });
        row->append(*scale);
        append(*row);
    };
    sliderRow(m_tint, L("Teinte"), 0.6, m_settings.glassTint);
    sliderRow(m_grain, L("Grain"), 0.15, m_settings.glassGrain);

    // 9. Compact mode.
    m_compact = Gtk::make_managed<Gtk::CheckButton>(L("Mode compact (la barre apparaît au survol)"));
    if (auto* text = dynamic_cast<Gtk::Label*>(m_compact->get_child()))
        applyFont(*text, uiFontName(FontWeight::regular), 12);
    m_compact->signal_toggled().connect([this] {
        if (!m_updating)
            m_settings.compactMode.set(m_compact->get_active());
    });
    append(*m_compact);

    // Listening to the settings rather than to the controls also catches changes made elsewhere
    // while the workshop is shown.
    for (auto* signal : { &m_settings.transparency.changed(), &m_settings.glassBlur.changed(), &m_settings.glassMode.changed(),
             &m_settings.glassPreset.changed(), &m_settings.customStart.changed(), &m_settings.customEnd.changed(),
             &m_settings.glassStyle.changed(), &m_settings.glassTint.changed(), &m_settings.glassGrain.changed(),
             &m_settings.compactMode.changed() })
        m_connections += signal->connect([this] { update(); });
    // The tint belongs to a space, so its connection has to move whenever the current space or the
    // list of spaces changes. The old one is dropped first, or connections would pile up. With no
    // current space, only the refresh runs.
    auto rebindSpace = [this] {
        m_spaceConnections.clear();
        if (auto space = m_store.currentWorkspace())
            m_spaceConnections += space->tint.changed().connect([this] { update(); });
        update();
    };
    m_connections += m_store.currentWorkspaceID.changed().connect(rebindSpace);
    m_connections += m_store.workspaces.changed().connect(rebindSpace);
    // This first call also fills the controls with the stored values. It must stay last, since
    // update() dereferences widgets created throughout the constructor.
    rebindSpace();
}

// The connected handlers capture this, while the store and settings are only referenced here and
// can live on, so the connections are dropped before anything else goes.
ThemeEditor::~ThemeEditor()
{
    m_connections.clear();
    m_spaceConnections.clear();
}

// Cuts off the fraction instead of rounding: 0.567 gives "56 %", and 0.999 still gives "99 %".
std::string ThemeEditor::percentText(double transparency)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lld %%", static_cast<long long>(std::trunc(transparency * 100)));
    return text;
}

// For a space, an absent tint equals no id, so nothing is marked. Globally, three things must
// hold: preset mode, the same id, and no tint on the current space. A space with its own tint
// therefore leaves all global marks off, even though the stored preset is unchanged.
bool ThemeEditor::presetSelected(const BrowserStore& store, const SettingsStore& settings, const std::string& presetID, bool forSpace)
{
    auto space = store.currentWorkspace();
    auto tint = space ? space->tint.get() : std::nullopt;
    if (forSpace)
        return tint == presetID;
    return settings.glassMode.get() == GlassMode::preset && settings.glassPreset.get() == presetID && !tint;
}

// The space branch sets the tint and schedules a session save, leaving the settings untouched;
// without a current space it does nothing. The global branch also moves the mode to preset, so a
// press ends custom colours or the day cycle, but it does not clear a space's tint.
void ThemeEditor::pressPreset(BrowserStore& store, SettingsStore& settings, const std::string& presetID, bool forSpace)
{
    if (forSpace) {
        if (auto space = store.currentWorkspace()) {
            space->tint.set(presetID);
            store.scheduleSessionSave();
        }
        return;
    }
    settings.glassMode.set(GlassMode::preset);
    settings.glassPreset.set(presetID);
}

// The picked colour goes to the global settings whatever the scope switch says. It is stored
// before the mode changes, so listeners told of custom mode already find the new colour.
void ThemeEditor::pickColor(SettingsStore& settings, Well well, const Color& color)
{
    (well == Well::start ? settings.customStart : settings.customEnd).set(color.hexString());
    settings.glassMode.set(GlassMode::custom);
}

// Switching off goes to preset mode even if custom colours were in use before the day cycle; those
// colours stay stored.
void ThemeEditor::setFollowsDay(SettingsStore& settings, bool on)
{
    settings.glassMode.set(on ? GlassMode::dayCycle : GlassMode::preset);
}

void ThemeEditor::setForSpace(bool forSpace)
{
    if (forSpace == m_forSpace)
        return;
    // The field is set before the switch is touched: set_active() fires the switch's handler,
    // which calls back in here and must stop at the equality test above.
    m_forSpace = forSpace;
    if (m_spaceSwitch->get_active() != forSpace)
        m_spaceSwitch->set_active(forSpace);
    update();
}

// An index past the last swatch counts as not marked.
bool ThemeEditor::presetMarked(size_t index) const
{
    return index < m_presetSwatches.size() && m_presetSwatches[index]->selected();
}

void ThemeEditor::update()
{
    // While this is set, the handlers ignore the changes made below. Without it, picking a custom
    // colour during the day cycle would turn m_dayCycle off here, and its handler would put the
    // mode back to preset.
    m_updating = true;
    m_percent->set_text(percentText(m_settings.transparency.get()));
    if (m_transparency->get_value() != m_settings.transparency.get())
        m_transparency->set_value(m_settings.transparency.get());
    m_blur->set_active(m_settings.glassBlur.get());
    const auto& presets = GlassPreset::all();
    for (size_t index = 0; index < presets.size() && index < m_presetSwatches.size(); ++index)
        m_presetSwatches[index]->setSelected(presetSelected(m_store, m_settings, presets[index].id, m_forSpace));
    m_startWell->set_rgba(rgba(Color::fromHex(m_settings.customStart.get())));
    m_endWell->set_rgba(rgba(Color::fromHex(m_settings.customEnd.get())));
    m_dayCycle->set_active(m_settings.glassMode.get() == GlassMode::dayCycle);
    auto style = static_cast<size_t>(m_settings.glassStyle.get());
    // Turning one button on is enough, as the group releases the other. A value beyond the buttons
    // leaves the current choice standing.
    if (style < m_styleButtons.size())
        m_styleButtons[style]->set_active(true);
    // A stored value above the slider's range, say 0.8 against 0.6, is shown at 0.6; thanks to the
    // flag, the clamped value is not written back.
    if (m_tint->get_value() != m_settings.glassTint.get())
        m_tint->set_value(m_settings.glassTint.get());
    if (m_grain->get_value() != m_settings.glassGrain.get())
        m_grain->set_value(m_settings.glassGrain.get());
    m_compact->set_active(m_settings.compactMode.get());
    m_noise->setOpacity(m_settings.glassGrain.get() * 3);
    m_preview->queue_draw();
    m_updating = false;
}

// Paints a diagonal gradient from the top left to the bottom right corner. The current space's
// tint is passed in whichever scope is chosen, so the preview reflects the space being shown, not
// the switch.
void ThemeEditor::drawPreview(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height)
{
    auto space = m_store.currentWorkspace();
    auto colors = glassColors(m_settings, space ? space->tint.get() : std::nullopt, m_store.currentTime());
    auto gradient = Cairo::LinearGradient::create(0, 0, width, height);
    gradient->add_color_stop_rgb(0, colors.start.r, colors.start.g, colors.start.b);
    gradient->add_color_stop_rgb(1, colors.end.r, colors.end.g, colors.end.b);
    cr->set_source(gradient);
    cr->paint();
}

}
