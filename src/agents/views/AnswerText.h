// The text of an agents' answer, from Pango markup. A text that fits in one
// piece shows in one wrapping, selectable label. A longer one shows in one
// read-only text view, cut into bounded paragraphs: a text laid out as one
// paragraph costs more than linearly in its length (a reply at its kept
// length froze the panel for seconds to minutes), and a text view lays its
// paragraphs out a few at a time instead of all before the first frame.
// The text is cut at line breaks, spaces or, inside a very long word,
// between characters; a cut that is no line break of the text is a line
// break of the view only, left out of what is copied and read. A reply that
// grows while it streams in rewrites only the paragraphs that changed.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/textview.h>

#include <pango/pango.h>

#include <memory>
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
    // The label that shows a short text; null while the text view shows.
    Gtk::Label* label() const { return m_label; }
    // The text view that shows a long text; null while the label shows.
    Gtk::TextView* textView() const { return m_view; }
    // The number of paragraphs the text view holds (1 for the label).
    size_t pieceCount() const;
    // What a person reads, and copies, put back together: the label's
    // text, or the view's text without the cuts that are no line breaks.
    std::string shownText() const;

private:
    struct AttributesRelease {
        void operator()(PangoAttrList* list) const { pango_attr_list_unref(list); }
    };
    using Attributes = std::unique_ptr<PangoAttrList, AttributesRelease>;

    // One paragraph of the text view and what follows it there.
    struct ShownPiece {
        std::string text;
        Attributes attributes;
        // The text's own separator after the piece (a line break), or
        // empty where the view breaks the line on its own.
        std::string separator;
        bool last { false };
        // Where the piece starts in the view's buffer, in characters.
        int start { 0 };
        int characters { 0 };
    };

    void showInLabel(PangoAttrList* attributes);
    void showInTextView(PangoAttrList* attributes);
    void applyAttributes(const ShownPiece& piece);
    // The buffer's text between two character offsets, without the view's
    // own line breaks.
    std::string textBetween(int begin, int end) const;
    void copySelection();

    std::string m_text;
    Gtk::Label* m_label { nullptr };
    Gtk::TextView* m_view { nullptr };
    std::vector<ShownPiece> m_pieces;
};

}
