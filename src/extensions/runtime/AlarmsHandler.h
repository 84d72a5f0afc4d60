// chrome.alarms: named timers of an extension, once or repeating, on the
// main loop's monotonic clock; each firing reaches the extension's pages as
// alarms.onAlarm. They last while the extension is loaded.
#pragma once

#include "extensions/runtime/NamespaceHandler.h"
#include "platform/MainQueue.h"

#include <map>

namespace vantrel {

class AlarmsHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;
    ~AlarmsHandler() override;

    std::string name() const override { return "alarms"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;
    void extensionUnloaded(Loaded& loaded) override;

private:
    // An alarm an extension set.
    struct Alarm {
        // Milliseconds since 1970, as Chrome gives them.
        double scheduledTime { 0 };
        std::optional<double> periodInMinutes;
        MainQueueWork timer;
    };
    using Alarms = std::map<std::string, Alarm>;

    static nlohmann::json alarmJSON(const std::string& name, const Alarm& alarm);
    // The alarm's name, the call's first argument ("" when absent).
    static Expected<std::string> alarmName(const ExtensionCall& call);
    void schedule(const std::string& host, const std::string& name);
    void cancel(Alarms& alarms);

    void create(const ExtensionCall& call, Reply reply);
    void get(const ExtensionCall& call, Reply reply);
    void getAll(const ExtensionCall& call, Reply reply);
    void clear(const ExtensionCall& call, Reply reply);
    void clearAll(const ExtensionCall& call, Reply reply);

    // Each loaded extension's alarms, by the host of its pages.
    std::map<std::string, Alarms> m_alarms;
};

}
