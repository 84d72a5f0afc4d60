// The welcome wizard's glass step: a miniature window (in the layout chosen
// on the step before) over the glass gradient, one round swatch per stock
// preset and the button that makes the glass follow the daylight. A tap
// writes the glass mode and preset at once; the step keeps nothing of its own
// and follows the settings, whoever changes them. The custom gradient is not
// offered here: while it is chosen, no swatch and not the daylight show as
// chosen, and the preview shows the stored preset's colours.
#pragma once

#include "design/AnimatedValue.h"
#include "design/DecoratedBin.h"
#include "design/GlassColors.h"
#include "design/GlassPreset.h"
#include "platform/Connections.h"
#include "storage/SettingsEnums.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <string>
#include <string_view>
#include <vector>

namespace Gtk {
class Label;
}

namespace vantrel {

class LayoutPreview;
class SettingsStore;
class SymbolImage;

// The large preview: the glass gradient under a clear miniature window. A
// change of colours fades from the old gradient to the new one.
class GlassPreview : public DecoratedBin {
public:
    static constexpr int width = 330;
    static constexpr int height = 200;
    static constexpr double cornerRadius = 16;

    GlassPreview(LayoutMode mode, bool right, GlassColorPair colors);

    LayoutPreview& layoutPreview() { return *m_layout; }
    // The colours it goes to (or shows).
    const GlassColorPair& colors() const { return m_to; }
    // The colours drawn now.
    GlassColorPair shownColors() const;
    void setColors(const GlassColorPair& colors, bool animated);
    bool isFading() const { return m_progress.isAnimating(); }

protected:
    void drawBehind(GtkSnapshot* snapshot, double width, double height) override;
    void drawInFront(GtkSnapshot* snapshot, double width, double height) override;

private:
    LayoutPreview* m_layout { nullptr };
    GlassColorPair m_from;
    GlassColorPair m_to;
    AnimatedValue m_progress { *this, 1 };
};

// One preset's round swatch; chosen, it has a white ring and grows a little.
class GlassPresetSwatch : public Gtk::Button {
public:
    static constexpr int diameter = 26;
    static constexpr int padding = 3;

    GlassPresetSwatch(SettingsStore& settings, GlassPreset preset);

    const GlassPreset& preset() const { return m_preset; }
    bool selected() const { return m_selected; }

private:
    class Face;

    void update(bool animated);

    SettingsStore& m_settings;
    GlassPreset m_preset;
    bool m_selected { false };
    Face* m_face { nullptr };
    Connections m_connections;
};

class GlassStep : public Gtk::Box {
public:
    static constexpr const char* dayCycleTitle = "Suivre la lumière du jour";
    // The daylight's preview gradient.
    static constexpr const char* dayCycleStart = "#9AB1E5";
    static constexpr const char* dayCycleEnd = "#F19E4E";

    explicit GlassStep(SettingsStore& settings);

    GlassPreview& preview() { return *m_preview; }
    const std::vector<GlassPresetSwatch*>& swatches() const { return m_swatches; }
    Gtk::Button& dayCycleButton() { return *m_dayCycle; }
    bool dayCycleShownOn() const { return m_dayCycleOn; }

    // What the step shows for the stored glass settings. The current preset
    // is the table's row with the stored id, murel when none has it.
    static const GlassPreset& currentPreset(std::string_view storedPreset);
    static bool isDayCycle(GlassMode mode) { return mode == GlassMode::dayCycle; }
    static bool isSwatchSelected(GlassMode mode, std::string_view storedPreset, std::string_view presetID);
    static GlassColorPair previewColors(GlassMode mode, std::string_view storedPreset);

private:
    void update(bool animated);

    SettingsStore& m_settings;
    GlassPreview* m_preview { nullptr };
    std::vector<GlassPresetSwatch*> m_swatches;
    Gtk::Button* m_dayCycle { nullptr };
    Gtk::Box* m_dayCycleCapsule { nullptr };
    SymbolImage* m_dayCycleSymbol { nullptr };
    bool m_dayCycleOn { false };
    Connections m_connections;
};

}
