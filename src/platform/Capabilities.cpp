/*
 * Answers true for web extensions unless an override is set, which one function-local static holds
 * for the whole process.
 */
#include "platform/Capabilities.h"

namespace vantrel::Capabilities {

namespace {

std::optional<bool>& webExtensionsOverride()
{
    static std::optional<bool> answer;
    return answer;
}

}

bool webExtensions()
{
    if (auto answer = webExtensionsOverride())
        return *answer;
    return true;
}

void overrideWebExtensions(std::optional<bool> answer)
{
    webExtensionsOverride() = answer;
}

}
