// The text of an agents' answer: Pango markup shown as a column of
// wrapping, selectable labels, each holding a bounded piece of the text.
// A text laid out as one paragraph costs more than linearly in its length
// (a reply at its kept length froze the panel for seconds to minutes), so
// the text is cut into pieces at line breaks, spaces or, inside a very long
// word, between characters; a reply that grows while it streams in sets
// only the pieces that changed.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <string>
#include <vector>

namespace vantrel {

class AnswerText : public Gtk::Box {
public:
    // The most characters one piece holds.
    static constexpr size_t pieceCharacters = 800;

    AnswerText();

    // Markup that does not parse shows as written.
    void setMarkup(const std::string& markup);

    // The text shown (the markup's text), whole.
    const std::string& text() const { return m_text; }
    // The labels that show it, in order.
    std::vector<Gtk::Label*> pieces() const;
    // The pieces' texts put back together, with the line breaks between
    // them: what a person reads.
    std::string shownText() const;

private:
    std::string m_text;
    // The text's separators between consecutive pieces (a line break, or
    // nothing).
    std::vector<std::string> m_separators;
};

}
