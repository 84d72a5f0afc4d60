// The start-up and quit work of subsystems that join the program later (the
// content shield's rule lists, the updater, the TV mode, the phone remote,
// the application icon, the extensions, the Dropzone). Each installs its
// hook once, before the application starts; a hook that is not installed is
// skipped, and nothing pretends its work was done.
#pragma once

#include <functional>

namespace vantrel::LaunchHooks {

// Compiles and installs the shield's content rule lists, then calls
// `finished` on the main thread (also when compiling failed).
inline std::function<void(std::function<void()> finished)> startContentRules;
// The updater's automatic check, when one is due.
inline std::function<void()> autoCheckForUpdates;
// Starts watching screens and game controllers for the TV mode.
inline std::function<void()> observeScreensAndControllers;
// Starts the phone remote-control server when the user enabled it.
inline std::function<void()> startRemoteServer;
// Applies the chosen application icon.
inline std::function<void()> applyAppIcon;
// Loads the installed-extension list, then the enabled extensions.
inline std::function<void()> loadExtensionList;
inline std::function<void()> loadEnabledExtensions;

// Quit: deletes this session's Dropzone folder; installs a downloaded update
// that is ready (without relaunching); sets the chosen icon on the
// installed program.
inline std::function<void()> removeDropzoneSessionFolder;
inline std::function<void()> installReadyUpdate;
inline std::function<void()> setInstalledIcon;

// Set by the factory reset when it begins; the quit then saves nothing.
inline bool factoryResetRunning = false;
// Factory reset: takes back the icon the program set on its installed
// desktop entry.
inline std::function<void()> removeInstalledIcon;

}
