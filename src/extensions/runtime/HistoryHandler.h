// chrome.history over the browser's own visit history (one entry per
// visit, never of a private or ghost tab, which record none), and its
// events as visits are recorded and removed. The history keeps no typed
// count nor how a page was reached: typedCount is 0 and every visit a
// "link".
#pragma once

#include "extensions/runtime/NamespaceHandler.h"

#include <sigc++/connection.h>

namespace vantrel {

struct HistoryEntry;

class HistoryHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;
    ~HistoryHandler() override;

    std::string name() const override { return "history"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;
    void extensionJoined(Loaded& loaded) override;

private:
    // Follows the visits of the history.
    void watchVisits();
    void visitRecorded(const HistoryEntry& entry);
    void visitsRemoved(const std::vector<HistoryEntry>& removed);

    void deleteAll(const ExtensionCall& call, Reply reply);
    void search(const ExtensionCall& call, Reply reply);
    void getVisits(const ExtensionCall& call, Reply reply);
    void addUrl(const ExtensionCall& call, Reply reply);
    void deleteUrl(const ExtensionCall& call, Reply reply);
    void deleteRange(const ExtensionCall& call, Reply reply);

    sigc::connection m_visits;
    sigc::connection m_removals;
};

}
