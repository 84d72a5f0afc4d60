// A titled group of lines in a settings pane: a heading in small capitals
// (with an optional symbol before it) and, 12 points apart, the lines the
// caller adds, usually Rows, inside a faint rounded card. Every pane and
// every card other parts of the program put into a pane use it.
//
//   auto* card = Gtk::make_managed<SettingsCard>("Navigation", "globe");
//   card->add(*Gtk::make_managed<Row>("Mode compact", "…", *settingsSwitch(settings.compactMode)));
#pragma once

#include <gtkmm/box.h>

#include <optional>
#include <string>

namespace Gtk {
class Label;
}

namespace vantrel {

class SettingsCard : public Gtk::Box {
public:
    // `title` is the French text (looked up before it shows); `icon` a
    // symbol name.
    explicit SettingsCard(const std::string& title, std::optional<std::string> icon = std::nullopt);

    // Appends a line under the previous ones; returns the card for chaining.
    SettingsCard& add(Gtk::Widget& line);

    Gtk::Label& titleLabel() { return *m_title; }
    // The heading as shown: the localised title in capitals, accents kept.
    static std::string headingText(const std::string& title);

    static constexpr int lineSpacing = 12;
    static constexpr int padding = 16;
    static constexpr double cornerRadius = 14;

private:
    Gtk::Label* m_title { nullptr };
};

}
