// A strict pull reader over one JSON text, for the stored files. It accepts
// RFC 8259 JSON only (valid UTF-8, no trailing commas, nothing after the
// value) and hands values straight from the text without building a tree.
// The text is indexed by simdjson's On-Demand reader, which validates the
// UTF-8 of the whole text and walks it without recursion; values the
// decoders skip are checked by a strict scanner of our own, so an unknown
// key cannot smuggle malformed JSON into a file that is then accepted.
// Every failure throws DecodeError; the decoder of a whole file catches it
// and rejects the file.
//
// Texts past their length limit (storage/StoredLimits.h) are cut or refuse
// their record; a DecodeCutWatch on the decoding thread hears of it.
#pragma once

#include "platform/Date.h"
#include "platform/Url.h"
#include "platform/Uuid.h"
#include "storage/Json.h"
#include "storage/StoredLimits.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vantrel {

// While it lives, counts the texts cut and the records refused by the
// decodes that run on its thread, so the loader can keep a copy of a file
// that did not load whole. Watches nest; the innermost one counts.
class DecodeCutWatch {
public:
    DecodeCutWatch();
    ~DecodeCutWatch();
    DecodeCutWatch(const DecodeCutWatch&) = delete;
    DecodeCutWatch& operator=(const DecodeCutWatch&) = delete;

    size_t cuts() const { return m_cuts; }

    // Counts one cut on the thread's innermost watch, when there is one.
    static void noteCut();

private:
    DecodeCutWatch* m_outer;
    size_t m_cuts { 0 };
};

class JsonCursor {
public:
    // Indexes the text; throws DecodeError when it is empty, is not valid
    // UTF-8 or holds an unescaped control character in a string.
    explicit JsonCursor(std::string_view text);
    ~JsonCursor();
    JsonCursor(const JsonCursor&) = delete;
    JsonCursor& operator=(const JsonCursor&) = delete;

    [[noreturn]] static void fail(const char* what);

    // Only white space may follow the value.
    void finish();

    // Reads a null when one comes next.
    bool readNullIfPresent();

    // Calls `member(key)` for each key of an object; `member` reads or skips
    // the value.
    template<typename Member>
    void forEachMember(Member&& member)
    {
        forEachMember(Visitor<std::string_view>(member));
    }

    // Calls `element()` for each element of an array; it reads or skips it.
    template<typename Element>
    void forEachElement(Element&& element)
    {
        forEachElement(Visitor<>(element));
    }

    // Valid as long as the cursor lives.
    std::string_view readStringView();
    std::string readString() { return std::string(readStringView()); }
    std::optional<std::string> readOptionalString();

    // Text that stays meaningful when shortened (a name, a title): cut to
    // `limit` bytes on a character boundary.
    std::string readText(size_t limit);
    std::optional<std::string> readOptionalText(size_t limit);
    // Text that would mean something else once cut (a path, an id, a host):
    // past `limit` bytes the record being read is refused (see readRecord)
    // and the result is empty.
    std::string readBoundedText(size_t limit);
    std::optional<std::string> readOptionalBoundedText(size_t limit);

    bool readBool();
    // An integral number, also when written with a fraction ("3.0").
    int64_t readInt();
    double readDouble();

    Uuid readUuid();
    // Exactly the stored form ("2026-01-02T03:04:05Z").
    Date readDate();
    // An address longer than any the web engines load refuses its record.
    Url readUrl();
    std::optional<Url> readOptionalUrl();

    // Reads one record with `read`; none when one of its fields refused it
    // for its length (the cut watch hears of it). Records nest: a refused
    // sub-record does not refuse its parent.
    template<typename Read>
    auto readRecord(Read&& read) -> std::optional<std::invoke_result_t<Read&>>
    {
        bool outer = std::exchange(m_refused, false);
        auto record = read();
        bool refused = std::exchange(m_refused, outer);
        if (refused)
            return std::nullopt;
        return record;
    }

    // Skips one value of any kind, checking its syntax strictly and without
    // recursion, so no nesting can exhaust the call stack.
    void skipValue();

private:
    // A non-owning, non-allocating reference to a callable.
    template<typename... Arguments>
    class Visitor {
    public:
        template<typename Callable>
        explicit Visitor(Callable& callable)
            : m_callable(&callable)
            , m_call([](void* callable, Arguments... arguments) { (*static_cast<Callable*>(callable))(arguments...); })
        {
        }
        void operator()(Arguments... arguments) const { m_call(m_callable, arguments...); }

    private:
        void* m_callable;
        void (*m_call)(void*, Arguments...);
    };

    void forEachMember(Visitor<std::string_view> member);
    void forEachElement(Visitor<> element);
    void refuseRecord();

    struct State;
    std::unique_ptr<State> m_state;
    bool m_refused { false };
};

}
