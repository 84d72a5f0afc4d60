// A strict pull reader over one JSON text, for the stored files. It accepts
// RFC 8259 JSON only (valid UTF-8, no trailing commas, nothing after the
// value) and hands values straight from the text without building a tree,
// which keeps the start-up read of a full history short. Every failure
// throws DecodeError; the decoder of a whole file catches it and rejects the
// file.
#pragma once

#include "platform/Date.h"
#include "platform/Url.h"
#include "platform/Uuid.h"
#include "storage/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

class JsonCursor {
public:
    explicit JsonCursor(std::string_view text);

    [[noreturn]] static void fail(const char* what);

    // Only white space may follow the value.
    void finish();

    // Reads a null when one comes next.
    bool readNullIfPresent();

    // Calls `member(key)` for each key of an object; `member` reads or skips
    // the value. The key stays valid until the value has been read.
    template<typename Member>
    void forEachMember(Member&& member)
    {
        if (peek() != '{')
            fail("expected an object");
        ++m_position;
        if (peek() == '}') {
            ++m_position;
            return;
        }
        for (;;) {
            member(readKey());
            char next = peek();
            ++m_position;
            if (next == '}')
                return;
            if (next != ',')
                fail("expected , or }");
        }
    }

    // Calls `element()` for each element of an array; it reads or skips it.
    template<typename Element>
    void forEachElement(Element&& element)
    {
        if (peek() != '[')
            fail("expected an array");
        ++m_position;
        if (peek() == ']') {
            ++m_position;
            return;
        }
        for (;;) {
            element();
            char next = peek();
            ++m_position;
            if (next == ']')
                return;
            if (next != ',')
                fail("expected , or ]");
        }
    }

    // Valid until the next string value is read.
    std::string_view readStringView();
    std::string readString() { return std::string(readStringView()); }
    std::optional<std::string> readOptionalString();

    bool readBool();
    // An integral number, also when written with a fraction ("3.0").
    int64_t readInt();
    double readDouble();

    Uuid readUuid();
    // Exactly the stored form ("2026-01-02T03:04:05Z").
    Date readDate();
    Url readUrl();
    std::optional<Url> readOptionalUrl();

    // Skips one value of any kind, checking its syntax. Nesting is followed
    // with a stack of brackets rather than recursion, so no text can exhaust
    // the call stack.
    void skipValue();

private:
    void skipSpace()
    {
        while (m_position != m_end && (*m_position == ' ' || *m_position == '\n' || *m_position == '\r' || *m_position == '\t'))
            ++m_position;
    }

    char peek()
    {
        skipSpace();
        if (m_position == m_end)
            fail("unexpected end of text");
        return *m_position;
    }

    void expectLiteral(std::string_view literal);
    std::string_view readKey();
    std::string_view scanString(std::string& scratch);
    void skipUtf8Sequence();
    void appendEscape(std::string& out);
    uint32_t readHex4();
    void scanDigits();
    std::string_view scanNumber(bool& integral);

    const char* m_position;
    const char* m_end;
    std::string m_scratch;
    std::string m_keyScratch;
};

}
