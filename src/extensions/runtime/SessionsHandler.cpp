/*
 * Presents the Logbook's entries as closed sessions, reopens one on request and tells extensions
 * when the entries change. Each of the three functions first calls watchClosedTabs(), as does an
 * extension joining, so the subscription follows whichever Logbook is current. closedTab() builds
 * the description that both the list and the restore answer start from, and it withholds the
 * address and title according to the extension's grants.
 */
#include "extensions/runtime/SessionsHandler.h"

#include "browser/BrowserStore.h"
#include "browser/BrowserTab.h"
#include "extensions/runtime/HandlerTerms.h"
#include "extensions/runtime/HistoryPages.h"
#include "library/LogbookStore.h"

#include <cmath>

namespace vantrel {

namespace {

using namespace handlerTerms;
using historyPages::milliseconds;

constexpr int maximumSessionResults = 25;

}

SessionsHandler::~SessionsHandler()
{
    // The connected lambda holds this, so it must not be called once the handler is gone.
    m_closedTabs.disconnect();
}

std::vector<NamespaceHandler::Row> SessionsHandler::functions()
{
    return {
        row("sessions.getDevices", this, &SessionsHandler::getDevices),
        row("sessions.getRecentlyClosed", this, &SessionsHandler::getRecentlyClosed),
        row("sessions.restore", this, &SessionsHandler::restore),
    };
}

std::optional<Error> SessionsHandler::admit(const ExtensionCall& call)
{
    if (!call.extension.grants->hasPermission("sessions"))
        return failure("The \"sessions\" permission is required.");
    return std::nullopt;
}

void SessionsHandler::extensionJoined(Loaded&)
{
    watchClosedTabs();
}

LogbookStore* SessionsHandler::logbook() const
{
    // A supplied logbook function may return null, which the callers handle; the shared store is
    // used only when no such function is set.
    return core().dependencies().logbook ? core().dependencies().logbook() : &LogbookStore::shared();
}

void SessionsHandler::watchClosedTabs()
{
    // The Logbook is reached only for an extension that may see it.
    if (core().holdersOf("sessions").empty())
        return;
    LogbookStore* logbook = this->logbook();
    // Repeated calls do nothing while the same Logbook is connected, so one change sends one
    // event. A different Logbook, or a lost connection, drops the old subscription first. With a
    // null Logbook nothing is connected, and the next call tries again.
    if (logbook != m_logbook || !m_closedTabs.connected()) {
        m_closedTabs.disconnect();
        m_logbook = logbook;
        if (logbook) {
            m_closedTabs = logbook->entries.changed().connect([this] {
                guarded("closed tabs", [&] { core().dispatchToHolders("sessions", "sessions.onChanged", json::array()); });
            });
        }
    }
}

json SessionsHandler::closedTab(const Loaded& loaded, const LogbookEntry& entry) const
{
    json tab = {
        { "sessionId", entry.id.text() },
        { "index", 0 },
        { "windowId", ZelthExtWindow::identifier },
        { "active", false },
        { "highlighted", false },
        { "pinned", false },
        { "selected", false },
        { "discarded", false },
        { "autoDiscardable", true },
        { "incognito", false },
        { "groupId", -1 },
    };
    // Either the "tabs" permission or access to this very site is enough. Otherwise, or when the
    // entry has no address, both url and title are left out and the rest of the tab is still
    // given.
    if (entry.url && (loaded.grants->hasPermission("tabs") || loaded.grants->allowsSite(*entry.url))) {
        tab["url"] = entry.url->absoluteString();
        tab["title"] = entry.title;
    }
    // Whole seconds, rounded down: 1700000000900 ms becomes 1700000000.
    return json { { "lastModified", std::floor(milliseconds(entry.closedAt) / 1000.0) }, { "tab", tab } };
}

void SessionsHandler::getDevices(const ExtensionCall&, Reply reply)
{
    watchClosedTabs();
    reply(json::array());
}

void SessionsHandler::getRecentlyClosed(const ExtensionCall& call, Reply reply)
{
    watchClosedTabs();
    const std::string& api = call.api;
    LogbookStore* logbook = this->logbook();
    const json& filter = call.argument(0);
    if (!filter.is_null() && !filter.is_object())
        return reply(failure("Error in invocation of sessions.getRecentlyClosed: the filter must be an object."));
    const json& limitValue = member(filter, "maxResults");
    int limit = maximumSessionResults;
    if (!limitValue.is_null()) {
        // Read as 64 bits and checked before the narrowing to int, so a large number is refused
        // instead of wrapping into the range.
        if (!limitValue.is_number_integer() || limitValue.get<int64_t>() < 0 || limitValue.get<int64_t>() > maximumSessionResults)
            return reply(wrongType(api, "maxResults", "an integer from 0 to 25"));
        limit = static_cast<int>(limitValue.get<int64_t>());
    }
    json sessions = json::array();
    if (logbook) {
        for (const auto& entry : logbook->entries.get()) {
            // Tested before adding, so a maxResults of 0 gives an empty list.
            if (static_cast<int>(sessions.size()) >= limit)
                break;
            sessions.push_back(closedTab(call.extension, entry));
        }
    }
    reply(sessions);
}

void SessionsHandler::restore(const ExtensionCall& call, Reply reply)
{
    watchClosedTabs();
    const std::string& api = call.api;
    Loaded& loaded = call.extension;
    LogbookStore* logbook = this->logbook();
    const json& sessionID = call.argument(0);
    if (!sessionID.is_null() && !sessionID.is_string())
        return reply(wrongType(api, "sessionId", "a string"));
    // Stands in for the entries when there is no Logbook. Both branches below then answer with an
    // error, which is why logbook can be used without a null check at reopen().
    const std::vector<LogbookEntry> none;
    const auto& entries = logbook ? logbook->entries.get() : none;
    const LogbookEntry* chosen = nullptr;
    if (sessionID.is_string()) {
        for (const auto& entry : entries) {
            if (entry.id.text() == sessionID.get<std::string>())
                chosen = &entry;
        }
        if (!chosen)
            return reply(failure("Invalid session id: \"" + sessionID.get<std::string>() + "\"."));
    } else {
        if (entries.empty())
            return reply(failure("There are no recently closed sessions."));
        // With no session id, the first entry of the list is the one restored.
        chosen = &entries.front();
    }
    BrowserStore& browser = core().browser();
    ExtensionTabSync& tabSync = core().tabSync();
    // A tab reopened now would be private, which extensions never touch.
    if (browser.privateMode.get())
        return reply(failure("Closed tabs cannot be restored while the browser is in private mode."));
    // A copy, because chosen points into the list of entries: a change to that list while
    // reopening could leave the pointer dangling, and the entry is needed again for the answer.
    LogbookEntry entry = *chosen;
    logbook->reopen(entry, browser);
    // The tab in front after reopening is taken as the restored one. syncTabs() has to follow the
    // reopening, so that the new tab can count as presented below.
    auto tab = browser.activeTab();
    tabSync.syncTabs();
    json session = closedTab(loaded, entry);
    session["lastModified"] = std::floor(milliseconds(now()) / 1000.0);
    // A presented tab replaces the closed-tab description with its live one; otherwise the
    // description built from the entry stands.
    if (tab && tabSync.isPresented(*tab))
        session["tab"] = core().tabFor(loaded, tabSync.extTab(tab));
    reply(session);
}

}
