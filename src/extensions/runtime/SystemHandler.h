// chrome.system.cpu, .memory, .storage and .display: the machine as the
// kernel (platform/SystemInfo) and GDK's monitors describe it. A change of
// the monitors reaches the pages of the extensions with "system.display" as
// system.display.onDisplayChanged.
#pragma once

#include "extensions/runtime/NamespaceHandler.h"
#include "platform/SystemInfo.h"

#include <gio/gio.h>

namespace vantrel {

class SystemHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;
    ~SystemHandler() override;

    std::string name() const override { return "system"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;

private:
    // The kernel's folder (cpuinfo, stat, meminfo, mounts).
    std::string systemFolder() const;
    // The storage unit the call names by its id (none when no unit has it),
    // or the error of an id that is not a string.
    Expected<std::optional<SystemInfo::StorageUnit>> unitNamed(const ExtensionCall& call) const;
    void watchDisplays();
    void unwatchDisplays();

    void cpuInfo(const ExtensionCall& call, Reply reply);
    void memoryInfo(const ExtensionCall& call, Reply reply);
    void storageInfo(const ExtensionCall& call, Reply reply);
    void ejectDevice(const ExtensionCall& call, Reply reply);
    void availableCapacity(const ExtensionCall& call, Reply reply);
    void displayInfo(const ExtensionCall& call, Reply reply);
    void watch(const ExtensionCall& call, Reply reply);

    // The monitors' list watched for system.display.onDisplayChanged.
    GListModel* m_displayMonitors { nullptr };
    gulong m_displayHandler { 0 };
};

}
