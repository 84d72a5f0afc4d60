/*
 * Works out which install the running executable belongs to and what may be done with it. detect
 * resolves the executable's path, requires a "bin" folder around it and hands the folder above to
 * forBundle, which accepts it when its bundle info carries the program's own identifier. A failed
 * check leads back to outsideBundle, the record with the compiled-in version and no bundlePath.
 * offersInstallPrompt depends on that bundlePath, so without one no move is offered.
 */
#include "updates/RunningInstall.h"

#include "platform/FileSystem.h"
#include "platform/PathParts.h"
#include "updates/BundleInfo.h"
#include "updates/Versions.h"

#include <glib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#ifndef VANTREL_VERSION
#define VANTREL_VERSION "1.0"
#endif
#ifndef VANTREL_BUILD_NUMBER
#define VANTREL_BUILD_NUMBER "1"
#endif

namespace vantrel {

namespace {

// A path that realpath cannot resolve comes back unchanged, and the caller's later checks decide
// about it.
std::string resolved(const std::string& path)
{
    char buffer[PATH_MAX];
    if (!realpath(path.c_str(), buffer))
        return path;
    return buffer;
}

bool isDirectoryNotLink(const std::string& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}

std::string RunningInstall::executableIn(const std::string& bundlePath)
{
    return joinPath(joinPath(bundlePath, "bin"), "vantrel");
}

RunningInstall RunningInstall::outsideBundle()
{
    return RunningInstall {
        .bundlePath = std::nullopt,
        .userWritable = false,
        .identifier = std::string(BundleInfo::programIdentifier),
        .shortVersion = std::string(VANTREL_VERSION),
        .buildVersion = std::string(VANTREL_BUILD_NUMBER),
    };
}

std::optional<RunningInstall> RunningInstall::forBundle(const std::string& bundlePath)
{
    std::string path = resolved(bundlePath);
    if (!isDirectoryNotLink(path))
        return std::nullopt;
    auto info = BundleInfo::read(path);
    if (!info || info->identifier != std::string(BundleInfo::programIdentifier))
        return std::nullopt;
    // The build's own record supplies the identifier, which was just found equal to the bundle's;
    // the fields below replace the rest.
    RunningInstall install = outsideBundle();
    install.bundlePath = path;
    install.shortVersion = info->version.value_or("1.0");
    install.buildVersion = info->build.value_or("1");
    // Replacing the folder renames it out of its parent, which takes the
    // right to write both.
    std::string parent = parentOf(path);
    install.userWritable = access(path.c_str(), W_OK) == 0 && access(parent.c_str(), W_OK) == 0;
    return install;
}

RunningInstall RunningInstall::detect(const std::string& executablePath)
{
    if (executablePath.empty())
        return outsideBundle();
    // Links are resolved before the folders are taken: a link to "/home/a/Vantrel/bin/vantrel"
    // gives the folder "/home/a/Vantrel/bin" and so the bundle "/home/a/Vantrel", wherever the
    // link itself lies.
    std::string folder = parentOf(resolved(executablePath));
    if (baseNameOf(folder) == "bin") {
        if (auto install = forBundle(parentOf(folder)))
            return *install;
    }
    return outsideBundle();
}

bool RunningInstall::offersInstallPrompt(const std::string& homeFolder) const
{
    if (!bundlePath)
        return false;
    const std::string& path = *bundlePath;
    // The system's own places belong to an administrator or a package.
    for (const char* owned : { "/Applications/", "/usr/", "/opt/" }) {
        if (path.starts_with(owned))
            return false;
    }
    std::string home = homeFolder;
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    // The closing slash limits the match to whole folder names: with home "/home/a/", a unit in
    // "/home/a/Applications/" gets no offer, one in "/home/a/Applications2/" does.
    return !path.starts_with(home + "/Applications/");
}

std::string RunningInstall::applicationsDestination(const std::string& homeFolder)
{
    return joinPath(joinPath(homeFolder, "Applications"), "Vantrel");
}

std::string RunningInstall::appShortVersion() const
{
    return shortVersion.empty() ? "1.0" : shortVersion;
}

int64_t RunningInstall::appBuildNumber() const
{
    return parseBuildNumber(buildVersion);
}

}
