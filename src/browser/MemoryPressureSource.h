// The system's low-memory warnings, delivered on the main queue as one of
// two levels. Backed by GLib's memory monitor; made once by the housekeeping
// and kept for the whole run.
#pragma once

#include <functional>
#include <memory>

namespace vantrel {

enum class MemoryPressure { warning, critical };

class MemoryPressureSource {
public:
    using Handler = std::function<void(MemoryPressure)>;

    // A source watching the system's monitor, or none when the system offers
    // no monitor (the housekeeping then runs on its timer alone).
    static std::unique_ptr<MemoryPressureSource> create(Handler handler);
    ~MemoryPressureSource();

    MemoryPressureSource(const MemoryPressureSource&) = delete;
    MemoryPressureSource& operator=(const MemoryPressureSource&) = delete;

    // The level a monitor's warning level stands for: the critical level is
    // critical, every lower one a warning.
    static MemoryPressure levelFromMonitor(int monitorLevel);

private:
    struct State;
    explicit MemoryPressureSource(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

}
