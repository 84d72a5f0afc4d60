/*
 * Keeps the pane's observable values in step with two sources: the probes it starts and the server
 * checks the installer announces. A probe asks whether the server runs, then for its models, and
 * counts as running until the list is stored or a failed check ends it. Late callbacks look at a
 * shared alive flag before touching this object.
 */
#include "settings/AgentsPaneState.h"

#include "ai/OllamaBackend.h"
#include "ai/OllamaInstaller.h"

namespace vantrel {

AgentsPaneState::AgentsPaneState(OllamaInstaller& installer)
    : m_installer(installer)
{
    m_connections += m_installer.serverChecked().connect(sigc::mem_fun(*this, &AgentsPaneState::serverChecked));
}

void AgentsPaneState::serverChecked(bool answers)
{
    if (answers) {
        // Repeated good answers start nothing while a probe is out or the server is already known
        // to run.
        if (!m_probing && running.get() != std::optional<bool>(true))
            probe();
        return;
    }
    if (!m_probing && running.get() == std::optional<bool>(false))
        return;
    // Its models went with it; a probe still out would only wait for its
    // own time limit to say the same.
    m_probe.cancel();
    m_probing = false;
    running.set(false);
    installed.set({});
}

AgentsPaneState::~AgentsPaneState()
{
    *m_alive = false;
    m_probe.cancel();
}

void AgentsPaneState::probe(std::function<void()> done)
{
    m_probe.cancel();
    // Each probe gets its own token: callbacks of a replaced probe still hold the cancelled one
    // and return without storing anything.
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
        // The models are asked for whatever the first answer was; `done` waits for this second
        // reply.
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
