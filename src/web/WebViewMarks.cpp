/*
 * Keeps each mark as data attached to the view object, so it goes away with the view. The HTTP
 * error answer is not stored but read from the view's main resource on each call.
 */
#include "web/WebViewMarks.h"

#include <webkit/webkit.h>

namespace vantrel {

namespace {

// The quark keeps the name's pointer without copying it, so pass a string literal. Off is stored
// as null, which mark reads just like a view never marked.
void setMark(WebKitWebView* view, const char* name, bool on)
{
    if (view)
        g_object_set_qdata(G_OBJECT(view), g_quark_from_static_string(name), GINT_TO_POINTER(on ? 1 : 0));
}

bool mark(WebKitWebView* view, const char* name)
{
    return view && g_object_get_qdata(G_OBJECT(view), g_quark_from_static_string(name)) != nullptr;
}

}

void setPageEditing(WebKitWebView* view, bool editing)
{
    setMark(view, "vantrel-page-editing", editing);
}

bool pageIsEditing(WebKitWebView* view)
{
    return mark(view, "vantrel-page-editing");
}

void setShowsErrorPage(WebKitWebView* view, bool showing)
{
    setMark(view, "vantrel-error-page", showing);
}

bool showsErrorPage(WebKitWebView* view)
{
    return mark(view, "vantrel-error-page");
}

bool showsHTTPErrorAnswer(WebKitWebView* view)
{
    // Null is passed down the chain, so a view without a response yet gives false; status 404
    // gives true, 304 false.
    WebKitWebResource* resource = view ? webkit_web_view_get_main_resource(view) : nullptr;
    WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
    return response && webkit_uri_response_get_status_code(response) >= 400;
}

}
