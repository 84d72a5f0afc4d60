/*
 * Builds the glass step and keeps it in line with the stored glass settings. A click only writes
 * to the SettingsStore; the change signals then run the update of each swatch and of the step
 * itself, which work out afresh what is chosen and which colours to show. A change made elsewhere
 * takes the same path, so nothing here has to be told apart by its origin. The static functions of
 * GlassStep hold the selection and colour rules, shared by the swatches and the preview.
 * First-time updates jump to the stored state, later ones animate when the widget is mapped.
 */
#include "onboarding/GlassStep.h"

#include "design/Accessibility.h"
#include "design/ChoiceGroup.h"
#include "design/Drawing.h"
#include "design/Fonts.h"
#include "design/PressableStyle.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "onboarding/LayoutPreview.h"
#include "platform/Localize.h"
#include "storage/SettingsStore.h"

#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>

namespace vantrel {

namespace {

constexpr TimedCurve previewFade { 0.45, CubicBezier::easeInOut() };
constexpr TimedCurve choiceCurve { 0.4, CubicBezier::easeInOut() };
constexpr double swatchSelectedScale = 1.1;
constexpr double swatchRingWidth = 2;

// Shared by the swatches and the preview, so a preset's colours run the same way, top leading to
// bottom trailing, in both.
LinearGradient diagonal(const Color& start, const Color& end)
{
    return LinearGradient::evenlySpaced({ start, end }, UnitPoint::topLeading(), UnitPoint::bottomTrailing());
}

void setChecked(Gtk::Widget& widget, bool checked)
{
    // The -1 ends the variadic list of state and value pairs; without it GTK would read on past
    // the arguments.
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_STATE_CHECKED,
        checked ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
}

}

// The swatch's disc, its ring and its growth, drawn about its centre.
class GlassPresetSwatch::Face : public Gtk::Widget {
public:
    Face(const GlassPreset& preset)
        : m_gradient(diagonal(Color::fromHex(preset.start), Color::fromHex(preset.end)))
    {
        // 26 plus 3 on either side gives 32. The disc grown to 1.1 is 28.6 across, so it stays
        // inside the widget with 1.7 to spare all round.
        int side = diameter + 2 * padding;
        set_size_request(side, side);
        set_can_target(false);
        m_amount.changed().connect([this] { queue_draw(); });
    }

    AnimatedValue& amount() { return m_amount; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        auto* s = snapshot->gobj();
        double amount = m_amount.value();
        double centreX = get_width() / 2.0;
        double centreY = get_height() / 2.0;
        // The amount runs from 0 (not chosen) to 1 (chosen) and drives both growth and ring: at
        // 0.5 the scale is 1.05 and the ring is 1 wide.
        double scale = 1 + (swatchSelectedScale - 1) * amount;
        gtk_snapshot_save(s);
        graphene_point_t centre = GRAPHENE_POINT_INIT(static_cast<float>(centreX), static_cast<float>(centreY));
        gtk_snapshot_translate(s, &centre);
        gtk_snapshot_scale(s, static_cast<float>(scale), static_cast<float>(scale));
        // Undoes the first move so the disc can be placed in ordinary widget coordinates, while
        // the scaling still happens about the centre.
        graphene_point_t back = GRAPHENE_POINT_INIT(static_cast<float>(-centreX), static_cast<float>(-centreY));
        gtk_snapshot_translate(s, &back);
        auto disc = drawing::rect(centreX - diameter / 2.0, centreY - diameter / 2.0, diameter, diameter);
        drawing::fillRoundedGradient(s, disc, diameter / 2.0, m_gradient);
        double ring = swatchRingWidth * amount;
        // Skips the stroke while the ring is practically of no width, as it is on a swatch that is
        // not chosen.
        if (ring > 0.01)
            drawing::strokeInside(s, disc, diameter / 2.0, ring, Color { 1, 1, 1, 1 });
        gtk_snapshot_restore(s);
    }

private:
    LinearGradient m_gradient;
    AnimatedValue m_amount { *this, 0 };
};

GlassPreview::GlassPreview(LayoutMode mode, bool right, GlassColorPair colors)
    : m_from(colors)
    , m_to(colors)
{
    add_css_class("vn-glass-preview");
    set_size_request(width, height);
    set_halign(Gtk::Align::CENTER);
    set_can_target(false);
    m_layout = Gtk::make_managed<LayoutPreview>(mode, right, true);
    m_layout->set_hexpand(true);
    m_layout->set_vexpand(true);
    setChild(m_layout);
    m_progress.changed().connect([this] { queue_draw(); });
}

GlassColorPair GlassPreview::shownColors() const
{
    double progress = m_progress.value();
    return { m_from.start.blended(m_to.start, progress), m_from.end.blended(m_to.end, progress) };
}

void GlassPreview::setColors(const GlassColorPair& colors, bool animated)
{
    // Compares with the target, not with what is drawn: asking again for the same colours during a
    // fade lets it run on. This matters because one click can write two settings and so bring
    // several updates.
    if (colors == m_to)
        return;
    // A fade that is under way starts again from what is drawn now.
    m_from = shownColors();
    // Must come after shownColors(), which blends towards m_to at the current progress. Replacing
    // the target or resetting the progress first would make the new fade start from the wrong
    // colours.
    m_to = colors;
    if (animated && get_mapped()) {
        m_progress.setValue(0);
        m_progress.animateTo(1, previewFade);
    } else {
        // Without a fade both ends get the same colours, so no trace of the old gradient is left
        // to blend in.
        m_from = colors;
        m_progress.setValue(1);
    }
    // Asks for the redraw directly, since the progress may already have been 1 and then has no
    // change to report, though the colours are new.
    queue_draw();
}

void GlassPreview::drawBehind(GtkSnapshot* snapshot, double previewWidth, double previewHeight)
{
    GlassColorPair shown = shownColors();
    drawing::fillRoundedGradient(snapshot, drawing::rect(0, 0, previewWidth, previewHeight), cornerRadius, diagonal(shown.start, shown.end));
}

void GlassPreview::drawInFront(GtkSnapshot* snapshot, double previewWidth, double previewHeight)
{
    // Drawn in front so that the miniature window, which fills the preview, cannot cover the faint
    // edge line.
    drawing::strokeInside(snapshot, drawing::rect(0, 0, previewWidth, previewHeight), cornerRadius, 1, Color { 1, 1, 1, 0.12 });
}

GlassPresetSwatch::GlassPresetSwatch(SettingsStore& settings, GlassPreset preset)
    : m_settings(settings)
    , m_preset(std::move(preset))
{
    // One of a group of options: heard as a radio button, checked or not.
    property_accessible_role() = Gtk::Accessible::Role::RADIO;
    add_css_class("vn-welcome-swatch");
    set_has_frame(false);
    m_face = Gtk::make_managed<Face>(m_preset);
    set_child(*m_face);
    PressableStyle::apply(*this);
    const std::string name = L(m_preset.name);
    setTooltip(*this, name);
    setAccessibleName(*this, name);
    signal_clicked().connect([this] {
        // Both writes are needed: with the daylight on, storing a preset alone would leave the
        // mode as it was and no swatch chosen. The swatch does not touch its own look here; update
        // does that when the settings report the change.
        m_settings.glassMode.set(GlassMode::preset);
        m_settings.glassPreset.set(m_preset.id);
    });
    // Selection depends on the mode and on the id, so either change can turn this swatch on or
    // off. Switching to the daylight clears the ring although the stored preset stays the same.
    m_connections += settings.glassMode.changed().connect([this] { update(true); });
    m_connections += settings.glassPreset.changed().connect([this] { update(true); });
    update(false);
}

void GlassPresetSwatch::update(bool animated)
{
    m_selected = GlassStep::isSwatchSelected(m_settings.glassMode.get(), m_settings.glassPreset.get(), m_preset.id);
    // Animates only while mapped; otherwise the ring and size jump to their end state, so the
    // swatch is already right when it next shows.
    if (animated && get_mapped())
        m_face->amount().animateTo(m_selected ? 1 : 0, choiceCurve);
    else
        m_face->amount().setValue(m_selected ? 1 : 0);
    setChecked(*this, m_selected);
    if (m_selected)
        add_css_class("vn-swatch-selected");
    else
        remove_css_class("vn-swatch-selected");
}

GlassStep::GlassStep(SettingsStore& settings)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 20)
    , m_settings(settings)
{
    // The swatches and the day cycle are one choice.
    property_accessible_role() = Gtk::Accessible::Role::RADIO_GROUP;
    setAccessibleName(*this, "");
    add_css_class("vn-glass-step");
    set_halign(Gtk::Align::CENTER);

    m_preview = Gtk::make_managed<GlassPreview>(settings.layout.get(), settings.sidebarOnRight.get(),
        previewColors(settings.glassMode.get(), settings.glassPreset.get()));
    append(*m_preview);

    auto* swatches = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    swatches->set_halign(Gtk::Align::CENTER);
    for (const GlassPreset& preset : GlassPreset::all()) {
        auto* swatch = Gtk::make_managed<GlassPresetSwatch>(settings, preset);
        swatch->set_valign(Gtk::Align::CENTER);
        m_swatches.push_back(swatch);
        swatches->append(*swatch);
    }
    append(*swatches);

    m_dayCycle = Gtk::make_managed<Gtk::Button>();
    m_dayCycle->property_accessible_role() = Gtk::Accessible::Role::RADIO;
    m_dayCycle->add_css_class("vn-day-cycle");
    m_dayCycle->set_has_frame(false);
    m_dayCycle->set_halign(Gtk::Align::CENTER);
    m_dayCycleCapsule = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    m_dayCycleCapsule->add_css_class("vn-day-cycle-capsule");
    m_dayCycleCapsule->set_size_request(-1, 30);
    m_dayCycleSymbol = Gtk::make_managed<SymbolImage>("sun.horizon", 12.5, FontWeight::medium);
    m_dayCycleSymbol->set_valign(Gtk::Align::CENTER);
    m_dayCycleCapsule->append(*m_dayCycleSymbol);
    auto* title = Gtk::make_managed<Gtk::Label>(L(dayCycleTitle));
    applyFont(*title, uiFontName(FontWeight::medium), 12.5);
    title->set_valign(Gtk::Align::CENTER);
    m_dayCycleCapsule->append(*title);
    m_dayCycle->set_child(*m_dayCycleCapsule);
    PressableStyle::apply(*m_dayCycle);
    setAccessibleName(*m_dayCycle, title->get_text());
    // The stored preset stays as it was, for a later return to the presets.
    m_dayCycle->signal_clicked().connect([this] { m_settings.glassMode.set(GlassMode::dayCycle); });
    append(*m_dayCycle);

    m_connections += settings.glassMode.changed().connect([this] { update(true); });
    m_connections += settings.glassPreset.changed().connect([this] { update(true); });
    // The miniature window follows the layout settings on its own; these changes leave the colours
    // and the choice alone, so they do not go through update.
    m_connections += settings.layout.changed().connect([this] { m_preview->layoutPreview().setMode(m_settings.layout.get()); });
    m_connections += settings.sidebarOnRight.changed().connect([this] { m_preview->layoutPreview().setRight(m_settings.sidebarOnRight.get()); });
    // Comes after the preview, the capsule and the symbol are made, because update uses all of
    // them without checking for null.
    update(false);
    installChoiceGroup(*this);
}

// Answers a reference, not a copy. An unknown or empty id is not an error: it falls through to the
// fallback rows below.
const GlassPreset& GlassStep::currentPreset(std::string_view storedPreset)
{
    if (const GlassPreset* preset = GlassPreset::withID(storedPreset))
        return *preset;
    // The table always holds murel; its first row is the last resort.
    if (const GlassPreset* murel = GlassPreset::withID("murel"))
        return *murel;
    // Needs a table with at least one row, since front() on an empty one is undefined.
    return GlassPreset::all().front();
}

bool GlassStep::isSwatchSelected(GlassMode mode, std::string_view storedPreset, std::string_view presetID)
{
    // Compares with the raw stored id, not with the fallback of currentPreset. If the stored id
    // matches no row, the preview shows murel's colours while no swatch is marked as chosen.
    return mode == GlassMode::preset && storedPreset == presetID;
}

GlassColorPair GlassStep::previewColors(GlassMode mode, std::string_view storedPreset)
{
    if (isDayCycle(mode))
        return { Color::fromHex(dayCycleStart), Color::fromHex(dayCycleEnd) };
    // Every mode other than the daylight ends up here, so the stored preset supplies the colours
    // even when the mode is not preset.
    const GlassPreset& preset = currentPreset(storedPreset);
    return { Color::fromHex(preset.start), Color::fromHex(preset.end) };
}

void GlassStep::update(bool animated)
{
    GlassMode mode = m_settings.glassMode.get();
    // Can be called on every change, because setColors returns at once when the target colours are
    // the same. Only the preview fades; the symbol, the capsule's class and the checked state
    // below switch immediately.
    m_preview->setColors(previewColors(mode, m_settings.glassPreset.get()), animated);

    m_dayCycleOn = isDayCycle(mode);
    m_dayCycleSymbol->setSymbolName(m_dayCycleOn ? "checkmark.circle.fill" : "sun.horizon");
    if (m_dayCycleOn)
        m_dayCycleCapsule->add_css_class("vn-day-cycle-on");
    else
        m_dayCycleCapsule->remove_css_class("vn-day-cycle-on");
    setChecked(*m_dayCycle, m_dayCycleOn);
}

}
