/*
 * Reads one JSON text from front to back over simdjson's On-Demand document. The constructor
 * copies the text into a padded buffer and points the state's `current` at the root; a read takes
 * whatever `current` points at, and the two forEach methods move it to a child for the length of
 * one callback. On-Demand parses lazily, so skipValue runs the text it passes over through
 * StrictSyntax. Values must be read in text order, with finish called last. The buffers and the
 * cut watch belong to a thread, so a cursor or watch must end on the thread that made it.
 */
#include "storage/JsonCursor.h"

#include <simdjson.h>

#include <cmath>
#include <cstring>

namespace vantrel {

namespace ondemand = simdjson::ondemand;

namespace {

// Head of a linked chain: each watch holds the one outside it in m_outer, so the chain needs no
// allocation.
thread_local DecodeCutWatch* innermostWatch = nullptr;

bool isSpace(char c)
{
    // Only the four characters JSON allows. std::isspace would also take vertical tab and form
    // feed.
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Checks that a text is exactly one JSON value (white space around it
// allowed) by RFC 8259's grammar. Nesting is followed with a stack of
// brackets rather than recursion. The text's UTF-8 has already been
// validated by the indexer, so bytes past ASCII pass as they are.
class StrictSyntax {
public:
    // Keeps pointers into the text, not a copy, so the text must outlive the check.
    explicit StrictSyntax(std::string_view text)
        : m_position(text.data())
        , m_end(text.data() + text.size())
    {
    }

    // For {"a":[1,2]} the stack grows to "{" and then "{[". The comma after 1 leads to the next
    // value, "]" pops to "{", "}" pops to empty, and only white space may then remain.
    void checkOneValue()
    {
        std::string open;
        for (;;) {
            char c = peek();
            if (c == '{' || c == '[') {
                ++m_position;
                // An empty object or array counts as a finished value and is never pushed. This is
                // the only place a bracket may close without a value before it, so [1,] and
                // {"a":1,} both fail.
                if (peek() == (c == '{' ? '}' : ']')) {
                    ++m_position;
                } else {
                    open.push_back(c);
                    if (c == '{')
                        key();
                    continue;
                }
            } else if (c == '"') {
                string();
            } else if (c == 't') {
                literal("true");
            } else if (c == 'f') {
                literal("false");
            } else if (c == 'n') {
                literal("null");
            } else {
                // Takes every other character too: a stray "]" or "x" fails in digits() because no
                // digit is there.
                number();
            }
            // After a value: close what ends here, or go on to the next one.
            for (;;) {
                // Tested before peek(), which would throw at the end of the text, where a complete
                // outermost value rightly stops.
                if (open.empty()) {
                    skipSpace();
                    if (m_position != m_end)
                        JsonCursor::fail("text after a value");
                    return;
                }
                char next = peek();
                ++m_position;
                if (next == ',') {
                    if (open.back() == '{')
                        key();
                    // Leaves the inner loop only; the outer one then reads the value after the
                    // comma.
                    break;
                }
                if (next != (open.back() == '{' ? '}' : ']'))
                    JsonCursor::fail("expected , or a closing bracket");
                open.pop_back();
            }
        }
    }

private:
    void skipSpace()
    {
        while (m_position != m_end && isSpace(*m_position))
            ++m_position;
    }

    char peek()
    {
        skipSpace();
        if (m_position == m_end)
            JsonCursor::fail("unexpected end of text");
        return *m_position;
    }

    void key()
    {
        if (peek() != '"')
            JsonCursor::fail("expected a key");
        string();
        if (peek() != ':')
            JsonCursor::fail("expected :");
        ++m_position;
    }

    void literal(std::string_view word)
    {
        // The length is compared first so that the view never reaches past m_end. A longer word
        // such as "truex" passes here, and the caller then refuses the "x" that is left.
        if (static_cast<size_t>(m_end - m_position) < word.size() || std::string_view(m_position, word.size()) != word)
            JsonCursor::fail("unknown literal");
        m_position += word.size();
    }

    // At the opening quote.
    void string()
    {
        ++m_position;
        for (;;) {
            if (m_position == m_end)
                JsonCursor::fail("unterminated string");
            // Made unsigned so that UTF-8 bytes from 0x80 up do not turn negative where char is
            // signed and get taken for control characters below 0x20.
            unsigned char c = static_cast<unsigned char>(*m_position++);
            if (c == '"')
                return;
            if (c < 0x20)
                JsonCursor::fail("control character in a string");
            if (c == '\\')
                escape();
        }
    }

    // After a backslash.
    void escape()
    {
        if (m_position == m_end)
            JsonCursor::fail("unterminated string");
        char c = *m_position++;
        switch (c) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            return;
        case 'u':
            break;
        default:
            JsonCursor::fail("unknown escape");
        }
        uint32_t unit = hex4();
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (m_end - m_position < 2 || m_position[0] != '\\' || m_position[1] != 'u')
                JsonCursor::fail("unpaired surrogate");
            m_position += 2;
            uint32_t low = hex4();
            if (low < 0xDC00 || low > 0xDFFF)
                JsonCursor::fail("unpaired surrogate");
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            JsonCursor::fail("unpaired surrogate");
        }
    }

    uint32_t hex4()
    {
        if (m_end - m_position < 4)
            JsonCursor::fail("short \\u escape");
        uint32_t value = 0;
        // Each digit shifts the value by four bits: "00e9" gives 0, 0, 14 and then 14 * 16 + 9 =
        // 233. The position moves only once all four digits are good.
        for (int i = 0; i < 4; ++i) {
            char c = m_position[i];
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0)
                JsonCursor::fail("bad \\u escape");
            value = (value << 4) | static_cast<uint32_t>(digit);
        }
        m_position += 4;
        return value;
    }

    // Demands at least one digit, which is what refuses "1.", "1e" and a lone "-".
    void digits()
    {
        if (m_position == m_end || *m_position < '0' || *m_position > '9')
            JsonCursor::fail("expected a digit");
        while (m_position != m_end && *m_position >= '0' && *m_position <= '9')
            ++m_position;
    }

    void number()
    {
        // Read without an end check: the caller's peek() has already found a character here.
        if (*m_position == '-')
            ++m_position;
        // A leading zero stands alone. "012" stops after the 0, and the caller then refuses the
        // "1" where it expects a comma, a bracket or the end.
        if (m_position != m_end && *m_position == '0')
            ++m_position;
        else
            digits();
        if (m_position != m_end && *m_position == '.') {
            ++m_position;
            digits();
        }
        if (m_position != m_end && (*m_position == 'e' || *m_position == 'E')) {
            ++m_position;
            if (m_position != m_end && (*m_position == '+' || *m_position == '-'))
                ++m_position;
            digits();
        }
    }

    const char* m_position;
    const char* m_end;
};

}

DecodeCutWatch::DecodeCutWatch()
    : m_outer(innermostWatch)
{
    innermostWatch = this;
}

DecodeCutWatch::~DecodeCutWatch()
{
    // Correct only when watches end in the reverse order of their creation, as local variables do.
    // The count of an inner watch is not added to the outer one.
    innermostWatch = m_outer;
}

void DecodeCutWatch::noteCut()
{
    // Without a watch on this thread the cut goes uncounted and decoding carries on.
    if (innermostWatch)
        ++innermostWatch->m_cuts;
}

// The indexer's buffers, kept from one decode to the next on each thread: a
// start-up reads several files, and fresh buffers for each would cost more
// in page faults than the reading itself. Buffers grown for an unusually
// large file are let go after it.
struct Buffers {
    // Compared with the capacity including padding, so a text of exactly 8 MiB already goes over
    // it.
    static constexpr size_t keptCapacity = 8 * 1024 * 1024;

    ondemand::parser parser;
    std::unique_ptr<char[]> text;
    size_t textCapacity { 0 };
    // True while a cursor reads from these buffers. A second cursor must not copy its text over
    // them then.
    bool inUse { false };

    // The returned view leaves out the padding. The next copy into the same buffers overwrites the
    // text, so nothing may keep the view beyond its cursor.
    std::string_view copy(std::string_view source)
    {
        size_t needed = source.size() + simdjson::SIMDJSON_PADDING;
        if (needed > textCapacity) {
            text.reset(new char[needed]);
            textCapacity = needed;
        }
        std::memcpy(text.get(), source.data(), source.size());
        std::memset(text.get() + source.size(), 0, simdjson::SIMDJSON_PADDING);
        return std::string_view(text.get(), source.size());
    }

    void release()
    {
        inUse = false;
        if (textCapacity > keptCapacity) {
            text.reset();
            textCapacity = 0;
            // The parser has grown its own index for the large text; assigning a fresh one frees
            // that as well.
            parser = ondemand::parser();
        }
    }
};

Buffers& threadBuffers()
{
    // Built on a thread's first decode. No other thread uses it, so inUse needs no lock.
    thread_local Buffers buffers;
    return buffers;
}

struct JsonCursor::State {
    // The thread's buffers, or buffers of its own when a decode runs inside
    // another one.
    Buffers* buffers { nullptr };
    std::unique_ptr<Buffers> ownBuffers;
    ondemand::document document;
    // Stored here because `current` points at it for as long as the cursor is outside any child.
    ondemand::value root;
    // The value the next read takes.
    ondemand::value* current { nullptr };

    ondemand::value& value()
    {
        if (!current)
            fail("no value to read");
        return *current;
    }
};

JsonCursor::JsonCursor(std::string_view text)
    : m_state(std::make_unique<State>())
{
    auto& shared = threadBuffers();
    // Happens when a cursor is made while another on the same thread is still alive, for instance
    // inside a forEachMember callback.
    if (shared.inUse) {
        m_state->ownBuffers = std::make_unique<Buffers>();
        m_state->buffers = m_state->ownBuffers.get();
    } else {
        m_state->buffers = &shared;
    }
    m_state->buffers->inUse = true;
    // A byte order mark is tolerated, as other JSON readers do.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    // The indexer reads a few bytes past the end: it needs a padded copy.
    std::string_view padded = m_state->buffers->copy(text);
    auto& parser = m_state->buffers->parser;
    // get() returns an error code, and anything but zero counts as true. A root that is a lone
    // number, string or literal cannot be taken as a value, so a text such as 42 is refused here
    // as well.
    if (parser.iterate(padded.data(), padded.size(), padded.size() + simdjson::SIMDJSON_PADDING).get(m_state->document)
        || m_state->document.get_value().get(m_state->root)) {
        // No destructor runs for a constructor that throws.
        m_state->buffers->release();
        fail("not JSON, or neither an array nor an object");
    }
    m_state->current = &m_state->root;
}

JsonCursor::~JsonCursor()
{
    // The document refers to the parser and the text, so it is cleared before release() may free
    // or replace them.
    m_state->document = ondemand::document();
    m_state->buffers->release();
}

void JsonCursor::fail(const char* what)
{
    throw DecodeError(what);
}

void JsonCursor::finish()
{
    // Call it once the root has been read through: tokens still unread have a location and fail
    // just as trailing text does.
    const char* location = nullptr;
    // Past the last token, the document has no location left.
    if (m_state->document.current_location().get(location) != simdjson::OUT_OF_BOUNDS)
        fail("text after the value");
}

bool JsonCursor::readNullIfPresent()
{
    bool isNull = false;
    // Any other kind of value is left unread, which lets the optional readers go on to read it.
    // The error is for a word that starts like null but is not.
    if (m_state->value().is_null().get(isNull))
        fail("unknown literal");
    return isNull;
}

namespace {

// Points the cursor at a child value while it is read, and back at its
// parent afterwards, also when the read throws: a decoder that passes over
// one bad record (the profile list) goes on from the parent.
class CurrentValue {
public:
    // m_parent takes the old pointer before the body overwrites it. m_current is a reference, so
    // the change reaches the cursor's own state.
    CurrentValue(ondemand::value*& current, ondemand::value& child)
        : m_current(current)
        , m_parent(current)
    {
        m_current = &child;
    }
    ~CurrentValue() { m_current = m_parent; }
    CurrentValue(const CurrentValue&) = delete;
    CurrentValue& operator=(const CurrentValue&) = delete;

private:
    ondemand::value*& m_current;
    ondemand::value* m_parent;
};

}

// Members come in text order and none are merged: a key that occurs twice calls `member` twice.
void JsonCursor::forEachMember(Visitor<std::string_view> member)
{
    ondemand::object object;
    if (m_state->value().get_object().get(object))
        fail("expected an object");
    for (auto result : object) {
        if (result.error())
            fail("malformed object");
        ondemand::field field = std::move(result).value_unsafe();
        std::string_view key;
        if (field.unescaped_key().get(key))
            fail("malformed key");
        ondemand::value child = field.value();
        // Declared after `child` so that it is destroyed first, and `current` never points at a
        // dead value.
        CurrentValue reading(m_state->current, child);
        member(key);
    }
}

// On-Demand steps over an unread child without checking its syntax, so `element` has to call
// skipValue for what it does not want.
void JsonCursor::forEachElement(Visitor<> element)
{
    ondemand::array array;
    if (m_state->value().get_array().get(array))
        fail("expected an array");
    for (auto result : array) {
        if (result.error())
            fail("malformed array");
        ondemand::value child = std::move(result).value_unsafe();
        CurrentValue reading(m_state->current, child);
        element();
    }
}

// The view points at the parser's buffer of decoded strings, which a later decode on this thread
// reuses.
std::string_view JsonCursor::readStringView()
{
    std::string_view text;
    if (m_state->value().get_string().get(text))
        fail("expected a string");
    return text;
}

std::optional<std::string> JsonCursor::readOptionalString()
{
    if (readNullIfPresent())
        return std::nullopt;
    return readString();
}

std::string JsonCursor::readText(size_t limit)
{
    std::string_view text = readStringView();
    if (text.size() > limit)
        DecodeCutWatch::noteCut();
    return std::string(cutToLimit(text, limit));
}

std::optional<std::string> JsonCursor::readOptionalText(size_t limit)
{
    if (readNullIfPresent())
        return std::nullopt;
    return readText(limit);
}

// Sets a flag instead of throwing, so the callback reads the record's remaining fields and the
// cursor ends up past it. readRecord then drops the record. Two overlong fields in one record
// count as two cuts.
void JsonCursor::refuseRecord()
{
    m_refused = true;
    DecodeCutWatch::noteCut();
}

std::string JsonCursor::readBoundedText(size_t limit)
{
    std::string_view text = readStringView();
    if (text.size() > limit) {
        refuseRecord();
        // Only a placeholder: the record it goes into is dropped by readRecord.
        return {};
    }
    return std::string(text);
}

// An overlong text gives an empty string, not none; none stands for null alone.
std::optional<std::string> JsonCursor::readOptionalBoundedText(size_t limit)
{
    if (readNullIfPresent())
        return std::nullopt;
    return readBoundedText(limit);
}

bool JsonCursor::readBool()
{
    bool flag = false;
    if (m_state->value().get_bool().get(flag))
        fail("expected true or false");
    return flag;
}

int64_t JsonCursor::readInt()
{
    auto& value = m_state->value();
    int64_t integer = 0;
    auto error = value.get_int64().get(integer);
    if (!error)
        return integer;
    // These two errors can still mean a whole number in another notation or one too large for
    // int64_t; other errors are final.
    if (error != simdjson::INCORRECT_TYPE && error != simdjson::NUMBER_OUT_OF_RANGE)
        fail("not a number");
    // Written with a fraction or an exponent ("3.0", "1e3"): still an
    // integer when the number is whole.
    double number = 0;
    // "1e3" gives 1000 and "3.5" fails on the floor comparison. The bound stays just under the
    // int64_t maximum of about 9.22e18, beyond which the cast below would be undefined.
    if (value.get_double().get(number) || !std::isfinite(number) || number != std::floor(number) || std::fabs(number) >= 9.2e18)
        fail("not an integer");
    return static_cast<int64_t>(number);
}

double JsonCursor::readDouble()
{
    double number = 0;
    if (m_state->value().get_double().get(number) || !std::isfinite(number))
        fail("not a number");
    return number;
}

Uuid JsonCursor::readUuid()
{
    auto uuid = Uuid::parse(readStringView());
    if (!uuid)
        fail("not a UUID");
    return *uuid;
}

Date JsonCursor::readDate()
{
    auto date = parseIso8601(readStringView());
    if (!date)
        fail("not an ISO 8601 date");
    return *date;
}

Url JsonCursor::readUrl()
{
    std::string_view text = readStringView();
    // Measured before parsing, so an overlong address costs only its record, whereas one that does
    // not parse throws.
    if (text.size() > StoredLimits::address) {
        refuseRecord();
        return Url();
    }
    auto url = Url::parse(text);
    if (!url)
        fail("not a URL");
    return std::move(*url);
}

std::optional<Url> JsonCursor::readOptionalUrl()
{
    if (readNullIfPresent())
        return std::nullopt;
    return readUrl();
}

void JsonCursor::skipValue()
{
    auto& value = m_state->value();
    ondemand::json_type type;
    // Looks at the kind without consuming the value, which is still there for the branches below.
    if (value.type().get(type))
        fail("expected a value");
    std::string_view raw;
    switch (type) {
    case ondemand::json_type::array: {
        ondemand::array array;
        // raw_json() moves past the whole array and returns its text, brackets included, having
        // matched brackets without judging what lies between them.
        if (value.get_array().get(array) || array.raw_json().get(raw))
            fail("malformed array");
        break;
    }
    case ondemand::json_type::object: {
        ondemand::object object;
        if (value.get_object().get(object) || object.raw_json().get(raw))
            fail("malformed object");
        break;
    }
    default:
        // A single token; the enclosing array or object steps over it.
        raw = value.raw_json_token();
    }
    // A single token may carry trailing white space, which the check allows. It also catches a
    // broken literal such as "tru".
    StrictSyntax(raw).checkOneValue();
}

}
