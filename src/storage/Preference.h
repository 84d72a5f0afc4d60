// One user preference: its value in memory, observed, and written under its
// user-defaults key on every assignment. Views connect to changed(); the
// settings store owns every preference of the program.
#pragma once

#include "platform/Defaults.h"
#include "storage/SettingsEnums.h"

#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vantrel {

// How each kind of preference value is compared and stored.
namespace PreferenceValue {

// Texts compare by Unicode canonical equivalence, so a composed "é" equals an
// "e" followed by a combining accent; lists compare element by element in
// order. Doubles compare numerically (a NaN equals nothing).
bool equal(const std::string& a, const std::string& b);
bool equal(const std::optional<std::string>& a, const std::optional<std::string>& b);
bool equal(const std::vector<std::string>& a, const std::vector<std::string>& b);
template<typename T>
    requires std::is_arithmetic_v<T> || std::is_enum_v<T>
bool equal(T a, T b)
{
    return a == b;
}

void write(Defaults& defaults, const std::string& key, bool value);
void write(Defaults& defaults, const std::string& key, int64_t value);
void write(Defaults& defaults, const std::string& key, double value);
void write(Defaults& defaults, const std::string& key, const std::string& value);
// None removes the key.
void write(Defaults& defaults, const std::string& key, const std::optional<std::string>& value);
void write(Defaults& defaults, const std::string& key, const std::vector<std::string>& value);
template<SettingsEnum E>
void write(Defaults& defaults, const std::string& key, E value)
{
    defaults.setString(key, std::string(rawValue(value)));
}

}

template<typename T>
class Preference {
public:
    // Runs after the value is written, on every assignment.
    using SideEffect = std::function<void(const T&)>;

    Preference(Defaults& defaults, std::string key, T loadedValue, SideEffect sideEffect = {})
        : m_defaults(defaults)
        , m_key(std::move(key))
        , m_value(std::move(loadedValue))
        , m_sideEffect(std::move(sideEffect))
    {
    }

    Preference(const Preference&) = delete;
    Preference& operator=(const Preference&) = delete;

    const T& get() const { return m_value; }
    operator const T&() const { return m_value; }
    const std::string& key() const { return m_key; }

    // Assigns, writes the key (even when the value is unchanged, so an absent
    // key becomes present), runs the side effect, and tells observers only
    // when the value really differs from the previous one.
    void set(T value)
    {
        bool differs = !PreferenceValue::equal(m_value, value);
        m_value = std::move(value);
        PreferenceValue::write(m_defaults, m_key, m_value);
        if (m_sideEffect)
            m_sideEffect(m_value);
        if (differs)
            m_changed.emit();
    }

    sigc::signal<void()>& changed() { return m_changed; }

private:
    friend class SettingsStore;

    // Loading fixes some values in memory only, without writing or notifying.
    void replaceLoadedValue(T value) { m_value = std::move(value); }

    Defaults& m_defaults;
    std::string m_key;
    T m_value;
    SideEffect m_sideEffect;
    sigc::signal<void()> m_changed;
};

}
