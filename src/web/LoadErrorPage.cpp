/*
 * Turns the error domain and code of a failed load into an HTML page that needs no outside
 * resource. showsLoadErrorPage says whether a failure gets a page, and classifyLoadError reduces
 * it to a kind. loadErrorPage takes that kind, gets its wording from loadErrorTexts and passes the
 * texts through escapeHTML while joining the markup.
 */
#include "web/LoadErrorPage.h"

#include "platform/Localize.h"

#include <gio/gio.h>

namespace vantrel {

namespace {

// The web engine's own codes (WebKitError.h).
constexpr int networkErrorCancelled = 302;
constexpr int webKitPolicyErrorFrameLoadInterrupted = 102;
constexpr int webKitPolicyErrorRestrictedPort = 103;
constexpr int webKitPluginErrorWillHandleLoad = 204;

// The page's look: light or dark with the system, the program's own text
// only. The button reloads, which retries the address that failed.
constexpr const char* pageStyle = R"(
:root { color-scheme: light dark; }
html, body { height: 100%; margin: 0; }
body {
  display: flex; align-items: center; justify-content: center;
  font: 15px/1.5 system-ui, "Cantarell", "Noto Sans", sans-serif;
  background: #f4f3f1; color: #26231f;
}
main { max-width: 34em; padding: 2em; }
h1 { font-size: 1.6em; font-weight: 650; margin: 0 0 0.5em; }
p { margin: 0 0 1em; color: #4d4943; }
.address {
  font: 13px/1.4 ui-monospace, "DejaVu Sans Mono", monospace;
  padding: 0.6em 0.8em; border-radius: 8px; background: rgba(0, 0, 0, 0.06);
  overflow-wrap: anywhere; color: #26231f;
}
button {
  font: inherit; font-weight: 600; padding: 0.45em 1.3em; margin-top: 0.5em;
  border: none; border-radius: 999px; background: #26231f; color: #f4f3f1; cursor: pointer;
}
button:focus-visible { outline: 3px solid #7aa7ff; outline-offset: 2px; }
@media (prefers-color-scheme: dark) {
  body { background: #1c1b1a; color: #eeeae4; }
  p { color: #bdb7ae; }
  .address { background: rgba(255, 255, 255, 0.08); color: #eeeae4; }
  button { background: #eeeae4; color: #1c1b1a; }
}
)";

}

// Codes are only unique within a domain, so the domain is tested first. Of the web engine's own
// errors, just the restricted port gets its own kind; the others end as other.
LoadErrorKind classifyLoadError(std::string_view domain, int code)
{
    if (domain == "WebKitPolicyError" && code == webKitPolicyErrorRestrictedPort)
        return LoadErrorKind::blocked;
    if (domain == "g-resolver-error-quark")
        return LoadErrorKind::hostNotFound;
    // Any code in this domain counts, so a bad certificate and a failed handshake get the same
    // explanation.
    if (domain == "g-tls-error-quark")
        return LoadErrorKind::secureConnection;
    if (domain == "g-io-error-quark") {
        switch (code) {
        case G_IO_ERROR_HOST_NOT_FOUND:
            return LoadErrorKind::hostNotFound;
        case G_IO_ERROR_CONNECTION_REFUSED:
            return LoadErrorKind::connectionRefused;
        case G_IO_ERROR_TIMED_OUT:
            return LoadErrorKind::timedOut;
        case G_IO_ERROR_NETWORK_UNREACHABLE:
        case G_IO_ERROR_HOST_UNREACHABLE:
            return LoadErrorKind::noNetwork;
        default:
            return LoadErrorKind::other;
        }
    }
    return LoadErrorKind::other;
}

// Works by exception: three pairs of domain and code are left out, and a failure not recognised
// here shows a page.
bool showsLoadErrorPage(std::string_view domain, int code)
{
    if (domain == "WebKitNetworkError" && code == networkErrorCancelled)
        return false;
    if (domain == "WebKitPolicyError" && code == webKitPolicyErrorFrameLoadInterrupted)
        return false;
    if (domain == "WebKitPluginError" && code == webKitPluginErrorWillHandleLoad)
        return false;
    return true;
}

// Works in one pass over the source, so the "&" of an entity just written is not escaped again:
// "a<b" gives "a&lt;b". A second call on that result would give "a&amp;lt;b", so each text must go
// through once.
std::string escapeHTML(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped.push_back(c);
        }
    }
    return escaped;
}

LoadErrorTexts loadErrorTexts(LoadErrorKind kind, std::string_view host)
{
    // An address without a host still needs a name inside the quoted sentences, so a general
    // phrase fills in.
    std::string site = host.empty() ? std::string(L("ce site")) : std::string(host);
    switch (kind) {
    case LoadErrorKind::hostNotFound:
        return { L("Site introuvable"), formatL("Vantrel ne trouve aucun serveur à l'adresse « %@ ». Vérifiez qu'elle est bien écrite.", { site }) };
    case LoadErrorKind::connectionRefused:
        return { L("Connexion refusée"), formatL("Le serveur « %@ » refuse la connexion. Il est peut-être arrêté, ou l'adresse ne désigne pas le bon port.", { site }) };
    case LoadErrorKind::timedOut:
        return { L("Le site ne répond pas"), formatL("Le serveur « %@ » a mis trop de temps à répondre.", { site }) };
    case LoadErrorKind::noNetwork:
        return { L("Pas de connexion au réseau"), L("Cet ordinateur ne semble relié à aucun réseau. Vérifiez la connexion, puis réessayez.") };
    case LoadErrorKind::secureConnection:
        return { L("Connexion sécurisée impossible"), formatL("Vantrel n'a pas pu établir une connexion sécurisée avec « %@ ». Son certificat n'est peut-être pas valable.", { site }) };
    case LoadErrorKind::blocked:
        return { L("Adresse bloquée"), formatL("Le moteur web refuse d'ouvrir « %@ ». Le port indiqué est sans doute réservé à un autre usage.", { site }) };
    // Leaves the switch for the general text below. Without a default label, a compiler that warns
    // about unhandled enumerators can point out a kind added later.
    case LoadErrorKind::other:
        break;
    }
    return { L("Page inaccessible"), formatL("Vantrel n'a pas pu charger la page de « %@ ».", { site }) };
}

std::string loadErrorPage(LoadErrorKind kind, std::string_view address, std::string_view host)
{
    auto texts = loadErrorTexts(kind, host);
    std::string page = "<!DOCTYPE html><html lang=\"fr\"><head><meta charset=\"utf-8\">";
    page += "<meta name=\"viewport\" content=\"width=device-width\">";
    // pageStyle goes in raw: escaping would turn the quotes around its font names into entities,
    // which a style element does not decode.
    page += "<title>" + escapeHTML(texts.title) + "</title><style>" + pageStyle + "</style></head><body><main>";
    page += "<h1>" + escapeHTML(texts.title) + "</h1>";
    // The explanation can already contain the host, which loadErrorTexts puts in unescaped, so it
    // has to be escaped here.
    page += "<p>" + escapeHTML(texts.explanation) + "</p>";
    page += "<p class=\"address\" id=\"address\">" + escapeHTML(address) + "</p>";
    // Reloading asks for the document's own address, so the retry reaches the failed site only if
    // the caller shows this HTML under that address.
    page += "<button id=\"retry\" type=\"button\" onclick=\"location.reload()\">" + escapeHTML(L("Réessayer")) + "</button>";
    page += "</main></body></html>";
    return page;
}

}
