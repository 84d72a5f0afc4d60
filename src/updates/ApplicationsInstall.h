// Moving the program into the user's Applications folder: a program started
// from an unpacked download (a sealed "Vantrel" folder anywhere but
// "~/Applications", "/usr" or "/opt") offers to install itself as
// "~/Applications/Vantrel". The copy goes into a hidden sibling of the
// destination first; only once it is complete does it take the
// destination's place, and only then does an older copy there go to the
// Trash. The user's desktop entry is pointed at the installed program, which
// is then started (after this process has ended) while this one quits. No
// toolkit here; the install prompt is the view over it.
#pragma once

#include "platform/Error.h"
#include "updates/RunningInstall.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

class ApplicationsInstall {
public:
    struct Dependencies {
        // The running install unit, and where it goes.
        std::string source;
        std::string destination;
        // The user's desktop entry of the program.
        std::string desktopEntry;
        // The entry to start from when the user has none yet.
        std::string shippedDesktopEntry;
        std::function<void()> scheduleSessionSave;
        // The process the installed program waits for; none: this one.
        std::optional<int> relaunchAfterProcess;
    };

    // The running program's install: its unit, "~/Applications/Vantrel", the
    // entry under $XDG_DATA_HOME/applications.
    static Dependencies forRunningProgram(std::function<void()> scheduleSessionSave);

    // Whether to offer the move: a sealed install unit outside the
    // Applications folder and the system's places.
    static bool shouldOffer(const RunningInstall& install, const std::string& homeFolder);
    // The same for the program that runs now (never from a build tree).
    static bool shouldOfferForRunningProgram();

    // Copies the unit at `source` to `destination` through a sibling folder
    // and swaps it in; an older copy at `destination` is put aside and only
    // trashed (or deleted without a Trash) once the new one is in place.
    // Folders, files and links only. On failure nothing at `destination`
    // has changed and no partial copy is left. Runs on any thread.
    static std::optional<Error> copyUnit(const std::string& source, const std::string& destination);

    // A desktop entry's text with every Exec= line starting `executable`
    // (its arguments kept) and TryExec= naming it.
    static std::string pointedDesktopEntry(const std::string& entry, const std::string& executable);
    // `path` as the program of an Exec= value: quoted and escaped so that no
    // character of it is read as anything but the path.
    static std::string quotedExecProgram(const std::string& path);

    explicit ApplicationsInstall(Dependencies dependencies);
    ~ApplicationsInstall();
    ApplicationsInstall(const ApplicationsInstall&) = delete;
    ApplicationsInstall& operator=(const ApplicationsInstall&) = delete;

    const Dependencies& dependencies() const { return m_dependencies; }
    bool isRunning() const { return m_running; }

    // Copies on a worker thread, then, on the main thread: points the
    // desktop entry at the copy, has the session saved, starts the copy and
    // asks the program to quit. `done` gets false when the copy or the start
    // failed (a call while one runs is ignored). Not called after this
    // object is gone.
    void install(std::function<void(bool installed)> done);

private:
    bool finish();

    Dependencies m_dependencies;
    bool m_running { false };
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
