// What the import pane says and allows, as plain rules: the status line of
// a browser, whether an import may start, the summary after a run, the
// password file's result and the Arc banner's text. The pane draws them;
// the tests read them without a display.
#pragma once

#include "library/ArcSidebarImport.h"
#include "library/BrowserImporter.h"
#include "library/PasswordFileImport.h"

#include <optional>
#include <string>

namespace vantrel::ImportPaneRules {

// The status line under a browser's name, first rule that applies: locked
// and never imported, never imported, refused by the system, an error with
// nothing read, nothing new, what was imported.
std::string statusText(bool locked, const std::optional<BrowserImporter::Report>& report);
// Whether the status line is a warning (drawn orange).
bool statusIsWarning(bool locked, const std::optional<BrowserImporter::Report>& report);

// Whether an import may start: none is running, and bookmarks or history
// are asked for (the bar's sites come only with the bookmarks).
bool canImport(const BrowserImporter::Options& options, bool busy);

// The summary toast's subtitle for what a run added; none when it added
// neither bookmarks nor history.
std::optional<std::string> summarySubtitle(int bookmarks, int history);

// The password file's result line, and whether it is a success.
std::string passwordResultText(const BrowserImporter::PasswordFileImport& result);
bool passwordResultIsSuccess(const BrowserImporter::PasswordFileImport& result);

// The Arc banner's detail before and after an import, and its button.
std::string arcDetailText(const std::optional<BrowserImporter::ArcImportCounts>& result);
std::string arcButtonTitle(const std::optional<BrowserImporter::ArcImportCounts>& result);

}
