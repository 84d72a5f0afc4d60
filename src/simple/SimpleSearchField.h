// The one big search field of the simple mode: a magnifying glass, a plain
// text field in large type with its prompt, and, while there is text, a
// clear button. Its border turns into a thick accent line while it has the
// keyboard focus. The text belongs to the field; the simple mode reads and
// sets it.
#pragma once

#include "design/VnTextField.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <functional>
#include <string>

namespace vantrel {

class SimpleSearchField : public Gtk::Box {
public:
    static constexpr int height = 54;
    static constexpr double textSize = 19;

    // `submit` runs on Enter.
    explicit SimpleSearchField(std::function<void()> submit);

    static const char* prompt() { return "Que cherchez-vous ? Tapez ici puis appuyez sur Entrée"; }

    std::string text() const;
    // Replaces the text without running anything else.
    void setText(const std::string& text);
    bool focused() const { return m_focused; }
    // Gives the field the keyboard focus, or takes it away (to the window).
    void setFocused(bool focused);

    Gtk::Text& entry() { return m_entry->text(); }
    Gtk::Button& clearButton() { return *m_clear; }
    bool isClearButtonShown() const { return m_clear->get_visible(); }

    sigc::signal<void()>& focusChanged() { return m_focusChanged; }

private:
    void updateClearButton();

    std::function<void()> m_submit;
    VnTextField* m_entry { nullptr };
    Gtk::Button* m_clear { nullptr };
    bool m_focused { false };
    sigc::signal<void()> m_focusChanged;
};

}
