// The fixed tables of the navigation policy: the schemes a tab loads itself,
// the web schemes, the search-result hosts of thread mode and the schemes
// never offered to another application. Pure and GTK-free.
#pragma once

#include <string_view>

namespace vantrel {

// "http", "https", "about", "blob", "data", "file", "javascript",
// "webkit-extension", "safari-web-extension" (compared lower-cased).
bool isAllowedNavigationScheme(std::string_view scheme);

// "http" or "https" (compared lower-cased).
bool isWebScheme(std::string_view scheme);

// A host whose pages are search results, for filing results under a thread:
// DuckDuckGo, Startpage, Qwant, Ecosia, Bing, and Google's search host in
// every country domain. `host` is compared lower-cased.
bool isThreadSearchHost(std::string_view host);

// Schemes for which no other application is offered ("smb", "ssh", …).
bool isIgnoredExternalScheme(std::string_view scheme);

// Whether a Content-Disposition header value asks for a download: its
// disposition type (before any ";" and parameters) is "attachment", in any
// case. "inline", an empty value or a bare parameter do not.
bool isAttachmentDisposition(std::string_view headerValue);

}
