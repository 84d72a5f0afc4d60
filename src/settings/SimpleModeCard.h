// The general pane's banner for the simple mode: a green-to-blue badge, the
// title "Mode simple", who the mode is for, and a large switch bound to the
// preference. The switch writes at once, without a question; every browser
// window follows the preference on its own.
#pragma once

#include "design/DecoratedBin.h"

namespace Gtk {
class Label;
class Switch;
}

namespace vantrel {

class SettingsStore;

class SimpleModeCard : public DecoratedBin {
public:
    static constexpr double cornerRadius = 14;
    static constexpr double badgeSize = 54;
    static constexpr double tintOpacity = 0.12;
    static constexpr const char* startColor = "#34C759";
    static constexpr const char* endColor = "#0A84FF";

    explicit SimpleModeCard(SettingsStore& settings);

    Gtk::Label& titleLabel() { return *m_title; }
    Gtk::Label& explanationLabel() { return *m_explanation; }
    Gtk::Switch& modeSwitch() { return *m_switch; }

protected:
    void drawBehind(GtkSnapshot* snapshot, double width, double height) override;
    void drawInFront(GtkSnapshot* snapshot, double width, double height) override;

private:
    Gtk::Label* m_title { nullptr };
    Gtk::Label* m_explanation { nullptr };
    Gtk::Switch* m_switch { nullptr };
};

}
