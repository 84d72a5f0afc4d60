#include "agents/views/AnswerText.h"

#include "agents/TextCut.h"

#include <pango/pango.h>

#include <cmath>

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

}

AnswerText::AnswerText()
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
{
}

void AnswerText::setMarkup(const std::string& markup)
{
    PangoAttrList* attributes = nullptr;
    char* parsed = nullptr;
    std::string text;
    if (pango_parse_markup(markup.c_str(), static_cast<int>(markup.size()), 0, &attributes, &parsed, nullptr, nullptr)) {
        text = parsed;
        g_free(parsed);
    } else {
        text = markup;
    }
    m_text = std::move(text);

    auto ranges = boundedPieces(m_text, pieceCharacters);
    m_separators.clear();
    Gtk::Widget* child = get_first_child();
    for (size_t index = 0; index < ranges.size(); ++index) {
        const auto& range = ranges[index];
        if (index + 1 < ranges.size())
            m_separators.push_back(m_text.substr(range.end, ranges[index + 1].begin - range.end));
        auto* piece = static_cast<Gtk::Label*>(child);
        if (!piece) {
            piece = Gtk::make_managed<AnswerTextPiece>();
            append(*piece);
        }
        child = piece->get_next_sibling();
        // A reply streaming in changes its last pieces only: the others
        // keep their layout.
        std::string shown = m_text.substr(range.begin, range.end - range.begin);
        PangoAttrList* sliced = slicedAttributes(attributes, range.begin, range.end);
        PangoAttrList* current = gtk_label_get_attributes(piece->gobj());
        bool sameAttributes = current && sliced ? pango_attr_list_equal(current, sliced) : current == sliced;
        if (piece->get_text().raw() != shown)
            piece->set_text(shown);
        if (!sameAttributes)
            gtk_label_set_attributes(piece->gobj(), sliced);
        if (sliced)
            pango_attr_list_unref(sliced);
    }
    while (child) {
        auto* next = child->get_next_sibling();
        remove(*child);
        child = next;
    }
    if (attributes)
        pango_attr_list_unref(attributes);
}

std::vector<Gtk::Label*> AnswerText::pieces() const
{
    std::vector<Gtk::Label*> list;
    for (auto* child = get_first_child(); child; child = child->get_next_sibling())
        list.push_back(static_cast<Gtk::Label*>(const_cast<Gtk::Widget*>(child)));
    return list;
}

std::string AnswerText::shownText() const
{
    std::string shown;
    size_t index = 0;
    for (auto* piece : pieces()) {
        if (index > 0 && index - 1 < m_separators.size())
            shown += m_separators[index - 1];
        shown += piece->get_text();
        ++index;
    }
    return shown;
}

}
