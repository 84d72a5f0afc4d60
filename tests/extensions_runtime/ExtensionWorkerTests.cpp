// Backgrounds written as service workers: classic ones with importScripts
// and the worker's globals, and modules.
#include "RuntimeTestFixture.h"

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

class ExtensionWorkerTest : public ExtensionRuntimeTest {};

TEST_F(ExtensionWorkerTest, aClassicWorkerImportsItsScriptsAndSeesTheWorkersGlobals)
{
    InstalledExtension worker { "local-travailleur", "Travailleur", true, fixture("worker-extension") };
    extensions->items.set({ record, worker });
    ASSERT_TRUE(loadExtension(worker));
    ASSERT_TRUE(backgroundReady(worker.id, "globalThis.workerState && globalThis.workerState.activated"));
    json state = backgroundValue(worker.id, "globalThis.workerState");
    EXPECT_EQ(state["helper"], 42);
    EXPECT_EQ(state["second"], "deux");
    EXPECT_EQ(state["selfIsGlobal"], true);
    EXPECT_EQ(state["scope"], "vantrel-extension://" + extensionURLHost(worker.id) + "/");
    EXPECT_EQ(state["installed"], true);
    // An import whose name is computed cannot be loaded first: it fails as a
    // worker's failed import does.
    EXPECT_EQ(state["missing"], "NetworkError");
}

TEST_F(ExtensionWorkerTest, aModuleWorkerLoadsWithItsImports)
{
    InstalledExtension module { "local-module", "Module", true, fixture("module-extension") };
    extensions->items.set({ record, module });
    ASSERT_TRUE(loadExtension(module));
    ASSERT_TRUE(backgroundReady(module.id, "globalThis.moduleAnswer === 42"));
}

}
}
