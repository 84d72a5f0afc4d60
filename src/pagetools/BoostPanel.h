// The sheet in which the user restyles the active tab's site: a forced dark
// mode, a readable typeface, hidden distractions, a page zoom and custom CSS.
// Every change is stored in BoostStore and applied to the tab's page at once;
// closing keeps what was set. A tab without a host can be edited, but
// nothing is stored or applied.
#pragma once

#include "storage/Records.h"

#include <gtkmm/box.h>

#include <memory>
#include <string>

namespace Gtk {
class Button;
class Label;
class Scale;
class Switch;
class TextView;
}

namespace vantrel {

class BoostStore;
class BrowserTab;

class BoostPanel : public Gtk::Box {
public:
    static constexpr int width = 330;
    static constexpr double smallestZoom = 0.7;
    static constexpr double largestZoom = 1.6;
    static constexpr double zoomStep = 0.05;

    BoostPanel(std::shared_ptr<BrowserTab> tab, BoostStore& boosts);
    ~BoostPanel() override;

    // The Boost being edited.
    const Boost& boost() const { return m_boost; }
    // The site's key ("" for a page without a host).
    const std::string& host() const { return m_host; }

    // "120 %": the zoom in whole percent.
    static std::string zoomText(double zoom);
    // A slider position put on the 0.05 grid, within the offered range.
    static double steppedZoom(double value);

    Gtk::Switch& darkSwitch() { return *m_dark; }
    Gtk::Switch& readableSwitch() { return *m_readable; }
    Gtk::Switch& calmSwitch() { return *m_calm; }
    Gtk::Scale& zoomSlider() { return *m_zoom; }
    Gtk::Label& zoomLabel() { return *m_zoomLabel; }
    Gtk::TextView& cssEditor() { return *m_css; }
    Gtk::Button& resetButton() { return *m_reset; }

    // Edits the Boost as the controls do: stores and applies it.
    void change(const Boost& boost);
    // "Réinitialiser": back to the default Boost.
    void reset();

private:
    Gtk::Switch* makeSwitchRow(const char* title, const char* symbol, bool Boost::*field);
    void showBoost();

    std::weak_ptr<BrowserTab> m_tab;
    BoostStore& m_boosts;
    std::string m_host;
    Boost m_boost;
    // While the controls are set from m_boost, their signals change nothing.
    bool m_showing { false };

    Gtk::Switch* m_dark { nullptr };
    Gtk::Switch* m_readable { nullptr };
    Gtk::Switch* m_calm { nullptr };
    Gtk::Scale* m_zoom { nullptr };
    Gtk::Label* m_zoomLabel { nullptr };
    Gtk::TextView* m_css { nullptr };
    Gtk::Button* m_reset { nullptr };
};

}
