// What the profile views read and change: the profile list in the user
// defaults, the profile this run has open, and the operations on the list
// (create, edit, delete, open). The program's instance works on the standard
// user defaults and relaunches to open a profile; tests build one over their
// own defaults with a relaunch they can watch.
#pragma once

#include "storage/ZelthProfile.h"

#include <sigc++/signal.h>

#include <functional>
#include <string>
#include <vector>

namespace vantrel {

class Defaults;

class ProfileDirectory {
public:
    struct Folders {
        // The application's data folder (the default profile's) and the
        // cache folder of the program's web caches.
        std::string application;
        std::string cache;
    };

    ProfileDirectory(Defaults& defaults, ZelthProfile current, Folders folders, std::function<void()> relaunch);

    // Over the standard user defaults, the profile this process opened, and
    // the real relaunch.
    static ProfileDirectory& shared();

    // The list, read afresh (never empty, the default profile included).
    std::vector<ZelthProfile> all() const;
    // The profile this run has open, as it was when the run began.
    const ZelthProfile& current() const { return m_current; }

    // Appends a new profile ("Nouveau profil" for an empty name).
    ZelthProfile create(const std::string& name, const std::string& color, const std::string& symbol);
    void update(const ZelthProfile& profile);
    // Deletes a profile other than the default and the current one, with its
    // folders, website data and saved passwords; `completion` runs on the
    // main queue once everything is gone (also after a refusal).
    void remove(const Uuid& id, std::function<void()> completion = {});
    // Opens another profile: writes it for the next launch and relaunches.
    // The current profile changes nothing. Returns whether it relaunched.
    bool switchTo(const Uuid& id);

    // Emitted after this directory creates, edits or deletes a profile, so
    // the views that depend on the number of profiles follow.
    sigc::signal<void()>& listChanged() { return m_listChanged; }

private:
    Defaults& m_defaults;
    ZelthProfile m_current;
    Folders m_folders;
    std::function<void()> m_relaunch;
    sigc::signal<void()> m_listChanged;
};

}
