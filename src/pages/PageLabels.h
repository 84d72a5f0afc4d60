// Small builders the pages share for their texts and icon buttons. Texts
// from outside (titles, notes, addresses) go in as plain text, never markup.
#pragma once

#include "design/Typography.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>
#include <string_view>

namespace vantrel {

enum class TextTone { primary, secondary, tertiary };

// What a label of bounded size shows of a text of any length: at most
// `characters` characters and `lines` lines, with line breaks turned into
// spaces when `foldLines` holds (a label limits its lines per paragraph).
// Only the valid UTF-8 prefix is looked at. A text cut short ends with "…".
// A label laid out once per width change over a whole long text would hold
// the main loop for seconds.
struct LabelExcerpt {
    std::string text;
    bool cut { false };
};
LabelExcerpt labelExcerpt(std::string_view text, size_t characters, size_t lines, bool foldLines);

// A plain-text label in the UI face, leading-aligned, one line (ellipsised)
// unless `lines` says more; with a limit, the label holds only an excerpt
// of a long text, its line breaks folded into spaces.
Gtk::Label* pageLabel(const std::string& text, FontWeight weight, double size, TextTone tone = TextTone::primary, int lines = 1);

// A flat button showing a symbol, with the localised help text as tooltip
// and accessible name.
Gtk::Button* symbolButton(const std::string& symbol, const std::string& help, double size, std::function<void()> action);

// A flat text button whose label and accessible name are the localised text.
Gtk::Button* textButton(const std::string& text, std::function<void()> action);

// A flexible horizontal space.
Gtk::Widget* spacer();

}
