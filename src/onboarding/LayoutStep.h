// The welcome wizard's layout step: one card per tab layout (a miniature
// window and its caption) and, only while the sidebar is chosen, the switch
// that puts the sidebar on the right. A tap writes the layout at once, the
// switch the side; the step keeps nothing of its own and redraws when either
// setting changes, wherever it was changed.
#pragma once

#include "design/AnimatedValue.h"
#include "design/DecoratedBin.h"
#include "platform/Connections.h"
#include "storage/SettingsEnums.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <vector>

namespace Gtk {
class Label;
class Revealer;
class Switch;
}

namespace vantrel {

class LayoutPreview;
class SettingsStore;

// A layout card's miniature: the preview with its border, rose and a little
// larger while its layout is chosen.
class LayoutPreviewFrame : public DecoratedBin {
public:
    static constexpr int width = 190;
    static constexpr int height = 120;
    static constexpr double selectedScale = 1.03;

    LayoutPreviewFrame(LayoutMode mode, bool right);

    LayoutPreview& preview() { return *m_preview; }
    // Moves to the chosen or unchosen look with the selection spring, or at once.
    void setSelected(bool selected, bool animated);
    bool selected() const { return m_selected; }

protected:
    void drawInFront(GtkSnapshot* snapshot, double width, double height) override;

private:
    LayoutPreview* m_preview { nullptr };
    bool m_selected { false };
    AnimatedValue m_amount { *this, 0 };
};

class LayoutCard : public Gtk::Button {
public:
    LayoutCard(SettingsStore& settings, LayoutMode mode);

    LayoutMode mode() const { return m_mode; }
    bool selected() const { return m_frame->selected(); }
    LayoutPreview& preview() { return m_frame->preview(); }
    Gtk::Label& caption() { return *m_caption; }

    // "Barre latérale" or "Barre du haut" (French, before lookup).
    static const char* captionText(LayoutMode mode);

private:
    void update(bool animated);

    SettingsStore& m_settings;
    LayoutMode m_mode;
    LayoutPreviewFrame* m_frame { nullptr };
    Gtk::Label* m_caption { nullptr };
    Connections m_connections;
};

class LayoutStep : public Gtk::Box {
public:
    static constexpr const char* sideToggleTitle = "Barre des onglets à droite";

    explicit LayoutStep(SettingsStore& settings);

    const std::vector<LayoutCard*>& cards() const { return m_cards; }
    Gtk::Switch& sideSwitch() { return *m_switch; }
    // The switch's row, present (shown or fading in) only with the sidebar.
    Gtk::Revealer& sideToggle() { return *m_toggle; }
    bool showsSideToggle() const;

    // Whether a layout offers the choice of side.
    static bool offersSide(LayoutMode mode) { return mode == LayoutMode::sidebar; }

private:
    void updateToggle();

    SettingsStore& m_settings;
    std::vector<LayoutCard*> m_cards;
    Gtk::Revealer* m_toggle { nullptr };
    Gtk::Switch* m_switch { nullptr };
    Connections m_connections;
};

}
