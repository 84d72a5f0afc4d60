// The page a tab shows when its page could not be loaded: the program's own
// French page saying what failed, with the address as plain text and a
// "Réessayer" button. Every piece of outside text (the address, the host)
// goes in escaped, never as markup. Pure and GTK-free.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// Why a page could not be loaded, as the user is told.
enum class LoadErrorKind {
    hostNotFound, // the name leads to no server
    connectionRefused, // nothing listens there
    timedOut, // the server did not answer in time
    noNetwork, // the machine reaches no network
    secureConnection, // the secure connection failed or was not trusted
    blocked, // the web engine refused the address (a port kept for other uses)
    other,
};

// From the failure's error domain and code (the network stack's or the web
// engine's).
LoadErrorKind classifyLoadError(std::string_view domain, int code);

// Whether a failure is shown at all: a stopped load, or one the engine
// handed over to a download, leaves the page as it is.
bool showsLoadErrorPage(std::string_view domain, int code);

// `text` with the five characters that mean something in HTML written as
// entities, so it can stand in text or in a quoted attribute.
std::string escapeHTML(std::string_view text);

struct LoadErrorTexts {
    std::string title;
    std::string explanation;
};
// The heading and the explanation for a failure on `host` (the address's
// host, empty when it has none). Plain text, not yet escaped.
LoadErrorTexts loadErrorTexts(LoadErrorKind kind, std::string_view host);

// The whole page for a failed load of `address`.
std::string loadErrorPage(LoadErrorKind kind, std::string_view address, std::string_view host);

}
