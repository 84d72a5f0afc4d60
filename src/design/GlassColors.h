// The two colours of the window's glass and the choice between a dark and a
// light chrome. The colours come from a workspace tint when it names a preset,
// else from the user's glass mode: a preset, two custom colours, or the day
// cycle, whose colours follow the local clock.
#pragma once

#include "design/Color.h"
#include "platform/Date.h"

#include <array>
#include <optional>
#include <string>

namespace vantrel {

class SettingsStore;

struct GlassColorPair {
    Color start;
    Color end;

    friend bool operator==(const GlassColorPair&, const GlassColorPair&) = default;
};

struct DayCycleKeyframe {
    double hour;
    const char* start;
    const char* end;
};

// Nine keyframes; the last repeats the first at hour 24 so that the night
// colours continue past midnight.
const std::array<DayCycleKeyframe, 9>& dayCycleKeyframes();

// Where an hour of the day (0 ≤ hour < 24) falls between the keyframes: the
// index of the keyframe before it and the fraction towards the next.
struct DayCycleInterval {
    size_t index = 0;
    double fraction = 0;
};
DayCycleInterval dayCycleInterval(double hour);

// The day cycle's colours at an hour of the day (hour + minute / 60).
GlassColorPair dayCycleColorsAtHour(double hour);
// The same at a date, read in the local time zone; seconds are ignored.
GlassColorPair dayCycleColors(Date date);

// The glass colours for `settings`. A `presetID` naming a preset wins (callers
// pass the current workspace's tint); one that names no preset is ignored.
GlassColorPair glassColors(const SettingsStore& settings, const std::optional<std::string>& presetID, Date date);

// Whether the chrome is drawn dark: the appearance mode when it is "dark" or
// "light"; the system's appearance when nothing colours the window strongly
// (no backdrop, no tint, a glass tint under 0.25); otherwise whether the mean
// luminance of the glass colours is under 0.45.
bool isDarkTheme(const SettingsStore& settings, const std::optional<std::string>& presetID, Date date);

}
