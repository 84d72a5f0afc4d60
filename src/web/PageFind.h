// Find in page for the find bar: WebKit's find controller of a tab's web
// view, searching as typed, ignoring case and wrapping around. WebKit answers
// a search with a signal that does not say which search it answers; the
// answers come in the order of the searches, so only the answer to the
// newest search of a view is handed on and those of superseded searches are
// dropped.
#pragma once

#include <functional>
#include <string>

namespace vantrel {

class BrowserTab;

namespace PageFind {

enum class Direction { forwards, backwards };

// Whether the text was found (WebKit has selected and scrolled to it).
using Answer = std::function<void(bool found)>;

// Searches the tab's page for `text`: a new text starts a search from the
// current selection, the same text again moves to the next or previous
// match. Returns false, and never answers, when the tab has no web view.
bool find(BrowserTab& tab, const std::string& text, Direction direction, Answer answer);

// Ends the tab's search: the page drops its marks on the matches, and a
// search still on its way answers nothing. Nothing happens for a tab without
// a web view.
void finish(BrowserTab& tab);

}

}
