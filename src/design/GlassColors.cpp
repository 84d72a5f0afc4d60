/*
 * Turns the settings, an optional preset id and a moment into the two glass colours, then into a
 * dark or light verdict. A date becomes a fractional local hour, the hour an interval between two
 * keyframes, and the interval two blended colours. The verdict takes the same path when it needs
 * the colours, so a day cycle can flip the chrome as the hours pass.
 */
#include "design/GlassColors.h"

#include "design/GlassPreset.h"
#include "storage/SettingsStore.h"

#include <glib.h>

#include <algorithm>
#include <chrono>

namespace vantrel {

namespace {

GlassColorPair presetColors(const GlassPreset& preset)
{
    return { Color::fromHex(preset.start), Color::fromHex(preset.end) };
}

// Hour and minute of `date` in the local time zone.
double localHourOfDay(Date date)
{
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
    GDateTime* local = g_date_time_new_from_unix_local(seconds);
    if (!local)
        return 0;
    // 15:30 becomes 15.5; dividing by 60.0 rather than 60 keeps the minutes from being truncated.
    double hour = g_date_time_get_hour(local) + g_date_time_get_minute(local) / 60.0;
    g_date_time_unref(local);
    return hour;
}

}

const std::array<DayCycleKeyframe, 9>& dayCycleKeyframes()
{
    static const std::array<DayCycleKeyframe, 9> keyframes { {
        { 0, "#141B3C", "#2B1E5A" },
        { 5, "#2E2A5C", "#6B4C8C" },
        { 6.5, "#FF9A8B", "#6A82FB" },
        { 9, "#89F7FE", "#66A6FF" },
        { 13, "#A1E9FF", "#4FACFE" },
        { 17, "#FBD786", "#F7797D" },
        { 19.5, "#FF6E7F", "#5B247A" },
        { 21.5, "#3A1C71", "#1D2671" },
        { 24, "#141B3C", "#2B1E5A" },
    } };
    return keyframes;
}

DayCycleInterval dayCycleInterval(double hour)
{
    const auto& keyframes = dayCycleKeyframes();
    size_t index = 0;
    // The last keyframe is only ever the end of an interval.
    for (size_t row = 1; row + 1 < keyframes.size(); ++row) {
        // The rows must stand in ascending order, as the last one at or before the hour wins. Hour
        // 11 stops at index 3 (hour 9) and gives a fraction of (11 - 9) / 4 = 0.5.
        if (keyframes[row].hour <= hour)
            index = row;
    }
    // The floor of 0.01 keeps two keyframes at the same hour from dividing by zero.
    double span = std::max(keyframes[index + 1].hour - keyframes[index].hour, 0.01);
    return { index, (hour - keyframes[index].hour) / span };
}

GlassColorPair dayCycleColorsAtHour(double hour)
{
    const auto& keyframes = dayCycleKeyframes();
    auto [index, fraction] = dayCycleInterval(hour);
    const auto& from = keyframes[index];
    const auto& to = keyframes[index + 1];
    return {
        Color::fromHex(from.start).blended(Color::fromHex(to.start), fraction),
        Color::fromHex(from.end).blended(Color::fromHex(to.end), fraction),
    };
}

GlassColorPair dayCycleColors(Date date)
{
    return dayCycleColorsAtHour(localHourOfDay(date));
}

GlassColorPair glassColors(const SettingsStore& settings, const std::optional<std::string>& presetID, Date date)
{
    if (presetID) {
        if (const auto* preset = GlassPreset::withID(*presetID))
            return presetColors(*preset);
    }
    switch (settings.glassMode.get()) {
    case GlassMode::custom:
        return { Color::fromHex(settings.customStart.get()), Color::fromHex(settings.customEnd.get()) };
    case GlassMode::dayCycle:
        return dayCycleColors(date);
    case GlassMode::preset:
        break;
    }
    // A stored id that matches no preset gives the first of the table, so the lookup's null is
    // never dereferenced.
    const auto* preset = GlassPreset::withID(settings.glassPreset.get());
    return presetColors(preset ? *preset : GlassPreset::all().front());
}

bool isDarkTheme(const SettingsStore& settings, const std::optional<std::string>& presetID, Date date)
{
    const auto& mode = settings.appearanceMode.get();
    if (mode == "dark")
        return true;
    if (mode == "light")
        return false;
    if (settings.backgroundKind.get() == BackgroundKind::none && !presetID && settings.glassTint.get() < 0.25)
        return settings.systemDark.get();
    auto [start, end] = glassColors(settings, presetID, date);
    // Luminances of 0.6 and 0.2 average 0.4 and give a dark chrome; a mean of exactly 0.45 gives a
    // light one.
    return (start.luminance() + end.luminance()) * 0.5 < 0.45;
}

}
