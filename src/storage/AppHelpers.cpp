/*
 * Restarts the program, applies its appearance, names the part of the day and picks the language
 * of its texts. Saving the session and applying the appearance go through two hooks that stay
 * empty, and are skipped, until the application fills them. The language choice goes through the
 * user's wishes in order and compares them with the catalogues found on disk.
 */
#include "storage/AppHelpers.h"

#include "platform/AppLifecycle.h"
#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "platform/MainQueue.h"
#include "platform/Resources.h"
#include "platform/Subprocess.h"
#include "platform/UserLanguages.h"

#include <glib.h>

#include <unistd.h>

#include <ctime>

namespace vantrel {

namespace {

// A function static is built on first use, so the hook can be set or read whatever the order of
// static initialisation.
std::function<void()>& sessionSaver()
{
    static std::function<void()> saver;
    return saver;
}

std::function<void(Appearance)>& appearanceApplier()
{
    static std::function<void(Appearance)> applier;
    return applier;
}

}

void setSessionSaverForRelaunch(std::function<void()> saver)
{
    sessionSaver() = std::move(saver);
}

void setAppearanceApplier(std::function<void(Appearance)> applier)
{
    appearanceApplier() = std::move(applier);
}

std::vector<std::string> relaunchCommand(const std::string& executable, int pid)
{
    // Waits at most 10 s for the old process so the new one never hands its
    // start over to the dying instance, then replaces itself with the program.
    static const char* script = "i=0; while kill -0 \"$2\" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done; exec \"$1\"";
    // After the script, sh takes the next argument as $0, which makes the executable $1 and the
    // process number $2.
    return { "/bin/sh", "-c", script, "zelth", executable, std::to_string(pid) };
}

// The order matters: the session and settings are dealt with first, then the helper is started
// while this process is still alive to be waited for, and quitting comes last.
void relaunchApp()
{
    if (sessionSaver())
        sessionSaver()();
    Defaults::standard().synchronize();
    Subprocess::spawnDetached(relaunchCommand(Resources::executablePath(), static_cast<int>(getpid())));
    AppLifecycle::requestQuit();
}

Appearance appearanceForMode(const std::string& mode)
{
    if (mode == "dark")
        return Appearance::Dark;
    if (mode == "light")
        return Appearance::Light;
    return Appearance::System;
}

void applyAppearance(const std::string& mode)
{
    if (appearanceApplier())
        appearanceApplier()(appearanceForMode(mode));
}

void scheduleAppearanceApply(const std::string& mode)
{
    // The mode is captured by value because the caller's string may be gone when the work runs.
    MainQueue::post([mode] { applyAppearance(mode); });
}

// The evening value also covers early morning: 7 and 18 both give "coucher", while 20 to 23 and 0
// to 5 fall through to "nuit".
std::string dayPhaseForHour(int hour)
{
    if (hour >= 8 && hour <= 16)
        return "jour";
    if (hour == 6 || hour == 7 || (hour >= 17 && hour <= 19))
        return "coucher";
    return "nuit";
}

std::string dayPhase(const std::string& mode, Date date)
{
    if (mode != "auto")
        return mode;
    std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm local {};
    localtime_r(&seconds, &local);
    return dayPhaseForHour(local.tm_hour);
}

std::vector<std::string> availableLocalizations()
{
    // French is listed without looking at the disk and skipped in the loop, so it appears once, in
    // front, even when the folder cannot be opened.
    std::vector<std::string> languages { "fr" };
    std::string folder = Resources::directory() + "/locale";
    if (GDir* dir = g_dir_open(folder.c_str(), 0, nullptr)) {
        while (const char* name = g_dir_read_name(dir)) {
            std::string language(name);
            if (language != "fr" && fileExists(folder + "/" + language + "/LC_MESSAGES/vantrel.mo"))
                languages.push_back(language);
        }
        g_dir_close(dir);
    }
    return languages;
}

std::string preferredLocalization(const std::vector<std::string>& userLanguages, const std::vector<std::string>& available)
{
    // The user's order decides, not the order of the available list: for "de_DE" then "en" against
    // "fr" and "en", neither "de_DE" nor "de" matches, so "en" is returned.
    for (const auto& wanted : userLanguages) {
        // "fr_FR.UTF-8" and "fr-CA" both ask for "fr".
        std::string base = wanted.substr(0, wanted.find_first_of("_-.@"));
        for (const auto& language : available) {
            if (language == wanted || language == base)
                return language;
        }
    }
    if (!available.empty())
        return available.front();
    return "fr";
}

std::string preferredLocalization()
{
    std::vector<std::string> userLanguages;
    // The language setting of the program comes first, then the system's.
    if (auto chosen = Defaults::standard().stringArray("AppleLanguages"))
        userLanguages = *chosen;
    for (const auto& name : userLanguageNames()) {
        // "C" is the locale without translations, not a language anyone asked for.
        if (name != "C")
            userLanguages.push_back(name);
    }
    return preferredLocalization(userLanguages, availableLocalizations());
}

}
