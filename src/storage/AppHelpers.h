// Small helpers beside the settings store used across the program: relaunch,
// appearance, the part of the day, and the language of the program's texts.
#pragma once

#include "platform/Date.h"

#include <functional>
#include <string>
#include <vector>

namespace vantrel {

// Saves the browser session at once, starts a new instance that waits for
// this process to end first, then quits.
void relaunchApp();

// The argument vector of the relaunch helper: a shell that waits (bounded)
// until `pid` has exited, then starts `executable`. Data travel as
// arguments, never inside the script text.
std::vector<std::string> relaunchCommand(const std::string& executable, int pid);

// Hooks the application shell fills in: writing the session at once before a
// relaunch, and how the window's appearance is applied.
void setSessionSaverForRelaunch(std::function<void()> saver);
enum class Appearance { Dark, Light, System };
void setAppearanceApplier(std::function<void(Appearance)> applier);

// "dark" → Dark, "light" → Light, anything else → follow the system.
Appearance appearanceForMode(const std::string& mode);
void applyAppearance(const std::string& mode);
// Queues applyAppearance on the next turn of the main queue.
void scheduleAppearanceApply(const std::string& mode);

// "jour", "coucher" or "nuit" for the hour of `date` in the local time zone
// when `mode` is exactly "auto"; any other mode is returned unchanged.
std::string dayPhase(const std::string& mode, Date date);
// The same for an hour from 0 to 23.
std::string dayPhaseForHour(int hour);

// The language of the program's own texts: the first of the user's languages
// that the program has texts for; "fr" when none.
std::string preferredLocalization();
std::string preferredLocalization(const std::vector<std::string>& userLanguages, const std::vector<std::string>& available);
// The languages the program carries texts for (French first).
std::vector<std::string> availableLocalizations();

}
