#include "storage/SettingsStore.h"

#include "platform/Defaults.h"
#include "platform/MainQueue.h"
#include "platform/SystemAppearance.h"
#include "storage/AppHelpers.h"

#include <utility>

namespace vantrel {

namespace {

// The desktop reports a theme change before every setting behind it has
// settled; reading again a moment later gives the final answer.
constexpr double systemDarkRefreshDelaySeconds = 0.15;

const std::string memoryMigrationKey = "memoryDiet124";
const std::string languagesKey = "AppleLanguages";

std::function<void()>& contentRulesReapplier()
{
    static std::function<void()> reapplier;
    return reapplier;
}

}

Preference<bool> SettingsStore::storedBool(const char* key, bool fallback, Preference<bool>::SideEffect sideEffect)
{
    bool value = m_defaults.has(key) ? m_defaults.boolForKey(key) : fallback;
    return Preference<bool>(m_defaults, key, value, std::move(sideEffect));
}

Preference<double> SettingsStore::storedNumber(const char* key, double fallback)
{
    return Preference<double>(m_defaults, key, m_defaults.number(key).value_or(fallback));
}

Preference<double> SettingsStore::convertedDouble(const char* key, double fallback)
{
    double value = m_defaults.has(key) ? m_defaults.doubleForKey(key) : fallback;
    return Preference<double>(m_defaults, key, value);
}

Preference<int64_t> SettingsStore::convertedInteger(const char* key, int64_t fallback)
{
    int64_t value = m_defaults.has(key) ? m_defaults.integerForKey(key) : fallback;
    return Preference<int64_t>(m_defaults, key, value);
}

Preference<int64_t> SettingsStore::storedInteger(const char* key, int64_t fallback)
{
    return Preference<int64_t>(m_defaults, key, m_defaults.integerNumber(key).value_or(fallback));
}

Preference<std::string> SettingsStore::storedText(const char* key, std::string fallback, Preference<std::string>::SideEffect sideEffect)
{
    std::string value = m_defaults.string(key).value_or(std::move(fallback));
    return Preference<std::string>(m_defaults, key, std::move(value), std::move(sideEffect));
}

Preference<std::optional<std::string>> SettingsStore::storedOptionalText(const char* key)
{
    return Preference<std::optional<std::string>>(m_defaults, key, m_defaults.string(key));
}

Preference<std::vector<std::string>> SettingsStore::storedTextList(const char* key, std::vector<std::string> fallback)
{
    auto value = m_defaults.stringArray(key).value_or(std::move(fallback));
    return Preference<std::vector<std::string>>(m_defaults, key, std::move(value));
}

template<SettingsEnum E>
Preference<E> SettingsStore::storedChoice(const char* key, E fallback)
{
    E value = fallback;
    if (auto text = m_defaults.string(key))
        value = enumFromRaw<E>(*text).value_or(fallback);
    return Preference<E>(m_defaults, key, value);
}

std::string SettingsStore::ollamaModelAmong(const std::vector<std::string>& installed) const
{
    return OllamaBackendRecommendation::modelToRun(chosenOllamaModel(), installed, OllamaBackendRecommendation::recommended().id);
}

std::optional<std::string> SettingsStore::chosenOllamaModel() const
{
    // The default alone is no choice: it follows the memory size, not what
    // the server holds.
    if (!m_defaults.string(ollamaModel.key()))
        return std::nullopt;
    return ollamaModel.get();
}

SettingsStore& SettingsStore::shared()
{
    // Never destroyed: views and queued work may read it until the process ends.
    static auto* store = new SettingsStore(Defaults::standard(), SystemAppearance::shared());
    return *store;
}

SettingsStore::SettingsStore(Defaults& defaults, SystemAppearanceSource& appearance)
    : m_defaults(defaults)
    , m_appearance(appearance)
{
    if (sidebarWidth.get() < 250)
        sidebarWidth.replaceLoadedValue(250);

    // Only the on-device model and Ollama are offered; other stored backends
    // load as the default, Ollama. The stored text stays until the next choice.
    if (aiBackend.get() == AIBackendKind::openAICompatible || aiBackend.get() == AIBackendKind::cloud)
        aiBackend.replaceLoadedValue(AIBackendKind::ollama);

    migrateMemoryLimitsOnce();

    m_appearanceConnection = m_appearance.changed().connect([this] {
        std::weak_ptr<bool> alive = m_alive;
        MainQueue::postAfter(systemDarkRefreshDelaySeconds, [this, alive] {
            if (alive.lock())
                refreshSystemDark();
        });
    });
}

SettingsStore::~SettingsStore()
{
    m_appearanceConnection.disconnect();
}

void SettingsStore::setContentRulesReapplier(std::function<void()> reapplier)
{
    contentRulesReapplier() = std::move(reapplier);
}

// Older versions kept many tabs awake for a long time, which cost a lot of
// memory. Once, those limits are brought down to the current defaults; limits
// chosen later in the settings stay as they are.
void SettingsStore::migrateMemoryLimitsOnce()
{
    if (m_defaults.boolForKey(memoryMigrationKey))
        return;
    m_defaults.setBool(memoryMigrationKey, true);
    if (maxAwakeTabs.get() == 0 || maxAwakeTabs.get() >= 3)
        maxAwakeTabs.replaceLoadedValue(3);
    if (suspendAfterMinutes.get() == 0 || suspendAfterMinutes.get() >= 5)
        suspendAfterMinutes.replaceLoadedValue(5);
    m_defaults.setInteger(maxAwakeTabs.key(), maxAwakeTabs.get());
    m_defaults.setInteger(suspendAfterMinutes.key(), suspendAfterMinutes.get());
}

void SettingsStore::refreshSystemDark()
{
    systemDark.set(m_appearance.isDark());
}

void SettingsStore::scheduleAppearance(const std::string& mode)
{
    scheduleAppearanceApply(mode);
}

void SettingsStore::applyLanguage(const std::string& language)
{
    if (language == "system")
        m_defaults.remove(languagesKey);
    else
        m_defaults.setStringArray(languagesKey, { language });
}

void SettingsStore::reapplyContentRules()
{
    if (auto& reapplier = contentRulesReapplier())
        reapplier();
}

}
