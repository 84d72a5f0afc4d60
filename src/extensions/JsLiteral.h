// A JSON value written as a JavaScript literal for the scripts the runtime
// runs in pages and in extensions' contexts: ASCII only (so no U+2028 or
// U+2029 ends a line inside a string), invalid UTF-8 replaced rather than
// thrown on. GTK-free.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace vantrel {

inline std::string jsLiteral(const nlohmann::json& value)
{
    return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}
