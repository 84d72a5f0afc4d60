/*
 * Turns C++ values into JavaScript source text: strings go through the JSON library's serialiser,
 * numbers through GLib's formatter, which ignores the user's locale.
 */
#include "web/ScriptText.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace vantrel {

std::string scriptStringLiteral(std::string_view text)
{
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string scriptNumber(double value)
{
    if (!std::isfinite(value))
        return "0";
    char buffer[G_ASCII_DTOSTR_BUF_SIZE];
    return g_ascii_dtostr(buffer, sizeof buffer, value);
}

}
