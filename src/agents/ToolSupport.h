// The small functions the agent tools share: quoting a text for a page
// script, the public-address test that keeps the agents off this computer
// and the local network, the risk test of a page action, the lines of the
// history tool, and the opening of an answer's sources as a group of tabs.
#pragma once

#include "agents/AgentMessage.h"
#include "browser/AgentCursor.h"
#include "platform/Url.h"
#include "storage/Records.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class BrowserStore;
class BrowserTab;

// The text as a double-quoted, escaped script string literal. Text that is
// not UTF-8 gives the empty literal.
std::string jsStringLiteral(std::string_view text);

// http or https (any case) on a host that is neither this computer nor the
// local network. The agents open, read and cite nothing else.
bool isPublicWebURL(const Url& url);
std::vector<Url> publicWebURLs(const std::vector<Url>& urls);

// Whether a page action needs the user's approval whatever the settings say:
// it submits, or its label speaks of buying, paying, deleting, sending…
bool isRisky(std::string_view label, bool submit);

// "- title — address" and "- [signet] title — address".
std::vector<std::string> historyLines(const std::vector<HistoryEntry>& entries);
std::vector<std::string> bookmarkLines(const std::vector<Bookmark>& bookmarks);

// A source per address, titled with its host (or the whole address).
std::vector<AgentSource> sourcesFromURLs(const std::vector<Url>& urls);

// Opens the sources as tabs: the first as a new selected tab first in the
// list, the others as its sub-tabs; then says how many in a toast. Nothing
// for an empty list.
void openSources(const std::vector<AgentSource>& sources, BrowserStore& store);

// A new tab of the store with the address, private in private mode.
std::shared_ptr<BrowserTab> makeAgentTab(BrowserStore& store, const Url& url, bool isGhost, bool isPrivate);

// The agent cursor's point for a position in a page given in CSS pixels from
// the top-left corner of its viewport: the overlay draws in widget points,
// which are CSS pixels times the page zoom.
AgentCursor::Point agentCursorPoint(double cssX, double cssY, double pageZoom);

}
