// The failures of the model backends: an AIError with its French text, the
// cloud's missing-model signal, or the platform's own error (network, JSON).
// Errors are values: nothing is thrown across the backend interface.
#pragma once

#include "platform/Error.h"

#include <string>
#include <utility>
#include <variant>

namespace vantrel {

struct AIError {
    enum class Kind { unavailable, notLocal, badResponse, contextTooLong };

    Kind kind { Kind::unavailable };
    // The ready text of an unavailable error; empty for the other kinds.
    std::string message;

    static AIError unavailable(std::string message) { return { Kind::unavailable, std::move(message) }; }
    static AIError notLocal() { return { Kind::notLocal, {} }; }
    static AIError badResponse() { return { Kind::badResponse, {} }; }
    static AIError contextTooLong() { return { Kind::contextTooLong, {} }; }

    // The text shown to the user.
    std::string description() const;

    friend bool operator==(const AIError&, const AIError&) = default;
};

// The provider does not know the model asked for. The cloud backend recovers
// from it; it has no text of its own.
struct CloudModelMissing {
    std::string description() const;
    friend bool operator==(const CloudModelMissing&, const CloudModelMissing&) = default;
};

using AIFailure = std::variant<AIError, CloudModelMissing, Error>;

// The text of any failure, as the user sees it.
std::string describe(const AIFailure& failure);

// Codes of the platform errors the backends make themselves.
enum class AIPlatformErrorCode : int {
    jsonUnreadable = 200,
    jsonUnwritable,
};

// The data were not JSON of the expected shape.
Error jsonReadError();
// A request body could not be written as JSON.
Error jsonWriteError();

// A value or the failure that kept it from being made.
template<typename T>
class AIResult {
public:
    AIResult(T value)
        : m_storage(std::in_place_index<0>, std::move(value))
    {
    }
    AIResult(AIFailure failure)
        : m_storage(std::in_place_index<1>, std::move(failure))
    {
    }
    AIResult(AIError error)
        : AIResult(AIFailure(std::move(error)))
    {
    }
    AIResult(CloudModelMissing missing)
        : AIResult(AIFailure(missing))
    {
    }
    AIResult(Error error)
        : AIResult(AIFailure(std::move(error)))
    {
    }

    bool hasValue() const { return m_storage.index() == 0; }
    explicit operator bool() const { return hasValue(); }
    T& value() { return std::get<0>(m_storage); }
    const T& value() const { return std::get<0>(m_storage); }
    const AIFailure& failure() const { return std::get<1>(m_storage); }

private:
    std::variant<T, AIFailure> m_storage;
};

}
