// The settings enumerations. Each is stored in the user defaults as its raw
// value, which is its case name; the raw value is also its id.
#pragma once

#include "platform/Url.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

namespace vantrel {

// The agents' model backend.
enum class AIBackendKind { apple, ollama, openAICompatible, cloud };
// What a newly connected external screen does: start TV mode, ask, nothing.
enum class TVPolicy { always, ask, never };
// The backdrop drawn behind the chrome.
enum class BackgroundKind { none, white, scene, image, video, mountain };
// Looks of the translucent chrome.
enum class GlassStyle { clear, standard, frosted };
// Where the window gradient comes from.
enum class GlassMode { preset, custom, dayCycle };
// The web search services of the command bar.
enum class SearchEngine { duckduckgo, startpage, qwant, ecosia, google };
// Whether a closed tab is kept in the Logbook.
enum class LogbookPolicy { always, ask, never };
// Tabs in a sidebar or in a top bar.
enum class LayoutMode { sidebar, top };

// Each enumeration's cases in declaration order, with their raw values in
// the same order (the enumerators are numbered from 0).
template<typename E>
struct SettingsEnumCases;

template<>
struct SettingsEnumCases<AIBackendKind> {
    using enum AIBackendKind;
    static constexpr std::array cases { apple, ollama, openAICompatible, cloud };
    static constexpr std::array<std::string_view, 4> rawValues { "apple", "ollama", "openAICompatible", "cloud" };
};

template<>
struct SettingsEnumCases<TVPolicy> {
    using enum TVPolicy;
    static constexpr std::array cases { always, ask, never };
    static constexpr std::array<std::string_view, 3> rawValues { "always", "ask", "never" };
};

template<>
struct SettingsEnumCases<BackgroundKind> {
    using enum BackgroundKind;
    static constexpr std::array cases { none, white, scene, image, video, mountain };
    static constexpr std::array<std::string_view, 6> rawValues { "none", "white", "scene", "image", "video", "mountain" };
};

template<>
struct SettingsEnumCases<GlassStyle> {
    using enum GlassStyle;
    static constexpr std::array cases { clear, standard, frosted };
    static constexpr std::array<std::string_view, 3> rawValues { "clear", "standard", "frosted" };
};

template<>
struct SettingsEnumCases<GlassMode> {
    using enum GlassMode;
    static constexpr std::array cases { preset, custom, dayCycle };
    static constexpr std::array<std::string_view, 3> rawValues { "preset", "custom", "dayCycle" };
};

template<>
struct SettingsEnumCases<SearchEngine> {
    using enum SearchEngine;
    static constexpr std::array cases { duckduckgo, startpage, qwant, ecosia, google };
    static constexpr std::array<std::string_view, 5> rawValues { "duckduckgo", "startpage", "qwant", "ecosia", "google" };
};

template<>
struct SettingsEnumCases<LogbookPolicy> {
    using enum LogbookPolicy;
    static constexpr std::array cases { always, ask, never };
    static constexpr std::array<std::string_view, 3> rawValues { "always", "ask", "never" };
};

template<>
struct SettingsEnumCases<LayoutMode> {
    using enum LayoutMode;
    static constexpr std::array cases { sidebar, top };
    static constexpr std::array<std::string_view, 2> rawValues { "sidebar", "top" };
};

template<typename E>
concept SettingsEnum = std::is_enum_v<E> && requires { SettingsEnumCases<E>::cases; };

// The text stored for a case ("dayCycle", "openAICompatible").
template<SettingsEnum E>
constexpr std::string_view rawValue(E value)
{
    static_assert(SettingsEnumCases<E>::cases.size() == SettingsEnumCases<E>::rawValues.size());
    return SettingsEnumCases<E>::rawValues[static_cast<std::size_t>(value)];
}

// The case whose raw value is exactly `text` (case-sensitive); none for any
// other text.
template<SettingsEnum E>
constexpr std::optional<E> enumFromRaw(std::string_view text)
{
    for (E value : SettingsEnumCases<E>::cases) {
        if (rawValue(value) == text)
            return value;
    }
    return std::nullopt;
}

// Every case in declaration order.
template<SettingsEnum E>
constexpr std::span<const E> allCases()
{
    return SettingsEnumCases<E>::cases;
}

// The engine's results page for `query`. The query is percent-encoded from
// its UTF-8 bytes outside letters, digits and "-._~", so "c++" or "a&b" are
// searched as typed instead of being split by the engine.
Url searchURL(SearchEngine engine, std::string_view query);

}
