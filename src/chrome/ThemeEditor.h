// The colour workshop, "Atelier de couleurs": a live preview of the window's
// glass and every glass setting, each written at once (no confirm step).
// "Cet espace" makes the presets set the current space's tint instead. Reads
// and writes SettingsStore and the current Workspace; keeps only that switch.
#pragma once

#include "design/Color.h"
#include "platform/Connections.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <string>
#include <vector>

namespace Gtk {
class CheckButton;
class ColorButton;
class DrawingArea;
class Label;
class Scale;
class Switch;
class ToggleButton;
}

namespace vantrel {

class BrowserStore;
class GlassSwatch;
class NoiseOverlay;
class SettingsStore;

class ThemeEditor : public Gtk::Box {
public:
    static constexpr int width = 340;

    ThemeEditor(BrowserStore& store, SettingsStore& settings);
    ~ThemeEditor() override;

    // The transparency as a whole percentage: "35 %" for 0.357.
    static std::string percentText(double transparency);
    // Whether a preset's button is marked, in either mode.
    static bool presetSelected(const BrowserStore& store, const SettingsStore& settings, const std::string& presetID, bool forSpace);
    // A press on a preset: the space's tint (saved with the session) or
    // the browser's preset.
    static void pressPreset(BrowserStore& store, SettingsStore& settings, const std::string& presetID, bool forSpace);
    enum class Well { start, end };
    // A colour picked in a well: stored as hex, and the glass turns custom.
    static void pickColor(SettingsStore& settings, Well well, const Color& color);
    // "Suit le jour": on follows the day; off returns to the preset.
    static void setFollowsDay(SettingsStore& settings, bool on);

    bool forSpace() const { return m_forSpace; }
    void setForSpace(bool forSpace);

    Gtk::Switch& spaceSwitch() { return *m_spaceSwitch; }
    Gtk::Label& percentLabel() { return *m_percent; }
    Gtk::Scale& transparencyScale() { return *m_transparency; }
    Gtk::Scale& tintScale() { return *m_tint; }
    Gtk::Scale& grainScale() { return *m_grain; }
    Gtk::Switch& dayCycleSwitch() { return *m_dayCycle; }
    Gtk::CheckButton& compactToggle() { return *m_compact; }
    Gtk::ColorButton& startWell() { return *m_startWell; }
    Gtk::ColorButton& endWell() { return *m_endWell; }
    // The preset buttons, in table order.
    const std::vector<Gtk::Button*>& presetButtons() const { return m_presetButtons; }
    bool presetMarked(size_t index) const;
    const std::vector<Gtk::ToggleButton*>& styleButtons() const { return m_styleButtons; }

private:
    void update();
    void drawPreview(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height);

    BrowserStore& m_store;
    SettingsStore& m_settings;
    bool m_forSpace { false };
    bool m_updating { false };
    Gtk::Switch* m_spaceSwitch { nullptr };
    Gtk::DrawingArea* m_preview { nullptr };
    NoiseOverlay* m_noise { nullptr };
    Gtk::Label* m_percent { nullptr };
    Gtk::Scale* m_transparency { nullptr };
    Gtk::Switch* m_blur { nullptr };
    std::vector<Gtk::Button*> m_presetButtons;
    std::vector<GlassSwatch*> m_presetSwatches;
    Gtk::ColorButton* m_startWell { nullptr };
    Gtk::ColorButton* m_endWell { nullptr };
    Gtk::Switch* m_dayCycle { nullptr };
    std::vector<Gtk::ToggleButton*> m_styleButtons;
    Gtk::Scale* m_tint { nullptr };
    Gtk::Scale* m_grain { nullptr };
    Gtk::CheckButton* m_compact { nullptr };
    Connections m_connections;
    Connections m_spaceConnections;
};

}
