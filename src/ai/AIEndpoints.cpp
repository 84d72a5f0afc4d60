/*
 * Keeps one set of addresses for the whole process, built at first use and replaced whole by
 * tests.
 */
#include "ai/AIEndpoints.h"

namespace vantrel {

namespace {

AIEndpoints& endpoints()
{
    static AIEndpoints shared;
    return shared;
}

}

const AIEndpoints& AIEndpoints::current()
{
    return endpoints();
}

void AIEndpoints::replaceForTesting(AIEndpoints replacement)
{
    endpoints() = std::move(replacement);
}

}
