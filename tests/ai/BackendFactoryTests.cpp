/*
 * Checks which backend makeBackend builds from the settings and which values it hands over. Each
 * test writes the choices into a SettingsStore backed by a temporary preferences file, calls
 * makeBackend, then casts the result to the expected concrete type to read its fields. A local
 * OpenAI-compatible server is the case that can be refused: its address has to name this computer,
 * otherwise a failure comes back instead of a backend.
 */
#include "BackendTestSupport.h"

#include "ai/AppleBackend.h"
#include "ai/BackendFactory.h"
#include "ai/CloudBackend.h"
#include "ai/OllamaBackend.h"
#include "ai/OpenAICompatibleBackend.h"
#include "platform/Defaults.h"
#include "platform/SystemAppearance.h"
#include "storage/SettingsStore.h"

#include <gtest/gtest.h>

namespace vantrel {

namespace {

// The order of the members matters: settings refers to defaults and appearance, and defaults
// writes inside folder, so each is built after what it uses and destroyed before it.
struct BackendFactoryTest : ::testing::Test {
    test::TemporaryFolder folder;
    Defaults defaults { folder.file("preferences.json") };
    FixedAppearance appearance { false };
    SettingsStore settings { defaults, appearance };

    // Writes pending preferences while the temporary folder still exists, as the members are
    // destroyed only after this body.
    ~BackendFactoryTest() override { defaults.synchronize(); }
};

}

TEST_F(BackendFactoryTest, buildsTheBackendChosenInTheSettings)
{
    // Ollama by default on this system; the on-device choice is still built.
    ASSERT_TRUE(makeBackend(settings));
    EXPECT_TRUE(dynamic_cast<OllamaBackend*>(makeBackend(settings).value().get()));
    settings.aiBackend.set(AIBackendKind::apple);
    auto apple = makeBackend(settings);
    ASSERT_TRUE(apple);
    EXPECT_TRUE(dynamic_cast<AppleBackend*>(apple.value().get()));

    settings.aiBackend.set(AIBackendKind::ollama);
    settings.ollamaModel.set("qwen3:8b");
    auto ollama = makeBackend(settings);
    ASSERT_TRUE(ollama);
    // The cast gives a borrowed pointer; the result above owns the backend and has to stay in
    // scope while it is read.
    auto* local = dynamic_cast<OllamaBackend*>(ollama.value().get());
    ASSERT_TRUE(local);
    EXPECT_EQ(local->model, "qwen3:8b");

    settings.aiBackend.set(AIBackendKind::cloud);
    settings.cloudProvider.set("mistral");
    settings.cloudModel.set("mistral-small-latest");
    settings.cloudBaseURL.set("https://ignored.example");
    auto cloud = makeBackend(settings);
    ASSERT_TRUE(cloud);
    auto* remote = dynamic_cast<CloudBackend*>(cloud.value().get());
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->provider, CloudProvider::mistral);
    EXPECT_EQ(remote->model, "mistral-small-latest");
    // The custom address is copied for a named provider too; chatBaseAddress is what ignores it
    // unless the provider is custom.
    EXPECT_EQ(remote->baseURL, "https://ignored.example");
    // The backend keeps a pointer to the caller's settings, so the store has to outlive it.
    EXPECT_EQ(remote->settings, &settings);
}

TEST_F(BackendFactoryTest, anUnknownProviderIsOpenAI)
{
    settings.aiBackend.set(AIBackendKind::cloud);
    // Raw values match exactly, so the capital in "Anthropic" makes it as unknown as an empty
    // name, and both fall back to OpenAI.
    for (const char* raw : { "Anthropic", "", "inconnu" }) {
        settings.cloudProvider.set(raw);
        auto backend = makeBackend(settings);
        ASSERT_TRUE(backend);
        EXPECT_EQ(dynamic_cast<CloudBackend*>(backend.value().get())->provider, CloudProvider::openai) << raw;
    }
}

TEST_F(BackendFactoryTest, theLocalServerMustBeOnThisComputer)
{
    settings.aiBackend.set(AIBackendKind::openAICompatible);
    settings.openAIModel.set("m");
    // Case does not matter in the host, a port is optional, and the address is kept as typed.
    for (const char* base : { "http://127.0.0.1:1234", "http://localhost:8080", "http://[::1]:5000", "http://LOCALHOST" }) {
        settings.openAIBaseURL.set(base);
        auto backend = makeBackend(settings);
        ASSERT_TRUE(backend) << base;
        auto* local = dynamic_cast<OpenAICompatibleBackend*>(backend.value().get());
        ASSERT_TRUE(local);
        EXPECT_EQ(local->base.absoluteString(), base);
        EXPECT_EQ(local->model, "m");
    }
    for (const char* base : { "http://192.168.1.20:1234", "http://127.0.0.2:1234", "", "127.0.0.1:1234", "http://127.1:1234" }) {
        settings.openAIBaseURL.set(base);
        auto backend = makeBackend(settings);
        ASSERT_FALSE(backend) << base;
        EXPECT_EQ(describe(backend.failure()), "Vantrel n'accepte que des modèles qui tournent sur cet ordinateur (localhost).");
    }
}

}
