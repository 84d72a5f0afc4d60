/*
 * Makes the labels, buttons and spacers that pages put together, each a managed widget that
 * belongs to the parent it is added to. Labels with a line limit get their text through the
 * excerpt function, which bounds what has to be laid out. The two button builders look their texts
 * up for translation themselves, while the label builder shows its text as given, so its callers
 * translate first.
 */
#include "pages/PageLabels.h"

#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"

#include <gtkmm/box.h>

#include <glib.h>

namespace vantrel {

LabelExcerpt labelExcerpt(std::string_view text, size_t characters, size_t lines, bool foldLines)
{
    const char* position = text.data();
    const char* end = text.data() + text.size();
    const char* validEnd = nullptr;
    // On failure validEnd points at the first invalid byte, and the walk stops there. Stepping by
    // character relies on this: a truncated sequence could otherwise carry the position past the
    // end. Bytes dropped here do not count as a cut.
    if (!g_utf8_validate(position, static_cast<gssize>(text.size()), &validEnd))
        end = validEnd;
    LabelExcerpt excerpt;
    size_t taken = 0;
    size_t lineCount = 1;
    while (position < end) {
        // Tested only while text remains, so a text of exactly the limit is not cut: with 3
        // characters, "abc" stays whole and "abcd" becomes "abc…".
        if (taken == characters) {
            excerpt.cut = true;
            break;
        }
        const char* next = g_utf8_next_char(position);
        if (*position == '\n' || *position == '\r') {
            if (foldLines) {
                // A run of breaks folds into one space and leading breaks vanish: "a\r\n\nb" gives
                // "a b". The breaks skipped still count towards the character limit.
                if (!excerpt.text.empty() && excerpt.text.back() != ' ')
                    excerpt.text.push_back(' ');
            } else if (*position == '\n' && ++lineCount > lines) {
                // The count starts at 1, so with two lines the second "\n" ends the text:
                // "a\nb\nc" gives "a\nb…". A "\r" is kept but not counted, which makes "\r\n" one
                // break.
                excerpt.cut = true;
                break;
            } else {
                excerpt.text.push_back(*position);
            }
        } else {
            excerpt.text.append(position, next);
        }
        position = next;
        ++taken;
    }
    if (excerpt.cut) {
        // Trailing blanks go first, so that the ellipsis touches the last word.
        while (!excerpt.text.empty() && (excerpt.text.back() == ' ' || excerpt.text.back() == '\n' || excerpt.text.back() == '\r'))
            excerpt.text.pop_back();
        excerpt.text += "…";
    }
    return excerpt;
}

Gtk::Label* pageLabel(const std::string& text, FontWeight weight, double size, TextTone tone, int lines)
{
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_use_markup(false);
    // A few hundred characters fill a line at any width a page gives.
    label->set_text(lines > 0 ? labelExcerpt(text, static_cast<size_t>(lines) * 300, static_cast<size_t>(lines), true).text : text);
    label->set_xalign(0);
    if (lines == 1) {
        label->set_single_line_mode(true);
        label->set_ellipsize(Pango::EllipsizeMode::END);
    } else if (lines > 1) {
        label->set_wrap(true);
        label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        // GTK honours the line limit only on a label that both wraps and ellipsises, so all of
        // these settings are needed together.
        label->set_lines(lines);
        label->set_ellipsize(Pango::EllipsizeMode::END);
    } else {
        label->set_wrap(true);
        label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    }
    applyFont(*label, uiFontName(weight), size);
    if (tone == TextTone::secondary)
        label->add_css_class("vn-secondary");
    else if (tone == TextTone::tertiary)
        label->add_css_class("vn-tertiary");
    return label;
}

Gtk::Button* symbolButton(const std::string& symbol, const std::string& help, double size, std::function<void()> action)
{
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_child(*Gtk::make_managed<SymbolImage>(symbol, size));
    button->add_css_class("flat");
    button->add_css_class("vn-page-icon-button");
    button->set_valign(Gtk::Align::CENTER);
    if (!help.empty()) {
        setTooltip(*button, L(help));
        setAccessibleName(*button, L(help));
    }
    button->signal_clicked().connect(std::move(action));
    return button;
}

Gtk::Button* textButton(const std::string& text, std::function<void()> action)
{
    auto* button = Gtk::make_managed<Gtk::Button>(L(text));
    button->set_valign(Gtk::Align::CENTER);
    setAccessibleName(*button, L(text));
    button->signal_clicked().connect(std::move(action));
    return button;
}

Gtk::Widget* spacer()
{
    auto* space = Gtk::make_managed<Gtk::Box>();
    // The spacer takes the width left over in a horizontal box and so pushes what follows it to
    // the far end.
    space->set_hexpand(true);
    return space;
}

}
