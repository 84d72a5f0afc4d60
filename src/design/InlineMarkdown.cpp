/*
 * Converts inline Markdown to Pango markup, reading from left to right. At a marker the renderer
 * looks ahead for its closing partner inside the current range; when there is one, it writes the
 * tags and renders the content as a smaller range, so spans nest and the tags stay balanced. A
 * marker without a partner is written as plain text. Literal characters and link addresses go
 * through one escaping routine, and two memo tables keep failed look-aheads cheap.
 */
#include "design/InlineMarkdown.h"

#include <cctype>
#include <map>
#include <utility>

namespace vantrel {

namespace {

void appendEscaped(std::string& out, char c)
{
    // Quotes are escaped too because the same routine fills the href attribute, where a bare
    // double quote would end the value.
    switch (c) {
    case '&':
        out += "&amp;";
        break;
    case '<':
        out += "&lt;";
        break;
    case '>':
        out += "&gt;";
        break;
    case '"':
        out += "&quot;";
        break;
    case '\'':
        out += "&apos;";
        break;
    default:
        out += c;
    }
}

bool isWordByte(char c)
{
    // Bytes of 0x80 and above, which make up every non-ASCII character in UTF-8, count as word
    // bytes, so an underscore after "é" is treated as inside a word.
    return std::isalnum(static_cast<unsigned char>(c)) || (static_cast<unsigned char>(c) & 0x80);
}

class Renderer {
public:
    Renderer(std::string_view text, MarkdownLinks links)
        : m_text(text)
        , m_links(links)
    {
        m_out.reserve(text.size() + text.size() / 8);
    }

    std::string take()
    {
        // Moves the result out, so a renderer serves for one call.
        render(0, m_text.size());
        return std::move(m_out);
    }

private:
    // The position of `marker` closing a span opened just before `from`,
    // within `end`: content not empty, not starting or ending with a space.
    size_t closing(std::string_view marker, size_t from, size_t end) const
    {
        // A space after the opener rules it out: both stars in "2 * 3 * 4" stay text.
        if (from >= end || m_text[from] == ' ' || m_text[from] == '\n')
            return std::string_view::npos;
        // The text is read left to right: a search from a later point
        // before the last answer has the same answer, so runs of markers
        // that never close stay linear.
        auto key = std::make_pair(std::string(marker), end);
        if (auto last = m_lastClosing.find(key); last != m_lastClosing.end()) {
            auto [lastFrom, lastFound] = last->second;
            // An answer of 20 found from 5 serves any start from 5 to 19; from 20 the span would
            // be empty, so the search runs again.
            if (from >= lastFrom && (lastFound == std::string_view::npos || from < lastFound))
                return lastFound;
        }
        size_t found = from;
        while (true) {
            found = find(marker, found + 1, end);
            if (found == std::string_view::npos)
                break;
            char before = m_text[found - 1];
            if (before == ' ' || before == '\n' || before == '\\')
                continue;
            // A single marker is not half of a double one.
            if (marker.size() == 1 && found + 1 < end && m_text[found + 1] == marker[0])
                continue;
            break;
        }
        m_lastClosing[key] = { from, found };
        return found;
    }

    // The text's find within `end`. Once a needle is missing after some
    // point it is missing after any later point: a text full of markers
    // that never close stays linear.
    size_t find(std::string_view needle, size_t from, size_t end) const
    {
        auto key = std::make_pair(std::string(needle), end);
        auto known = m_missingFrom.find(key);
        if (known != m_missingFrom.end() && from >= known->second)
            return std::string_view::npos;
        // Cutting the tail and not the head keeps the found index valid in the whole text.
        size_t found = m_text.substr(0, end).find(needle, from);
        if (found == std::string_view::npos && (known == m_missingFrom.end() || from < known->second))
            m_missingFrom[key] = from;
        return found;
    }

    void wrap(const char* tag, size_t from, size_t to)
    {
        m_out += '<';
        m_out += tag;
        m_out += '>';
        render(from, to);
        m_out += "</";
        m_out += tag;
        m_out += '>';
    }

    void render(size_t position, size_t end)
    {
        while (position < end) {
            char c = m_text[position];
            // Tested first, so that an escaped marker never opens a span: "\*a*" gives "*a*" as
            // plain text. A backslash before a letter stays visible.
            if (c == '\\' && position + 1 < end && std::ispunct(static_cast<unsigned char>(m_text[position + 1]))) {
                appendEscaped(m_out, m_text[position + 1]);
                position += 2;
                continue;
            }
            if (c == '`') {
                // Code content is escaped but not rendered, so markers in it stay literal. An
                // empty pair isn't code: its first backtick is written as text.
                size_t close = find("`", position + 1, end);
                if (close != std::string_view::npos && close > position + 1) {
                    m_out += "<tt>";
                    for (size_t index = position + 1; index < close; ++index)
                        appendEscaped(m_out, m_text[index]);
                    m_out += "</tt>";
                    position = close + 1;
                    continue;
                }
            }
            if ((c == '*' || c == '_' || c == '~') && position + 1 < end && m_text[position + 1] == c) {
                std::string_view marker = m_text.substr(position, 2);
                // Underscores in the middle of a word such as snake__case open nothing.
                bool intraword = c == '_' && position > 0 && isWordByte(m_text[position - 1]);
                size_t close = intraword ? std::string_view::npos : closing(marker, position + 2, end);
                if (close != std::string_view::npos) {
                    wrap(c == '~' ? "s" : "b", position + 2, close);
                    position = close + 2;
                    continue;
                }
                // Both characters are written at once; one at a time, the second could be taken
                // for a single opener.
                appendEscaped(m_out, c);
                appendEscaped(m_out, c);
                position += 2;
                continue;
            }
            if (c == '*' || c == '_') {
                bool intraword = c == '_' && position > 0 && isWordByte(m_text[position - 1]);
                size_t close = intraword ? std::string_view::npos : closing(m_text.substr(position, 1), position + 1, end);
                // A closing underscore must not touch a following word: "_a_b" stays as written.
                if (close != std::string_view::npos && !(c == '_' && close + 1 < end && isWordByte(m_text[close + 1]))) {
                    wrap("i", position + 1, close);
                    position = close + 1;
                    continue;
                }
            }
            if (c == '[') {
                size_t middle = find("](", position + 1, end);
                size_t newline = find("\n", position + 1, end);
                // The label must be non-empty and end before the line does.
                if (middle != std::string_view::npos && middle > position + 1 && (newline == std::string_view::npos || newline > middle)) {
                    size_t close = find(")", middle + 2, end);
                    size_t space = m_text.substr(0, end).find_first_of(" \n", middle + 2);
                    // The address runs to the first ")" with no space or newline before it; "[a](b
                    // c)" stays plain text.
                    if (close != std::string_view::npos && (space == std::string_view::npos || space > close)) {
                        // The link's text, marked as a link; the address
                        // itself is not shown.
                        std::string_view address = m_text.substr(middle + 2, close - middle - 2);
                        if (m_links == MarkdownLinks::web && isWebLinkAddress(address)) {
                            m_out += "<a href=\"";
                            for (char a : address)
                                appendEscaped(m_out, a);
                            m_out += "\">";
                            // The label stops at the first "](", so no further link can open
                            // inside it.
                            render(position + 1, middle);
                            m_out += "</a>";
                        } else {
                            wrap("u", position + 1, middle);
                        }
                        position = close + 1;
                        continue;
                    }
                }
            }
            appendEscaped(m_out, c);
            ++position;
        }
    }

    std::string_view m_text;
    MarkdownLinks m_links;
    std::string m_out;
    // The end of the range is part of both keys: a marker absent from a nested range may still
    // occur further on in the outer one.
    mutable std::map<std::pair<std::string, size_t>, size_t> m_missingFrom;
    mutable std::map<std::pair<std::string, size_t>, std::pair<size_t, size_t>> m_lastClosing;
};

}

std::string inlineMarkdownToPango(std::string_view text, MarkdownLinks links)
{
    return Renderer(text, links).take();
}

bool isWebLinkAddress(std::string_view address)
{
    auto startsWith = [&](std::string_view prefix) {
        if (address.size() <= prefix.size())
            return false;
        for (size_t index = 0; index < prefix.size(); ++index) {
            if (std::tolower(static_cast<unsigned char>(address[index])) != prefix[index])
                return false;
        }
        return true;
    };
    if (!startsWith("http://") && !startsWith("https://"))
        return false;
    // No control characters or spaces: such an address was never one a
    // browser tab would take as written.
    for (char c : address) {
        // Without the unsigned cast, bytes above 0x7f would be negative where char is signed and
        // be refused as control characters.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

std::string escapePangoMarkup(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        appendEscaped(out, c);
    return out;
}

}
