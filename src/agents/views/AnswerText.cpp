#include "agents/views/AnswerText.h"

#include "agents/TextCut.h"
#include "design/Accessibility.h"

#include <gdkmm/clipboard.h>
#include <gtkmm/textbuffer.h>

#include <pango/pango.h>

#include <cmath>
#include <utility>

namespace vantrel {

namespace {

// A wrapping label whose widths are measured without laying its text out
// one character to a line: GTK takes a wrapping label's smallest width from
// such a layout, which for a long word costs far more than the text shown
// at the width it gets, and containers then ask for the height at that
// width too. The smallest width given is twenty characters' (the text's own
// when it is narrower), far under the panel's; the natural width is the
// text's on one line per paragraph, as GTK gives it.
class AnswerTextPiece : public Gtk::Label {
public:
    AnswerTextPiece()
    {
        set_wrap(true);
        set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        set_selectable(true);
        set_xalign(0);
        add_css_class("agent-answer-text");
    }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const override
    {
        if (orientation == Gtk::Orientation::VERTICAL) {
            // Without a width, the height is the one at the natural width.
            if (forSize < 0) {
                int least = 0;
                int widest = 0;
                int unused = -1;
                measure_vfunc(Gtk::Orientation::HORIZONTAL, -1, least, widest, unused, unused);
                forSize = widest;
            }
            Gtk::Label::measure_vfunc(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
            return;
        }
        auto* self = const_cast<AnswerTextPiece*>(this);
        auto layout = self->get_layout()->copy();
        layout->set_width(-1);
        int width = 0;
        int height = 0;
        layout->get_pixel_size(width, height);
        auto context = layout->get_context();
        auto metrics = context->get_metrics(context->get_font_description(), context->get_language());
        int character = static_cast<int>(std::ceil(std::max(metrics.get_approximate_char_width(), metrics.get_approximate_digit_width()) / double(PANGO_SCALE)));
        natural = width;
        minimum = std::min(width, 20 * character);
        minimumBaseline = -1;
        naturalBaseline = -1;
    }
};

// The long text's view, measured as the label is: its smallest width
// twenty characters', its natural width its widest paragraph's on one line
// (estimated from the character width, so nothing is laid out to answer),
// so that the answer's row gives it the width the panel has, as it gives a
// label. A text view alone asks for no width at all and shows nothing
// where its row hands out only what is asked for.
class AnswerTextView : public Gtk::TextView {
public:
    size_t widestParagraphCharacters { 0 };

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const override
    {
        Gtk::TextView::measure_vfunc(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
        if (orientation != Gtk::Orientation::HORIZONTAL)
            return;
        auto context = const_cast<AnswerTextView*>(this)->get_pango_context();
        auto metrics = context->get_metrics(context->get_font_description(), context->get_language());
        double character = std::max(metrics.get_approximate_char_width(), metrics.get_approximate_digit_width()) / double(PANGO_SCALE);
        int widest = static_cast<int>(std::ceil(character * static_cast<double>(widestParagraphCharacters)));
        natural = std::max(natural, minimum + widest);
        minimum = std::max(minimum, std::min(natural, minimum + static_cast<int>(std::ceil(20 * character))));
        minimumBaseline = -1;
        naturalBaseline = -1;
    }
};

// `attributes` restricted to the bytes [begin, end), moved to start at 0;
// null when none reaches them.
PangoAttrList* slicedAttributes(PangoAttrList* attributes, size_t begin, size_t end)
{
    if (!attributes)
        return nullptr;
    PangoAttrList* sliced = nullptr;
    GSList* all = pango_attr_list_get_attributes(attributes);
    for (GSList* item = all; item; item = item->next) {
        auto* attribute = static_cast<PangoAttribute*>(item->data);
        size_t start = attribute->start_index;
        size_t stop = attribute->end_index;
        if (start < end && stop > begin) {
            attribute->start_index = static_cast<guint>(std::max(start, begin) - begin);
            attribute->end_index = static_cast<guint>(std::min(stop, end) - begin);
            if (!sliced)
                sliced = pango_attr_list_new();
            pango_attr_list_insert(sliced, attribute);
        } else {
            pango_attribute_destroy(attribute);
        }
    }
    g_slist_free(all);
    return sliced;
}

// The buffer's tag that draws `attribute` as the label would, made once per
// look; null for an attribute the answer's markup never holds.
GtkTextTag* tagFor(GtkTextBuffer* buffer, const PangoAttribute* attribute)
{
    std::string name;
    auto lookup = [&](const std::string& key) -> GtkTextTag* {
        name = "answer-" + key;
        return gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(buffer), name.c_str());
    };
    switch (attribute->klass->type) {
    case PANGO_ATTR_WEIGHT: {
        int value = reinterpret_cast<const PangoAttrInt*>(attribute)->value;
        if (auto* tag = lookup("weight-" + std::to_string(value)))
            return tag;
        return gtk_text_buffer_create_tag(buffer, name.c_str(), "weight", value, nullptr);
    }
    case PANGO_ATTR_STYLE: {
        int value = reinterpret_cast<const PangoAttrInt*>(attribute)->value;
        if (auto* tag = lookup("style-" + std::to_string(value)))
            return tag;
        return gtk_text_buffer_create_tag(buffer, name.c_str(), "style", static_cast<PangoStyle>(value), nullptr);
    }
    case PANGO_ATTR_UNDERLINE: {
        int value = reinterpret_cast<const PangoAttrInt*>(attribute)->value;
        if (auto* tag = lookup("underline-" + std::to_string(value)))
            return tag;
        return gtk_text_buffer_create_tag(buffer, name.c_str(), "underline", static_cast<PangoUnderline>(value), nullptr);
    }
    case PANGO_ATTR_STRIKETHROUGH: {
        bool value = reinterpret_cast<const PangoAttrInt*>(attribute)->value != 0;
        if (auto* tag = lookup(value ? "strikethrough" : "no-strikethrough"))
            return tag;
        return gtk_text_buffer_create_tag(buffer, name.c_str(), "strikethrough", gboolean(value), nullptr);
    }
    case PANGO_ATTR_FAMILY: {
        const char* value = reinterpret_cast<const PangoAttrString*>(attribute)->value;
        if (auto* tag = lookup(std::string("family-") + value))
            return tag;
        return gtk_text_buffer_create_tag(buffer, name.c_str(), "family", value, nullptr);
    }
    default:
        return nullptr;
    }
}

}

AnswerText::AnswerText()
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
{
}

void AnswerText::setMarkup(const std::string& markup)
{
    PangoAttrList* attributes = nullptr;
    char* parsed = nullptr;
    if (pango_parse_markup(markup.c_str(), static_cast<int>(markup.size()), 0, &attributes, &parsed, nullptr, nullptr)) {
        m_text = parsed;
        g_free(parsed);
    } else {
        m_text = markup;
    }
    if (m_text.size() <= pieceCharacters || boundedPieces(m_text, pieceCharacters).size() <= 1)
        showInLabel(attributes);
    else
        showInTextView(attributes);
    if (attributes)
        pango_attr_list_unref(attributes);
}

void AnswerText::showInLabel(PangoAttrList* attributes)
{
    if (m_view) {
        remove(*m_view);
        m_view = nullptr;
        m_pieces.clear();
    }
    if (!m_label) {
        m_label = Gtk::make_managed<AnswerTextPiece>();
        append(*m_label);
    }
    // A reply streaming in keeps its look until its markup changes.
    PangoAttrList* current = gtk_label_get_attributes(m_label->gobj());
    bool sameAttributes = current && attributes ? pango_attr_list_equal(current, attributes) : current == attributes;
    if (m_label->get_text().raw() != m_text)
        m_label->set_text(m_text);
    if (!sameAttributes)
        gtk_label_set_attributes(m_label->gobj(), attributes);
}

void AnswerText::showInTextView(PangoAttrList* attributes)
{
    if (m_label) {
        remove(*m_label);
        m_label = nullptr;
    }
    if (!m_view) {
        m_view = Gtk::make_managed<AnswerTextView>();
        m_view->set_editable(false);
        m_view->set_cursor_visible(false);
        m_view->set_accepts_tab(false);
        m_view->set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
        m_view->add_css_class("agent-answer-text");
        gtk_accessible_update_property(GTK_ACCESSIBLE(m_view->gobj()), GTK_ACCESSIBLE_PROPERTY_READ_ONLY, TRUE, GTK_ACCESSIBLE_PROPERTY_MULTI_LINE, TRUE, -1);
        // A copy is the answer's own text: the view's cuts that are no
        // line breaks of it are left out.
        g_signal_connect(m_view->gobj(), "copy-clipboard", G_CALLBACK(+[](GtkTextView* view, AnswerText* self) {
            self->copySelection();
            g_signal_stop_emission_by_name(view, "copy-clipboard");
        }), this);
        append(*m_view);
        m_pieces.clear();
    }

    auto ranges = boundedPieces(m_text, pieceCharacters);
    size_t widest = 0;
    std::vector<ShownPiece> pieces;
    pieces.reserve(ranges.size());
    for (size_t index = 0; index < ranges.size(); ++index) {
        const auto& range = ranges[index];
        ShownPiece piece;
        piece.text = m_text.substr(range.begin, range.end - range.begin);
        piece.attributes = Attributes(slicedAttributes(attributes, range.begin, range.end));
        piece.last = index + 1 == ranges.size();
        if (!piece.last)
            piece.separator = m_text.substr(range.end, ranges[index + 1].begin - range.end);
        piece.characters = static_cast<int>(g_utf8_strlen(piece.text.data(), static_cast<gssize>(piece.text.size())));
        widest = std::max(widest, static_cast<size_t>(piece.characters));
        pieces.push_back(std::move(piece));
    }

    // The pieces that read and look as before keep their place, so their
    // layout; the buffer is rewritten from the first that changed.
    size_t kept = 0;
    while (kept < pieces.size() && kept < m_pieces.size()) {
        const auto& before = m_pieces[kept];
        const auto& now = pieces[kept];
        bool sameAttributes = before.attributes && now.attributes ? pango_attr_list_equal(before.attributes.get(), now.attributes.get()) : before.attributes == now.attributes;
        if (before.text != now.text || before.separator != now.separator || before.last != now.last || !sameAttributes)
            break;
        pieces[kept].start = before.start;
        ++kept;
    }
    auto buffer = m_view->get_buffer();
    GtkTextBuffer* rawBuffer = buffer->gobj();
    GtkTextIter from;
    GtkTextIter end;
    if (kept < m_pieces.size())
        gtk_text_buffer_get_iter_at_offset(rawBuffer, &from, m_pieces[kept].start);
    else
        gtk_text_buffer_get_end_iter(rawBuffer, &from);
    gtk_text_buffer_get_end_iter(rawBuffer, &end);
    if (!gtk_text_iter_equal(&from, &end))
        gtk_text_buffer_delete(rawBuffer, &from, &end);
    for (size_t index = kept; index < pieces.size(); ++index) {
        auto& piece = pieces[index];
        gtk_text_buffer_get_end_iter(rawBuffer, &end);
        piece.start = gtk_text_iter_get_offset(&end);
        gtk_text_buffer_insert(rawBuffer, &end, piece.text.data(), static_cast<int>(piece.text.size()));
        applyAttributes(piece);
        if (!piece.last) {
            std::string separator = piece.separator.empty() ? std::string("\n") : piece.separator;
            gtk_text_buffer_get_end_iter(rawBuffer, &end);
            gtk_text_buffer_insert(rawBuffer, &end, separator.data(), static_cast<int>(separator.size()));
        }
    }
    m_pieces = std::move(pieces);
    auto* view = static_cast<AnswerTextView*>(m_view);
    if (view->widestParagraphCharacters != widest) {
        view->widestParagraphCharacters = widest;
        view->queue_resize();
    }
    setAccessibleName(*m_view, m_text);
}

void AnswerText::applyAttributes(const ShownPiece& piece)
{
    if (!piece.attributes)
        return;
    GtkTextBuffer* buffer = m_view->get_buffer()->gobj();
    GSList* all = pango_attr_list_get_attributes(piece.attributes.get());
    for (GSList* item = all; item; item = item->next) {
        auto* attribute = static_cast<PangoAttribute*>(item->data);
        if (GtkTextTag* tag = tagFor(buffer, attribute)) {
            size_t begin = std::min<size_t>(attribute->start_index, piece.text.size());
            size_t stop = std::min<size_t>(attribute->end_index, piece.text.size());
            GtkTextIter first;
            GtkTextIter last;
            gtk_text_buffer_get_iter_at_offset(buffer, &first, piece.start + static_cast<int>(g_utf8_pointer_to_offset(piece.text.data(), piece.text.data() + begin)));
            gtk_text_buffer_get_iter_at_offset(buffer, &last, piece.start + static_cast<int>(g_utf8_pointer_to_offset(piece.text.data(), piece.text.data() + stop)));
            gtk_text_buffer_apply_tag(buffer, tag, &first, &last);
        }
        pango_attribute_destroy(attribute);
    }
    g_slist_free(all);
}

size_t AnswerText::pieceCount() const
{
    if (m_view)
        return m_pieces.size();
    return m_label ? 1 : 0;
}

std::string AnswerText::textBetween(int begin, int end) const
{
    GtkTextBuffer* buffer = m_view->get_buffer()->gobj();
    auto slice = [&](int from, int to) {
        GtkTextIter first;
        GtkTextIter last;
        gtk_text_buffer_get_iter_at_offset(buffer, &first, from);
        gtk_text_buffer_get_iter_at_offset(buffer, &last, to);
        char* text = gtk_text_buffer_get_text(buffer, &first, &last, TRUE);
        std::string result = text;
        g_free(text);
        return result;
    };
    std::string text;
    int from = begin;
    for (const auto& piece : m_pieces) {
        if (piece.last || !piece.separator.empty())
            continue;
        int cut = piece.start + piece.characters;
        if (cut >= end)
            break;
        if (cut >= from) {
            text += slice(from, cut);
            from = cut + 1;
        }
    }
    if (from < end)
        text += slice(from, end);
    return text;
}

void AnswerText::copySelection()
{
    GtkTextBuffer* buffer = m_view->get_buffer()->gobj();
    GtkTextIter first;
    GtkTextIter last;
    if (!gtk_text_buffer_get_selection_bounds(buffer, &first, &last))
        return;
    m_view->get_clipboard()->set_text(textBetween(gtk_text_iter_get_offset(&first), gtk_text_iter_get_offset(&last)));
}

std::string AnswerText::shownText() const
{
    if (m_view)
        return textBetween(0, m_view->get_buffer()->get_char_count());
    return m_label ? std::string(m_label->get_text()) : std::string();
}

}
