// Whether Vantrel is the desktop's default web browser, and asking the
// desktop to make it so: our stand-in for the system's default-application
// registration, over GIO's default applications (the desktop's shared
// "mimeapps.list" file). Nothing here is stored by the program: the desktop
// owns the answer, so callers ask again whenever they need it.
// Main thread only.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace vantrel::DefaultBrowser {

// The program's desktop entry, as the desktop knows it.
inline constexpr const char* desktopFileID = "studio.quilm.Vantrel.desktop";

// What the program registers for, in this order.
inline constexpr std::array<const char*, 3> registeredTypes { "x-scheme-handler/http", "x-scheme-handler/https", "text/html" };

// Whether the application that would open an https address is the one whose
// desktop entry is `desktopID`. False when no application opens https.
// Answers at once.
bool isDefaultBrowser(const std::string& desktopID = desktopFileID);

// Asks the desktop to open http and https addresses and HTML files with the
// application of `desktopID`, one registration after the other, each on its
// own turn of the main loop, then calls `completion` once on the main loop,
// whether or not the registrations succeeded. When the desktop knows no
// entry of that id (a start from anywhere but an installed copy), the
// user's own entry for the running program is written first and the
// registrations wait until the desktop has read it. Returns at once.
// `completion` receives none when the desktop now opens https addresses with
// that application, else the French text that says it did not (an entry
// that cannot be written, a settings file that cannot be written): a
// failure is never reported as success. Two requests run independently,
// each calling its own completion once.
void makeDefaultBrowser(std::function<void(std::optional<std::string> failure)> completion, const std::string& desktopID = desktopFileID);

}
