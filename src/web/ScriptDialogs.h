// The page's JavaScript dialogs (alert, confirm, prompt) and its file
// choosers, shown by the program in French. Each answers the page when the
// user answers; the page waits meanwhile, the program does not.
#pragma once

#include <webkit/webkit.h>

namespace vantrel {

// Shows the dialog and answers it later; answers whether it was taken (a
// "leave this page?" question is left to WebKit's own dialog).
bool showScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog);

// An open panel for a file input: several files when the input allows it;
// the chosen files, or nothing when the user cancels.
void showOpenPanel(WebKitWebView* view, WebKitFileChooserRequest* request);

}
