#include "platform/UserLanguages.h"

#include <glib.h>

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
