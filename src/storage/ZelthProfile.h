// Profiles: separate sets of browsing data (files, website data, saved
// passwords). The profile list lives in the user defaults ("zelthProfiles");
// the current profile is chosen once per run from "zelthCurrentProfile".
#pragma once

#include "platform/Uuid.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class Defaults;

struct ZelthProfile {
    Uuid id;
    std::string name;
    std::string color;  // "#RRGGBB"
    std::string symbol; // "letter" or a symbol name

    friend bool operator==(const ZelthProfile&, const ZelthProfile&) = default;

    static const Uuid defaultID;
    static const ZelthProfile defaultProfile;

    // The current profile, resolved on first use and then fixed for the run.
    static const ZelthProfile& current();
    // Resolves the profile that "zelthCurrentProfile" names in `defaults`.
    static ZelthProfile resolveCurrent(Defaults& defaults);

    // The profile list, read afresh each time; never empty, always holds a
    // record with the default id.
    static std::vector<ZelthProfile> all();
    static std::vector<ZelthProfile> all(Defaults& defaults);

    static void save(const std::vector<ZelthProfile>& profiles);
    static void save(Defaults& defaults, const std::vector<ZelthProfile>& profiles);

    static void update(const ZelthProfile& profile);
    static void update(Defaults& defaults, const ZelthProfile& profile);

    // Creates a profile at the end of the list ("Nouveau profil" for an
    // empty name) and returns it.
    static ZelthProfile create(Defaults& defaults, std::string name, std::string color, std::string symbol);

    // Removes a profile that is neither the default nor the current one:
    // from the list, then its data folder, then its website data. The
    // completion runs on the main queue when everything is gone.
    static void deleteProfile(const Uuid& id, std::function<void()> completion = {});
    static void deleteProfile(Defaults& defaults, const Uuid& id, const Uuid& currentID,
        const std::string& applicationFolder, const std::string& cacheFolder, std::function<void()> completion = {});

    // What deleting a profile removes outside its folders: its saved
    // passwords in the Secret Service, which the library erases. Called by
    // deleteProfile with the profile being deleted; none erases nothing.
    static void setDeletionHook(std::function<void(const ZelthProfile& profile)> hook);

    // Writes the id to open at the next launch and relaunches, unless it is
    // the current profile already. Returns whether a relaunch was asked.
    static bool switchTo(const Uuid& id);
    static bool switchTo(Defaults& defaults, const Uuid& id, const Uuid& currentID, const std::function<void()>& relaunch);

    // The current profile's data folder inside the application's folder.
    static std::string dataFolder(const std::string& applicationFolder);
    static std::string dataFolderFor(const ZelthProfile& profile, const std::string& applicationFolder);

    // The marker of the current profile's saved passwords in the Secret Service.
    static std::string passwordsService();
    static std::string passwordsServiceFor(const ZelthProfile& profile);

    // The stored list's encoded form (compact, keys id, name, color, symbol).
    static std::string encodeList(const std::vector<ZelthProfile>& profiles);
    // Decodes record by record: a damaged record is skipped, the others kept.
    // `damaged` is set when anything had to be skipped.
    static std::vector<ZelthProfile> decodeList(std::string_view data, bool* damaged = nullptr);
};

}
