// What the "Narvés" pane knows of the local Ollama server while it is shown:
// whether the server answered the last probe, which models it holds, whether
// a download started from the pane runs, and the text of the free model
// field. The pane owns one and observes it; it dies with the pane.
//
// While the installer watches the server for a card on screen, each of its
// answers is taken in: a server that stopped answering is at once neither
// running nor holding models, and one that answers again is probed for
// its models.
//
// A probe or a download may end after the pane is gone: the probe is
// cancelled (its transfers with it) when the state dies, and a download,
// which goes on in the shared installer, finds nothing left to update.
#pragma once

#include "platform/Cancellation.h"
#include "platform/Connections.h"
#include "platform/Observable.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class OllamaInstaller;

class AgentsPaneState {
public:
    explicit AgentsPaneState(OllamaInstaller& installer);
    ~AgentsPaneState();
    AgentsPaneState(const AgentsPaneState&) = delete;
    AgentsPaneState& operator=(const AgentsPaneState&) = delete;

    // None until a probe has ended; counts as false.
    Observable<std::optional<bool>> running;
    // The server's models at the last probe, in its order.
    Observable<std::vector<std::string>> installed;
    Observable<bool> pulling { false };
    Observable<std::string> custom;

    // Asks the server whether it answers, then for its models, and stores
    // both in that order. A new probe replaces one still running. `done`
    // runs once both are stored (never after the state is gone).
    void probe(std::function<void()> done = {});
    bool isProbing() const { return m_probing; }

    // Downloads `name` through the installer (which shows the progress and,
    // on success, makes it the agents' model), then probes again. The name
    // goes to the server as it was typed.
    void pull(const std::string& name);

private:
    void serverChecked(bool answers);

    OllamaInstaller& m_installer;
    Cancellation m_probe;
    bool m_probing { false };
    Connections m_connections;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
