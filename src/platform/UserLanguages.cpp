/*
 * Holds two process-wide values, GLib's language list and the LANGUAGE variable, and serves them
 * later for the person's own choices and for the programs started. The keep functions must run
 * before the program changes LANGUAGE. Until they have, the list is read live and launches get the
 * environment unchanged.
 */
#include "platform/UserLanguages.h"

#include <giomm/init.h>

#include <gio/gio.h>

#include <optional>

namespace vantrel {

namespace {

std::vector<std::string> currentLanguageNames()
{
    std::vector<std::string> names;
    for (const gchar* const* name = g_get_language_names(); name && *name; ++name)
        names.emplace_back(*name);
    return names;
}

std::optional<std::vector<std::string>>& keptLanguageNames()
{
    static std::optional<std::vector<std::string>> names;
    return names;
}

// `kept` with no `value` means LANGUAGE was unset when it was recorded, so launched programs must
// have it removed. Without `kept`, nothing was recorded and their environment is left alone.
struct KeptVariable {
    bool kept { false };
    std::optional<std::string> value;
};

KeptVariable& keptLanguageVariable()
{
    static KeptVariable variable;
    return variable;
}

}

void keepUserLanguageVariable()
{
    auto& kept = keptLanguageVariable();
    const char* value = g_getenv("LANGUAGE");
    kept.kept = true;
    kept.value = value ? std::optional<std::string>(value) : std::nullopt;
}

gchar** userEnvironment()
{
    gchar** environment = g_get_environ();
    const auto& kept = keptLanguageVariable();
    if (!kept.kept)
        return environment;
    // Both GLib calls take over the array and may move it, so only the returned pointer is valid
    // for the caller to free.
    if (kept.value)
        return g_environ_setenv(environment, "LANGUAGE", kept.value->c_str(), TRUE);
    return g_environ_unsetenv(environment, "LANGUAGE");
}

void giveUserLanguage(GAppLaunchContext* context)
{
    const auto& kept = keptLanguageVariable();
    if (!context || !kept.kept)
        return;
    if (kept.value)
        g_app_launch_context_setenv(context, "LANGUAGE", kept.value->c_str());
    else
        g_app_launch_context_unsetenv(context, "LANGUAGE");
}

Glib::RefPtr<Gio::AppLaunchContext> userLaunchContext()
{
    // Without giomm's set-up the wrapper cannot be tied to its object and
    // outlives it; a program that has no application yet still gets a whole one.
    Gio::init();
    auto context = Gio::AppLaunchContext::create();
    giveUserLanguage(context->gobj());
    return context;
}

void keepUserLanguageNames()
{
    keptLanguageNames() = currentLanguageNames();
}

std::vector<std::string> userLanguageNames()
{
    if (keptLanguageNames())
        return *keptLanguageNames();
    return currentLanguageNames();
}

}
