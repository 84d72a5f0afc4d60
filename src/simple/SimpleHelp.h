// The help sheet of the simple mode: "Comment ça marche", eight illustrated
// steps from searching to leaving the simple mode, and "J'ai compris". Only
// the list of steps scrolls; the title and the button stay in place. The
// sheet's frame (its "Fermer" button and Escape) belongs to the presenter.
#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <string>
#include <vector>

namespace Gtk {
class Button;
class ScrolledWindow;
}

namespace vantrel {

class SimpleHelp : public Gtk::Box {
public:
    struct Step {
        std::string symbol;
        std::string title;
        std::string text;
    };

    static constexpr int width = 640;
    static constexpr int height = 640;
    static constexpr int padding = 30;

    // `dismiss` closes the presented sheet.
    SimpleHelp(std::vector<Step> steps, std::function<void()> dismiss);

    // The eight steps the simple mode explains, in their order.
    static const std::vector<Step>& standardSteps();

    Gtk::Button& understoodButton() { return *m_understood; }
    Gtk::ScrolledWindow& stepList() { return *m_list; }
    const std::vector<Step>& steps() const { return m_steps; }

private:
    std::vector<Step> m_steps;
    std::function<void()> m_dismiss;
    Gtk::Button* m_understood { nullptr };
    Gtk::ScrolledWindow* m_list { nullptr };
};

}
