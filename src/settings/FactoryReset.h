// The factory reset: puts the program back to its first day. In this order
// it marks the process as resetting (the quit path then saves nothing),
// removes every kind of website data of the current profile and waits for
// it, stops every write of the program, deletes the current profile's saved
// passwords when asked, deletes the current profile's data folder (for the
// default profile, the whole application folder with every other profile),
// removes every preference with its file and the icon set on the installed
// program, starts a fresh copy that waits for this process to end, and ends
// the process at once. Main thread only; never returns to a caller's state.
#pragma once

#include <functional>
#include <string>

namespace vantrel {

class FactoryReset {
public:
    enum class Passwords {
        kept,
        deleted,
    };

    // Each step of the reset, so tests can put recorders in place of the
    // ones that end the process.
    struct Steps {
        std::function<void()> markRunning;
        // Calls `done` once WebKit has removed the profile's website data.
        std::function<void(std::function<void()> done)> clearWebsiteData;
        // No debounced save, no preference, no file of the program is
        // written from now on.
        std::function<void()> stopWriting;
        // Whether every saved password of the current profile is gone.
        std::function<bool()> deletePasswords;
        // Some passwords stayed (a locked keyring that was not unlocked):
        // the person retries (true) or goes on without them (false).
        std::function<void(std::function<void(bool retry)> answer)> passwordsLeft;
        std::function<void()> removeDataFolder;
        std::function<void()> removePreferences;
        std::function<void()> removeInstalledIcon;
        std::function<void()> relaunch;
        std::function<void()> exit;
    };

    // The program's own steps.
    static Steps standardSteps();

    static void run(Passwords passwords, Steps steps);

    // Whether `folder` is one the reset may delete: the application folder
    // itself or "Profiles/<UUID>" inside it, and only when the application
    // folder is a clean absolute path ending in "Vantrel" that is neither
    // "/" nor the home folder. Never an empty or relative path.
    static bool isRemovableDataFolder(const std::string& folder, const std::string& applicationFolder, const std::string& homeFolder);

    // Deletes the current profile's data folder under `applicationFolder`
    // when it is removable; returns whether it was deleted.
    static bool removeProfileFolder(const std::string& dataFolder, const std::string& applicationFolder, const std::string& homeFolder);
};

}
