/*
 * Carries out the factory reset as a chain of replaceable steps, and guards its folder deletions
 * with a strict path test. The steps live in one shared object, because clearing website data and
 * asking about leftover passwords may answer long after the starting call has returned. Control
 * runs from the website data to the stop of all writes, then through the optional password loop to
 * the closing steps. A step that is not set is skipped, which lets a test supply only those it
 * wants to observe.
 */
#include "settings/FactoryReset.h"

#include "library/PasswordStore.h"
#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "platform/Resources.h"
#include "platform/SerialQueue.h"
#include "platform/Subprocess.h"
#include "platform/Uuid.h"
#include "shell/LaunchHooks.h"
#include "shell/SessionJournal.h"
#include "storage/AppHelpers.h"
#include "storage/DataFolders.h"
#include "storage/Debouncer.h"
#include "storage/ZelthProfile.h"
#include "web/ProfileWebsiteData.h"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <unistd.h>

namespace vantrel {

namespace {

// The parts of an absolute path; none when it is not absolute or holds an
// empty, "." or ".." part (a path the reset does not take on trust).
std::optional<std::vector<std::string>> cleanParts(const std::string& path)
{
    // "/a/b/" gives "a" and "b", while "/a//b" is refused for its empty middle part. "/" alone
    // gives an empty list rather than none, so callers must test for both.
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    std::vector<std::string> parts;
    size_t start = 1;
    // The size test keeps "/" out of the loop, where it would otherwise yield one empty part and
    // be refused.
    while (start <= trimmed.size() && trimmed.size() > 1) {
        size_t end = trimmed.find('/', start);
        std::string part = trimmed.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part == "." || part == "..")
            return std::nullopt;
        parts.push_back(part);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

// Runs the steps after the website data is gone, asking again while some
// passwords stay and the person wants to retry.
void deletePasswordsThen(const std::shared_ptr<FactoryReset::Steps>& steps, std::function<void()> next)
{
    // A missing deletion step counts as passwords left, not as success.
    bool gone = steps->deletePasswords ? steps->deletePasswords() : false;
    if (gone || !steps->passwordsLeft) {
        next();
        return;
    }
    // The answer is to be given once: a retry moves `next` out of this callback and into the
    // following round.
    steps->passwordsLeft([steps, next = std::move(next)](bool retry) mutable {
        if (retry)
            deletePasswordsThen(steps, std::move(next));
        else
            next();
    });
}

// Runs the closing steps in the order of the list. The relaunch comes last in it because the
// standard exit ends the process on the spot, so anything placed after that would not run.
void finish(const std::shared_ptr<FactoryReset::Steps>& steps)
{
    for (const auto* step : { &steps->removeDataFolder, &steps->removePreferences, &steps->removeInstalledIcon, &steps->relaunch }) {
        if (*step)
            (*step)();
    }
    if (steps->exit)
        steps->exit();
}

}

bool FactoryReset::isRemovableDataFolder(const std::string& folder, const std::string& applicationFolder, const std::string& homeFolder)
{
    // The emptiness test has to precede back(), which is undefined on an empty vector.
    auto application = cleanParts(applicationFolder);
    auto target = cleanParts(folder);
    if (!application || !target || application->empty() || application->back() != "Vantrel")
        return false;
    auto home = cleanParts(homeFolder);
    // Covers a home folder that itself ends in "Vantrel", such as "/home/Vantrel": the name alone
    // would let it through.
    if (home && *home == *application)
        return false;
    // Compares parts, not text, so a trailing slash on either path makes no difference.
    if (*target == *application)
        return true;
    // "Profiles/<UUID>" right under the application folder, the UUID as
    // the program writes it.
    if (target->size() != application->size() + 2 || !std::equal(application->begin(), application->end(), target->begin()))
        return false;
    if ((*target)[application->size()] != "Profiles")
        return false;
    // The round trip through text() refuses an identifier that parses but is spelled differently
    // from the program's own form.
    auto id = Uuid::parse(target->back());
    return id && id->text() == target->back();
}

bool FactoryReset::removeProfileFolder(const std::string& dataFolder, const std::string& applicationFolder, const std::string& homeFolder)
{
    if (!isRemovableDataFolder(dataFolder, applicationFolder, homeFolder)) {
        g_warning("The factory reset left %s alone: it is not a folder of the program.", dataFolder.c_str());
        return false;
    }
    removeRecursively(dataFolder);
    // The answer is read from the disk after the removal, so a folder that could not be fully
    // removed gives false.
    return !g_file_test(dataFolder.c_str(), G_FILE_TEST_EXISTS);
}

FactoryReset::Steps FactoryReset::standardSteps()
{
    Steps steps;
    steps.markRunning = [] { LaunchHooks::factoryResetRunning = true; };
    steps.clearWebsiteData = [](std::function<void()> done) { clearProfileWebsiteData([done = std::move(done)](bool) { done(); }); };
    // New writes are stopped before the queues are drained, so nothing fresh joins them, and the
    // general refusal comes last, once pending work has had its turn. A write landing after the
    // data folder is deleted could bring part of it back.
    steps.stopWriting = [] {
        Debouncer::stopAll();
        Defaults::standard().stopWriting();
        SerialQueue::disk().drain();
        SessionJournal::shared().drain(2.0);
        refuseWritesFromNowOn();
    };
    steps.deletePasswords = [] { return PasswordStore::removeAllItems(ZelthProfile::passwordsService()).allGone(); };
    steps.removeDataFolder = [] {
        std::string home = g_get_home_dir();
        std::string application = applicationFolder();
        removeProfileFolder(ZelthProfile::dataFolder(application), application, home);
        // The profile's web cache, held apart under the cache folder.
        std::string caches = joinPath(g_get_user_cache_dir(), "Vantrel");
        // The same path test applies here with the cache folder in the role of the application
        // folder, which is why it too must end in "Vantrel".
        if (g_file_test(ZelthProfile::dataFolder(caches).c_str(), G_FILE_TEST_EXISTS))
            removeProfileFolder(ZelthProfile::dataFolder(caches), caches, home);
    };
    steps.removePreferences = [] { Defaults::standard().wipe(); };
    steps.removeInstalledIcon = [] {
        if (LaunchHooks::removeInstalledIcon)
            LaunchHooks::removeInstalledIcon();
    };
    steps.relaunch = [] { Subprocess::spawnDetached(relaunchCommand(Resources::executablePath(), static_cast<int>(getpid()))); };
    // At once: no quit handler, no exit handler, nothing written on the way.
    steps.exit = [] { _exit(0); };
    return steps;
}

// Takes the steps by value and moves them into shared ownership, so the caller's copy may
// disappear while a callback is still pending.
void FactoryReset::run(Passwords passwords, Steps given)
{
    auto steps = std::make_shared<Steps>(std::move(given));
    if (steps->markRunning)
        steps->markRunning();
    // One continuation serves both ways in: handed over as the callback, or called directly when
    // there is no website data step.
    auto afterWebsiteData = [steps, passwords] {
        if (steps->stopWriting)
            steps->stopWriting();
        if (passwords == Passwords::deleted)
            deletePasswordsThen(steps, [steps] { finish(steps); });
        else
            finish(steps);
    };
    if (steps->clearWebsiteData)
        steps->clearWebsiteData(std::move(afterWebsiteData));
    else
        afterWebsiteData();
}

}
