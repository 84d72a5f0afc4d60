// Facts about what a web view shows, for views outside the web layer: whether
// the keyboard is in an editable element of its page (a text field, a text
// area, an editable region), as the page script last reported it, and
// whether it shows the program's error page in place of a page that failed,
// and whether the server answered its page with an error status. Main
// thread only.
#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace vantrel {

void setPageEditing(WebKitWebView* view, bool editing);
bool pageIsEditing(WebKitWebView* view);

void setShowsErrorPage(WebKitWebView* view, bool showing);
bool showsErrorPage(WebKitWebView* view);

// Whether the page shown is a server's error answer (status 400 or above,
// "404 Not Found" and the like): the page loaded, but it is not the page
// that was asked for.
bool showsHTTPErrorAnswer(WebKitWebView* view);

}
