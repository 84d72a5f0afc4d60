// chrome.sessions over the Logbook of the browser's closed tabs, reopened
// as the browser's own reopen command does, and its event as the Logbook
// changes. No other device is known: getDevices gives none.
#pragma once

#include "extensions/runtime/NamespaceHandler.h"

#include <sigc++/connection.h>

namespace vantrel {

class LogbookStore;
struct LogbookEntry;

class SessionsHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;
    ~SessionsHandler() override;

    std::string name() const override { return "sessions"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;
    void extensionJoined(Loaded& loaded) override;

private:
    LogbookStore* logbook() const;
    // Follows the closed tabs of the Logbook (again after the Logbook
    // changed), once an extension may see them.
    void watchClosedTabs();
    // A closed tab as Chrome gives it: its address and title only where the
    // extension may read them.
    nlohmann::json closedTab(const Loaded& loaded, const LogbookEntry& entry) const;

    void getDevices(const ExtensionCall& call, Reply reply);
    void getRecentlyClosed(const ExtensionCall& call, Reply reply);
    void restore(const ExtensionCall& call, Reply reply);

    sigc::connection m_closedTabs;
    // The Logbook `m_closedTabs` follows.
    const void* m_logbook { nullptr };
};

}
