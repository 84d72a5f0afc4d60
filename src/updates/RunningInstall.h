// The program that runs now: whether it runs from an install unit (a
// "Vantrel" folder with "vantrel-bundle.json", the program in its "bin"
// folder), whether the user may replace that folder, and its identifier,
// version and build. A program run from its build tree or installed by the
// system is no install unit: it checks for updates but never replaces
// itself.
#pragma once

#include <optional>
#include <string>

namespace vantrel {

struct RunningInstall {
    // The "Vantrel" folder when the program runs from one.
    std::optional<std::string> bundlePath;
    // The user may rename the folder and write beside it.
    bool userWritable { false };
    std::string identifier;
    // The version people see ("1.4") and the build number: the install
    // unit's, else the build's own.
    std::string shortVersion;
    std::string buildVersion;

    // The install the executable at `executablePath` belongs to.
    static RunningInstall detect(const std::string& executablePath);
    // The install unit at `bundlePath` (for tests and the detection).
    static std::optional<RunningInstall> forBundle(const std::string& bundlePath);
    // A program outside any install unit: the build's own version.
    static RunningInstall outsideBundle();

    // The version text; "1.0" when there is none.
    std::string appShortVersion() const;
    // The build number; 1 when it is not a decimal integer.
    int64_t appBuildNumber() const;

    // The program inside the install unit.
    static std::string executableIn(const std::string& bundlePath);

    // Whether to offer moving the program to the Applications folder: only
    // for an install unit that runs from elsewhere (straight from the
    // Downloads folder or a removable medium, say); never for one under
    // "/usr/" or "/opt/", nor for a program outside a unit, which a package
    // manager or a build tree owns.
    bool offersInstallPrompt(const std::string& homeFolder) const;
    // Where that move puts the unit: "<home>/Applications/Vantrel".
    static std::string applicationsDestination(const std::string& homeFolder);
};

}
