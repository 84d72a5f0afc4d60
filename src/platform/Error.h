// The program's error value: {domain "Vantrel", code, French message}.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace vantrel {

// Carries failures as plain values: an Expected holds either a result or an Error, and callers
// test which before reading it.
struct Error {
    std::string domain { "Vantrel" };
    int code { 0 };
    std::string message;

    static Error make(int code, std::string message) { return Error { "Vantrel", code, std::move(message) }; }
    // Compares the message too, so equal codes with different texts are unequal.
    friend bool operator==(const Error&, const Error&) = default;
};

// A value or the error that kept it from being made.
template<typename T>
class Expected {
public:
    // Implicit, like the Error one, so a function can return either directly.
    Expected(T value)
        : m_storage(std::move(value))
    {
    }
    Expected(Error error)
        : m_storage(std::move(error))
    {
    }

    bool hasValue() const { return std::holds_alternative<T>(m_storage); }
    // Tests presence only: an Expected<bool> holding false is true here.
    explicit operator bool() const { return hasValue(); }
    // Throws std::bad_variant_access when an error is held.
    T& value() { return std::get<T>(m_storage); }
    const T& value() const { return std::get<T>(m_storage); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const Error& error() const { return std::get<Error>(m_storage); }

private:
    std::variant<T, Error> m_storage;
};

}
