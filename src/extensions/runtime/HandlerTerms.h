// The short names every handler's source file reads its calls with: the
// JSON type and the guarded call path's argument readers. A handler's file
// names them once, with `using namespace handlerTerms;`.
#pragma once

#include "extensions/ExtensionRuntimeParts.h"

namespace vantrel::handlerTerms {

using nlohmann::json;
using extensionCall::argument;
using extensionCall::booleanField;
using extensionCall::failure;
using extensionCall::integerField;
using extensionCall::member;
using extensionCall::stringField;
using extensionCall::stringListField;
using extensionCall::strings;
using extensionCall::wrongType;

}
