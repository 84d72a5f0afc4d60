/*
 * Keeps the process's one engine pointer, null until install() sets it; the engine is not owned
 * here.
 */
#include "extensions/ExtensionEngine.h"

namespace vantrel {

namespace {

ExtensionEngine*& installedEngine()
{
    static ExtensionEngine* engine = nullptr;
    return engine;
}

}

ExtensionEngine* ExtensionEngine::shared()
{
    return installedEngine();
}

void ExtensionEngine::install(ExtensionEngine* engine)
{
    installedEngine() = engine;
}

}
