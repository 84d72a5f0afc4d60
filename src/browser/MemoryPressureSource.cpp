#include "browser/MemoryPressureSource.h"

#include <gio/gio.h>

namespace vantrel {

struct MemoryPressureSource::State {
    GMemoryMonitor* monitor { nullptr };
    gulong signalID { 0 };
    Handler handler;

    ~State()
    {
        if (!monitor)
            return;
        if (signalID)
            g_signal_handler_disconnect(monitor, signalID);
        g_object_unref(monitor);
    }

    // The monitor emits on the main context it was made in, which is the
    // main queue's.
    static void lowMemoryWarning(GMemoryMonitor*, GMemoryMonitorWarningLevel level, gpointer data)
    {
        auto* state = static_cast<State*>(data);
        if (state->handler)
            state->handler(levelFromMonitor(static_cast<int>(level)));
    }
};

MemoryPressureSource::MemoryPressureSource(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

MemoryPressureSource::~MemoryPressureSource() = default;

std::unique_ptr<MemoryPressureSource> MemoryPressureSource::create(Handler handler)
{
    auto state = std::make_unique<State>();
    state->monitor = g_memory_monitor_dup_default();
    if (!state->monitor)
        return nullptr;
    state->handler = std::move(handler);
    state->signalID = g_signal_connect(state->monitor, "low-memory-warning", G_CALLBACK(State::lowMemoryWarning), state.get());
    return std::unique_ptr<MemoryPressureSource>(new MemoryPressureSource(std::move(state)));
}

MemoryPressure MemoryPressureSource::levelFromMonitor(int monitorLevel)
{
    return monitorLevel >= G_MEMORY_MONITOR_WARNING_LEVEL_CRITICAL ? MemoryPressure::critical : MemoryPressure::warning;
}

}
