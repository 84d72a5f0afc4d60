// The page-world helper of the cookie-banner refuser: consent platforms
// keep their refuse functions on the page's own objects, which the program's
// world cannot see. When the refuser asks (an event named for this web view,
// listing the platforms whose banner it sees or that show none), the first
// of them whose page object is ready is asked to refuse, and the helper
// answers with its name. It does nothing else: it posts nothing to the
// program, and what counts as refused is decided by the refuser.
(function () {
  if (window.__quilmConsentPage) return;
  window.__quilmConsentPage = true;

  var bridge = '__BRIDGE__';
  var dispatchOnDocument = EventTarget.prototype.dispatchEvent.bind(document);
  var AnswerEvent = CustomEvent;

  var platforms = {
    onetrust: [function () { return window.OneTrust && OneTrust.RejectAll && OneTrust.IsAlertBoxClosed() !== true; }, function () { OneTrust.RejectAll(); }],
    didomi: [function () { return window.Didomi && Didomi.setUserDisagreeToAll && Didomi.shouldConsentBeCollected() === true; }, function () { Didomi.setUserDisagreeToAll(); }],
    cookiebot: [function () { return window.Cookiebot && Cookiebot.decline && Cookiebot.hasResponse === false; }, function () { Cookiebot.decline(); }],
    usercentrics: [function () { return window.UC_UI && UC_UI.denyAllConsents && UC_UI.isConsentRequired() === true; }, function () { UC_UI.denyAllConsents(); if (UC_UI.closeCMP) UC_UI.closeCMP(); }],
    tarteaucitron: [function () { return window.tarteaucitron && tarteaucitron.userInterface; }, function () { tarteaucitron.userInterface.respondAll(false); }],
    klaro: [function () { return window.klaro && klaro.getManager; }, function () { var manager = klaro.getManager(); manager.changeAll(false); manager.saveAndApplyConsents(); }],
    complianz: [function () { return window.cmplz_deny_all; }, function () { cmplz_deny_all(); }],
    osano: [function () { return window.Osano && Osano.cm && Osano.cm.denyAll; }, function () { Osano.cm.denyAll(); }],
    cookiescript: [function () { return window.CookieScript && CookieScript.instance && CookieScript.instance.rejectAll; }, function () { CookieScript.instance.rejectAll(); }],
  };

  document.addEventListener(bridge + '-ask', function (event) {
    if (typeof event.detail !== 'string') return;
    var names = event.detail.split(',');
    for (var i = 0; i < names.length; i++) {
      var platform = Object.prototype.hasOwnProperty.call(platforms, names[i]) ? platforms[names[i]] : null;
      if (!platform) continue;
      try {
        if (platform[0]()) {
          platform[1]();
          dispatchOnDocument(new AnswerEvent(bridge + '-answer', { detail: names[i], bubbles: false, cancelable: false, composed: false }));
          return;
        }
      } catch (e) {}
    }
  });
})();
