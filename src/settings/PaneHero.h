// The coloured header above the current pane: the pane's 54-point badge
// beside its title (display face, 26 points) and subtitle, on a faint
// gradient of the pane's colours with a thin border of its light colour.
// The settings window keeps one header and points it at each pane chosen.
#pragma once

#include "design/DecoratedBin.h"
#include "settings/SettingsPane.h"

namespace Gtk {
class Box;
class Label;
}

namespace vantrel {

class PaneIcon;

class PaneHero : public DecoratedBin {
public:
    explicit PaneHero(SettingsPane pane);

    SettingsPane pane() const { return m_pane; }
    // Shows another pane in place.
    void setPane(SettingsPane pane);

    Gtk::Label& titleLabel() { return *m_title; }
    Gtk::Label& subtitleLabel() { return *m_subtitle; }
    PaneIcon& icon() { return *m_icon; }

    static constexpr double cornerRadius = 18;

protected:
    void drawBehind(GtkSnapshot* snapshot, double width, double height) override;
    void drawInFront(GtkSnapshot* snapshot, double width, double height) override;

private:
    SettingsPane m_pane;
    Gtk::Box* m_row { nullptr };
    PaneIcon* m_icon { nullptr };
    Gtk::Label* m_title { nullptr };
    Gtk::Label* m_subtitle { nullptr };
};

}
