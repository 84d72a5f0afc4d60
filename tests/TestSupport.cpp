#include "TestSupport.h"

#include "platform/FileSystem.h"
#include "platform/MainQueue.h"

#include <glib.h>

namespace vantrel::test {

std::string makeTemporaryFolder(const std::string& prefix)
{
    std::string pattern = prefix + "-XXXXXX";
    gchar* path = g_dir_make_tmp(pattern.c_str(), nullptr);
    std::string result = path ? path : "";
    g_free(path);
    return result;
}

std::string& testHome()
{
    static std::string home;
    return home;
}

TemporaryFolder::TemporaryFolder()
    : m_path(makeTemporaryFolder())
{
}

TemporaryFolder::~TemporaryFolder()
{
    removeRecursively(m_path);
}

std::string TemporaryFolder::file(const std::string& name) const
{
    return joinPath(m_path, name);
}

bool runUntil(const std::function<bool()>& done, double timeoutSeconds)
{
    return MainQueue::runUntil(done, timeoutSeconds);
}

void runFor(double seconds)
{
    MainQueue::runFor(seconds);
}

}
