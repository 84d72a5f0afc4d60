/*
 * Binds the static profile operations of ZelthProfile to one set of user defaults, one pair of
 * folders, one relaunch callback and the profile this run opened. The list itself is not kept
 * here: reads go to the defaults each time. Creating, updating and removing emit the list signal
 * after the storage call returns, so a handler that calls all() reads the list as that call left
 * it.
 */
#include "profiles/ProfileDirectory.h"

#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "storage/AppHelpers.h"
#include "storage/DataFolders.h"

#include <glib.h>

namespace vantrel {

ProfileDirectory::ProfileDirectory(Defaults& defaults, ZelthProfile current, Folders folders, std::function<void()> relaunch)
    : m_defaults(defaults)
    , m_current(std::move(current))
    , m_folders(std::move(folders))
    , m_relaunch(std::move(relaunch))
{
}

ProfileDirectory& ProfileDirectory::shared()
{
    // Built on the first call, so ZelthProfile::current() is read once and stays fixed for the
    // rest of the process.
    static ProfileDirectory directory(Defaults::standard(), ZelthProfile::current(),
        Folders { applicationFolder(), joinPath(g_get_user_cache_dir(), "Vantrel") }, [] { relaunchApp(); });
    return directory;
}

std::vector<ZelthProfile> ProfileDirectory::all() const
{
    return ZelthProfile::all(m_defaults);
}

ZelthProfile ProfileDirectory::create(const std::string& name, const std::string& color, const std::string& symbol)
{
    auto profile = ZelthProfile::create(m_defaults, name, color, symbol);
    m_listChanged.emit();
    return profile;
}

void ProfileDirectory::update(const ZelthProfile& profile)
{
    ZelthProfile::update(m_defaults, profile);
    m_listChanged.emit();
}

void ProfileDirectory::remove(const Uuid& id, std::function<void()> completion)
{
    // The list loses the profile at once; its folders go later.
    ZelthProfile::deleteProfile(m_defaults, id, m_current.id, m_folders.application, m_folders.cache, std::move(completion));
    // Sent without waiting for `completion`: the folders may still be there when handlers run.
    m_listChanged.emit();
}

bool ProfileDirectory::switchTo(const Uuid& id)
{
    return ZelthProfile::switchTo(m_defaults, id, m_current.id, m_relaunch);
}

}
