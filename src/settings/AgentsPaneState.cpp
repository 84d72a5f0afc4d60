#include "settings/AgentsPaneState.h"

#include "ai/OllamaBackend.h"
#include "ai/OllamaInstaller.h"

namespace vantrel {

AgentsPaneState::AgentsPaneState(OllamaInstaller& installer)
    : m_installer(installer)
{
}

AgentsPaneState::~AgentsPaneState()
{
    *m_alive = false;
    m_probe.cancel();
}

void AgentsPaneState::probe(std::function<void()> done)
{
    m_probe.cancel();
    m_probe = Cancellation();
    Cancellation token = m_probe;
    std::weak_ptr<bool> alive = m_alive;
    m_probing = true;
    auto answered = [this, alive, token, done = std::move(done)](bool answer) {
        auto living = alive.lock();
        if (!living || !*living || token.isCancelled())
            return;
        running.set(answer);
        auto listed = [this, alive, token, done](std::vector<std::string> names) {
            auto living = alive.lock();
            if (!living || !*living || token.isCancelled())
                return;
            m_probing = false;
            installed.set(std::move(names));
            if (done)
                done();
        };
        OllamaBackend::installedModels(std::move(listed)).follow(token);
    };
    OllamaBackend::isRunning(std::move(answered)).follow(token);
}

void AgentsPaneState::pull(const std::string& name)
{
    pulling.set(true);
    std::weak_ptr<bool> alive = m_alive;
    m_installer.pullModel(name, [this, alive] {
        // The download outlives the pane that started it.
        auto living = alive.lock();
        if (!living || !*living)
            return;
        pulling.set(false);
        probe();
    });
}

}
