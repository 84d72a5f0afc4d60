/*
 * Keeps the list of profiles as JSON in the user defaults and works out from a profile's id where
 * its files, cache and passwords are found. Every change follows the same path: all() reads the
 * list afresh, the caller edits its copy, and save() writes the whole list back. The list is thus
 * the state these calls share, while current() is resolved once and kept in memory, so a later
 * edit or switch does not show in it. Deleting goes from the list to the hook, then the data
 * folder, then the cache on the disk queue.
 */
#include "storage/ZelthProfile.h"

#include "platform/Date.h"
#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "storage/AppHelpers.h"
#include "storage/DataFolders.h"
#include "storage/Json.h"
#include "storage/JsonCursor.h"

#include <glib.h>

#include <mutex>

namespace vantrel {

namespace {
// Stored data is found again by these exact texts: with a changed key, an existing list or choice
// would no longer be read.
constexpr const char* listKey = "zelthProfiles";
constexpr const char* currentKey = "zelthCurrentProfile";
constexpr const char* passwordsBase = "studio.quilm.vantrel.passwords";

// The hook sits in a function so that it is built on first use, whatever the order in which other
// globals are set up.
std::function<void(const ZelthProfile&)>& deletionHook()
{
    static std::function<void(const ZelthProfile&)> hook;
    return hook;
}

}

// Must stay above defaultProfile, which copies it: globals of one source file are initialized in
// the order they are written.
const Uuid ZelthProfile::defaultID = *Uuid::parse("00000000-0000-0000-0000-00000000C7B2");
const ZelthProfile ZelthProfile::defaultProfile { ZelthProfile::defaultID, "Principal", "#7EA8FF", "person.fill" };

std::string ZelthProfile::encodeList(const std::vector<ZelthProfile>& profiles)
{
    JsonWriter writer;
    writer.beginArray();
    for (const auto& profile : profiles) {
        writer.beginObject();
        writer.field("id", profile.id);
        writer.field("name", profile.name);
        writer.field("color", profile.color);
        writer.field("symbol", profile.symbol);
        writer.endObject();
    }
    writer.endArray();
    return std::move(writer).result().value_or("[]");
}

// Two levels of try: the inner one gives up a single record, the outer one the whole list. Nothing
// is thrown to the caller for bad data; the result is just shorter or empty, and `damaged` tells
// the difference from a list that was empty to begin with.
std::vector<ZelthProfile> ZelthProfile::decodeList(std::string_view data, bool* damaged)
{
    bool anyDamage = false;
    std::vector<ZelthProfile> profiles;
    // A name cut to its length limit counts as damage too: the raw list is
    // kept before the next save rewrites it.
    DecodeCutWatch watch;
    try {
        JsonCursor in(data);
        in.forEachElement([&] {
            try {
                ZelthProfile profile;
                // One bit for each required key: 1, 2, 4 and 8 add up to 15. A record without its
                // symbol ends at 7 and is refused. A key given twice sets the same bit again, and
                // its last value stands.
                unsigned seen = 0;
                in.forEachMember([&](std::string_view key) {
                    if (key == "id") {
                        profile.id = in.readUuid();
                        seen |= 1;
                    } else if (key == "name") {
                        profile.name = in.readText(StoredLimits::name);
                        seen |= 2;
                    } else if (key == "color") {
                        profile.color = in.readText(StoredLimits::name);
                        seen |= 4;
                    } else if (key == "symbol") {
                        profile.symbol = in.readText(StoredLimits::name);
                        seen |= 8;
                    } else {
                        // An unknown key is read past and does not count as damage.
                        in.skipValue();
                    }
                });
                if (seen != 15)
                    JsonCursor::fail("a required key is missing");
                profiles.push_back(std::move(profile));
            } catch (const DecodeError&) {
                // One bad record must not cost the user the other profiles.
                anyDamage = true;
            }
        });
        in.finish();
    } catch (const DecodeError&) {
        // Not a list at all.
        anyDamage = true;
        // Also reached when the list breaks off midway or has something after its end: the records
        // already read are dropped too, and all() then falls back to the default profile alone.
        profiles.clear();
    }
    if (damaged)
        *damaged = anyDamage || watch.cuts() > 0;
    return profiles;
}

std::vector<ZelthProfile> ZelthProfile::all()
{
    return all(Defaults::standard());
}

std::vector<ZelthProfile> ZelthProfile::all(Defaults& defaults)
{
    std::vector<ZelthProfile> stored;
    if (auto data = defaults.data(listKey))
        stored = decodeList(*data);
    // A stored default record wins over the built-in one, so a renamed default keeps its new name.
    // When there is none, the built-in one goes to the front.
    for (const auto& profile : stored) {
        if (profile.id == defaultID)
            return stored;
    }
    stored.insert(stored.begin(), defaultProfile);
    return stored;
}

void ZelthProfile::save(const std::vector<ZelthProfile>& profiles)
{
    save(Defaults::standard(), profiles);
}

// Replaces the whole stored list, so callers pass every profile to keep, not just the changed one.
void ZelthProfile::save(Defaults& defaults, const std::vector<ZelthProfile>& profiles)
{
    // Before the first overwrite of a list that did not decode whole, keep
    // its raw data beside it so nothing the user had is lost for good.
    if (auto data = defaults.data(listKey)) {
        // Decoded here just for the flag. The check has to come before setData below, which
        // replaces the raw data under the same key.
        bool damaged = false;
        decodeList(*data, &damaged);
        if (damaged) {
            std::string stamp = iso8601(now());
            std::erase(stamp, '-');
            std::erase(stamp, ':');
            defaults.setData(std::string(listKey) + ".corrupt-" + stamp, *data);
        }
    }
    defaults.setData(listKey, encodeList(profiles));
}

void ZelthProfile::update(const ZelthProfile& profile)
{
    update(Defaults::standard(), profile);
}

// Replaces the record with the same id in place, keeping its position. An id that is not in the
// list writes nothing, so this cannot add a profile.
void ZelthProfile::update(Defaults& defaults, const ZelthProfile& profile)
{
    auto profiles = all(defaults);
    for (auto& stored : profiles) {
        if (stored.id == profile.id) {
            stored = profile;
            save(defaults, profiles);
            return;
        }
    }
}

ZelthProfile ZelthProfile::create(Defaults& defaults, std::string name, std::string color, std::string symbol)
{
    ZelthProfile profile { Uuid::random(), name.empty() ? std::string("Nouveau profil") : std::move(name), std::move(color), std::move(symbol) };
    // all() adds the default record when the list lacks it, so the first profile created also
    // stores the default one, ahead of it.
    auto profiles = all(defaults);
    profiles.push_back(profile);
    save(defaults, profiles);
    return profile;
}

// A missing choice, a text that is no id and the id of a profile since deleted all end at the
// default profile, so the program has a profile to open in each case.
ZelthProfile ZelthProfile::resolveCurrent(Defaults& defaults)
{
    Uuid wanted = defaultID;
    if (auto text = defaults.string(currentKey)) {
        if (auto id = Uuid::parse(*text))
            wanted = *id;
    }
    for (const auto& profile : all(defaults)) {
        if (profile.id == wanted)
            return profile;
    }
    return defaultProfile;
}

const ZelthProfile& ZelthProfile::current()
{
    // The id must not change while the program runs, since the data folder and the password marker
    // are derived from it at each call. call_once also lets several threads ask first at the same
    // time.
    static std::once_flag once;
    static ZelthProfile profile;
    std::call_once(once, [] { profile = resolveCurrent(Defaults::standard()); });
    return profile;
}

void ZelthProfile::setDeletionHook(std::function<void(const ZelthProfile& profile)> hook)
{
    deletionHook() = std::move(hook);
}

void ZelthProfile::deleteProfile(const Uuid& id, std::function<void()> completion)
{
    deleteProfile(Defaults::standard(), id, current().id, applicationFolder(), joinPath(g_get_user_cache_dir(), "Vantrel"), std::move(completion));
}

void ZelthProfile::deleteProfile(Defaults& defaults, const Uuid& id, const Uuid& currentID,
    const std::string& applicationFolder, const std::string& cacheFolder, std::function<void()> completion)
{
    // Used for the refusals below, before the completion is moved into the disk job. Posting keeps
    // the completion from running inside the caller's own call.
    auto finish = [&completion] {
        if (completion)
            MainQueue::post(std::move(completion));
    };
    // The default profile would be put back by all() anyway, and the current one's folder is in
    // use by this run. The completion still runs, so it does not tell whether anything was
    // deleted.
    if (id == defaultID || id == currentID) {
        finish();
        return;
    }
    auto profiles = all(defaults);
    // Starts with the id alone, so an id missing from the list still reaches the hook and still
    // has its folders removed.
    ZelthProfile deleted { id, {}, {}, {} };
    for (const auto& profile : profiles) {
        if (profile.id == id)
            deleted = profile;
    }
    std::erase_if(profiles, [&](const ZelthProfile& profile) { return profile.id == id; });
    // The list goes first: if the rest is interrupted, some files stay behind but no listed
    // profile has lost its data.
    save(defaults, profiles);
    // The confirmation promised that all of the profile's data goes,
    // including what it keeps outside its folders.
    if (deletionHook())
        deletionHook()(deleted);

    // Must match the layout dataFolderFor() gives. This removal runs before the call returns,
    // unlike the cache's.
    std::string folder = joinPath(joinPath(applicationFolder, "Profiles"), id.text());
    removeRecursively(folder);

    // The profile's website data: its cookies and storage lived in its data
    // folder (gone now); its network cache lives apart. Removed off the main
    // thread, like the engine's own removal, then the caller hears back.
    std::string cache = joinPath(joinPath(cacheFolder, "Profiles"), id.text());
    SerialQueue::disk().submit([cache, completion = std::move(completion)]() mutable {
        removeRecursively(cache);
        if (completion)
            MainQueue::post(std::move(completion));
    });
}

bool ZelthProfile::switchTo(const Uuid& id)
{
    return switchTo(Defaults::standard(), id, current().id, [] { relaunchApp(); });
}

// The id is not checked against the list: an unknown one is stored as it is, and resolveCurrent()
// opens the default profile at the next launch.
bool ZelthProfile::switchTo(Defaults& defaults, const Uuid& id, const Uuid& currentID, const std::function<void()>& relaunch)
{
    if (id == currentID)
        return false;
    defaults.setString(currentKey, id.text());
    if (relaunch)
        relaunch();
    return true;
}

std::string ZelthProfile::dataFolderFor(const ZelthProfile& profile, const std::string& applicationFolder)
{
    // The default profile uses the application's folder itself, so the other profiles' folders lie
    // inside it, under "Profiles".
    if (profile.id == defaultID)
        return applicationFolder;
    return joinPath(joinPath(applicationFolder, "Profiles"), profile.id.text());
}

std::string ZelthProfile::dataFolder(const std::string& applicationFolder)
{
    return dataFolderFor(current(), applicationFolder);
}

std::string ZelthProfile::passwordsServiceFor(const ZelthProfile& profile)
{
    // The default profile has the bare marker and the others add their id, which keeps the saved
    // passwords of two profiles apart.
    if (profile.id == defaultID)
        return passwordsBase;
    return std::string(passwordsBase) + "." + profile.id.text();
}

std::string ZelthProfile::passwordsService()
{
    return passwordsServiceFor(current());
}

}
