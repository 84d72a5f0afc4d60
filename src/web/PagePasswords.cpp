/*
 * Fills saved or generated passwords into a page by building JavaScript around JSON-encoded
 * values. A saved credential goes through a site check, the owner's confirmation and a second site
 * check before its password is read and the script evaluated. The confirmation answers through a
 * callback, so the controller is held weakly and the page address is kept for comparison. The
 * store operations sit behind a replaceable set of functions shared by the whole process.
 */
#include "web/PagePasswords.h"

#include "browser/BrowserTab.h"
#include "library/PasswordGenerator.h"
#include "library/PasswordStore.h"
#include "platform/Localize.h"
#include "web/WebTabController.h"

#include <nlohmann/json.hpp>

namespace vantrel {

namespace {

// Runs in the program's world: the input prototype's value setter is the
// untouched one, whatever the page did to its own. A password field whose
// form sends in clear (its own target or a submit button's is http) is
// passed over: the password would leave the machine unencrypted.
constexpr const char* fillScriptStart = R"JS((function(u, p) {
  const usable = (field) => !!field && field.offsetParent !== null && !field.disabled && !field.readOnly;
  const targetOf = (element, name) => {
    const named = Element.prototype.getAttribute.call(element, name);
    if (!named) return String(document.URL);
    try { return new URL(named, document.baseURI).href; } catch (error) { return ''; }
  };
  const sendsInClear = (form) => !!form && (targetOf(form, 'action').startsWith('http:')
    || Array.from(Element.prototype.querySelectorAll.call(form, 'button[formaction],input[formaction]'))
      .some((control) => targetOf(control, 'formaction').startsWith('http:')));
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const setValue = (field, value) => {
    setter.call(field, value);
    field.dispatchEvent(new Event('input', { bubbles: true }));
    field.dispatchEvent(new Event('change', { bubbles: true }));
  };
  const password = Array.from(document.querySelectorAll('input[type=password]')).find((field) => usable(field) && !sendsInClear(field.form));
  if (!password) return false;
  const scope = password.form || document;
  const candidates = Array.from(scope.querySelectorAll('input[type=email],input[type=text],input[autocomplete=username],input:not([type])'))
    .filter((field) => field !== password && usable(field));
  const user = candidates.length ? candidates[candidates.length - 1] : null;
  if (user && u !== '') setValue(user, u);
  setValue(password, p);
  return true;
}).apply(null, )JS";

// Encodes the values as one JSON array, which the script builders pass to apply as its argument
// list. Quotes and backslashes come out escaped, so a password such as a"b stays a single string
// literal and cannot end it early. A failed encoding becomes an empty result, and the callers then
// build no script.
std::optional<std::string> jsonArray(std::initializer_list<std::string> values)
{
    try {
        nlohmann::json array = nlohmann::json::array();
        for (const auto& value : values)
            array.push_back(value);
        // Invalid UTF-8 throws rather than reaching the page mangled.
        return array.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

void showRefusal(WebTabController& controller)
{
    auto tab = controller.tab();
    if (!tab)
        return;
    tab->showToast(Toast {
        .icon = "exclamationmark.shield.fill",
        .title = L("Remplissage refusé"),
        .subtitle = L("Ce mot de passe n'appartient pas à ce site."),
        .tint = "orange",
        .duration = 3.2,
    });
}

// Empty both when the view has no address yet and when the address does not parse; performFill
// stops on an empty page.
std::optional<Url> currentPage(WebTabController& controller)
{
    const char* address = webkit_web_view_get_uri(controller.webView().webView());
    return address ? Url::parse(address) : std::nullopt;
}

// Runs when the owner has answered, by which time the tab may be closed or showing something else.
// If the site asked about was one host and the page now has another, it ends without a toast,
// unlike the refusal in fillCredential. The page is compared with the requested one as well as
// with the credential, so a confirmation counts only for the site it was given on.
void performFill(bool granted, WeakRef<WebTabController> weak, const std::optional<Url>& requestedPage, const SavedCredential& credential)
{
    auto* controller = weak.get();
    if (!controller || controller->isTornDown() || !granted)
        return;
    // The page may have changed while the owner was asked.
    auto page = currentPage(*controller);
    if (!page || !requestedPage || siteHost(*page) != siteHost(*requestedPage) || !PasswordStore::mayFill(credential, page))
        return;
    // The password is read only after every check has passed, so a refused fill never takes it out
    // of the store. The test for an empty function matters because calling an empty std::function
    // throws.
    auto password = PasswordAccess::current().password ? PasswordAccess::current().password(credential) : std::nullopt;
    if (!password)
        return;
    auto script = credentialFillScript(credential.username, *password);
    if (!script)
        return;
    controller->evaluateInProgramWorld(*script, {});
}

}

static PasswordAccess keyringAccess()
{
    return PasswordAccess {
        .credentialsForHost = [](const std::optional<std::string>& host) { return PasswordStore::shared().credentialsForHost(host); },
        .save = [](const std::string& host, std::optional<int> port, const std::string& username, const std::string& password) {
            // The argument order changes here: the port comes second in this interface but last in
            // the store's save.
            return PasswordStore::shared().save(host, username, password, port);
        },
        .remove = [](const SavedCredential& credential) { return PasswordStore::shared().remove(credential); },
        .password = [](const SavedCredential& credential) { return PasswordStore::shared().password(credential); },
        .generate = generatePassword,
    };
}

// The set is created on first use and returned by reference, so an assignment to it changes what
// every later caller gets.
PasswordAccess& PasswordAccess::current()
{
    static PasswordAccess access = keyringAccess();
    return access;
}

void PasswordAccess::useKeyring()
{
    current() = keyringAccess();
}

// The finished text ends like .apply(null, ["ann","pw"]), which hands the two values to the
// script's u and p. An empty user name leaves the page's user field as it is, and only the
// password is filled.
std::optional<std::string> credentialFillScript(const std::string& username, const std::string& password)
{
    auto arguments = jsonArray({ username, password });
    if (!arguments)
        return std::nullopt;
    return std::string(fillScriptStart) + *arguments + ")";
}

std::optional<std::string> newPasswordFillScript(const std::string& password)
{
    auto arguments = jsonArray({ password });
    if (!arguments)
        return std::nullopt;
    // Evaluates to a false value and fills nothing where window.__quilm is not defined, so it has
    // to run in the script world that defines it.
    return "window.__quilm && window.__quilm.fillNew.apply(null, " + *arguments + ")";
}

void fillCredential(WebTabController& controller, const SavedCredential& credential)
{
    auto page = currentPage(controller);
    // Wrong site or plain http: the user is not even asked.
    if (!PasswordStore::mayFill(credential, page)) {
        showRefusal(controller);
        return;
    }
    // Every fill asks again; nothing of an earlier answer is remembered.
    std::string reason = std::string(L("remplir votre mot de passe pour ")) + credential.host;
    // The page and credential are captured by value, because the callback may run after this
    // function has returned and the caller's reference is gone. The weak reference keeps a pending
    // question from holding the controller alive.
    PasswordStore::authenticateOwner(reason, [weak = controller.weakRef(), page, credential](bool granted) {
        performFill(granted, weak, page, credential);
    });
}

}
