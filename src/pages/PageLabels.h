// Small builders the pages share for their texts and icon buttons. Texts
// from outside (titles, notes, addresses) go in as plain text, never markup.
#pragma once

#include "design/Typography.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>

namespace vantrel {

enum class TextTone { primary, secondary, tertiary };

// A plain-text label in the UI face, leading-aligned, one line (ellipsised)
// unless `lines` says more.
Gtk::Label* pageLabel(const std::string& text, FontWeight weight, double size, TextTone tone = TextTone::primary, int lines = 1);

// A flat button showing a symbol, with the localised help text as tooltip
// and accessible name.
Gtk::Button* symbolButton(const std::string& symbol, const std::string& help, double size, std::function<void()> action);

// A flat text button whose label and accessible name are the localised text.
Gtk::Button* textButton(const std::string& text, std::function<void()> action);

// A flexible horizontal space.
Gtk::Widget* spacer();

}
