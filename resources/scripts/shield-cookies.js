// Refuses cookie banners: through the consent platform's own interface when
// the page exposes it, else by clicking a known or recognisable refusal
// button, else by unticking the choices of a two-step dialog, and in the end
// by hiding what is left. Every click, in every frame, needs a consent
// context around the control, so that an embedded payment, sign-in or
// comment widget is never touched.
//
// This script runs in the program's world, where the page's consent
// platform objects are out of sight: a small page-world helper calls their
// refuse functions when asked, over events named for this web view, and
// answers with the platform it called. What to ask, and what counts, is
// decided here. A click counts only once it took effect (the control is
// gone or hidden); until then later attempts click again, since some banners
// attach their handlers after showing their buttons.
(function () {
  if (window.__quilmCookies) return;
  window.__quilmCookies = true;

  var top = window === window.top;
  var done = false, tries = 0, openedSettings = false;
  var bridge = '__BRIDGE__';
  var asking = false, answer = null, clickedControl = null;

  document.addEventListener(bridge + '-answer', function (event) {
    if (asking && typeof event.detail === 'string') answer = event.detail;
  });

  function post(message) {
    try { window.webkit.messageHandlers.quilm.postMessage(message); } catch (e) {}
  }

  function visible(element) {
    if (!element) return false;
    var box = element.getBoundingClientRect();
    if (!(box.width > 0 && box.height > 0)) return false;
    var style = getComputedStyle(element);
    return style.visibility !== 'hidden' && style.display !== 'none';
  }

  function roots() {
    var list = [document];
    try {
      document.querySelectorAll('#usercentrics-root,#cmpwrapper,[id*="consent"],[class*="consent"],#cmpbox,aside').forEach(function (element) {
        if (element.shadowRoot) list.push(element.shadowRoot);
      });
    } catch (e) {}
    return list;
  }

  function query(selector) {
    var all = roots();
    for (var i = 0; i < all.length; i++) {
      try {
        var found = all[i].querySelector(selector);
        if (found) return found;
      } catch (e) {}
    }
    return null;
  }

  function label(element) {
    var text = element.innerText || element.value || element.getAttribute('aria-label') || '';
    return String(text).replace(/\s+/g, ' ').trim();
  }

  var contextWords = /(cookie|consent|gdpr|rgpd|cmp|privacy|didomi|onetrust|sp_message|banner|tarteaucitron|axeptio|usercentrics|tcf|qc-cmp|truste|iubenda|klaro|borlabs)/i;
  function inContext(element) {
    var current = element;
    for (var depth = 0; current && depth < 9; depth++) {
      if (current.nodeType === 1) {
        var className = typeof current.className === 'string' ? current.className : '';
        var text = (current.id || '') + ' ' + className + ' ' + (current.getAttribute('aria-label') || current.getAttribute('role') || '');
        if (contextWords.test(text)) return true;
        if (current.getAttribute('aria-modal') === 'true' && /cookie|consent|confidentialit|privacy/i.test(current.innerText || '')) return true;
      }
      current = current.parentElement || (current.parentNode && current.parentNode.host) || null;
    }
    return false;
  }

  function buttons() {
    var list = [];
    roots().forEach(function (root) {
      try {
        root.querySelectorAll('button, a[role=button], [role=button], input[type=button], input[type=submit], a.button, a[href="#"], span[role=button]').forEach(function (element) { list.push(element); });
      } catch (e) {}
    });
    return list;
  }

  function otherSites() {
    function site(host) { return host.split('.').slice(-2).join('.'); }
    var own = site(location.hostname);
    var sites = new Set();
    try {
      performance.getEntriesByType('resource').forEach(function (entry) {
        var name = site(new URL(entry.name).hostname);
        if (name && name !== own) sites.add(name);
      });
    } catch (e) {}
    return sites.size;
  }

  function unlock() {
    [document.documentElement, document.body].forEach(function (element) {
      if (!element) return;
      if (getComputedStyle(element).overflow === 'hidden') element.style.setProperty('overflow', 'auto', 'important');
      element.classList.remove('didomi-popup-open', 'ot-overflow-hidden', 'qc-cmp-ui-showing', 'sp-message-open',
        'tarteaucitron-modal-open', 'cmplz-blocked', 'modal-open', 'noscroll', 'no-scroll');
    });
  }

  function finish(how) {
    if (done) return;
    done = true;
    setTimeout(function () {
      unlock();
      post({ type: 'cookies', how: how, host: location.hostname.replace(/^www\./, ''), blocked: Math.max(1, otherSites()), top: top });
    }, 400);
  }

  function present(selector) { return visible(query(selector)); }

  // The consent platforms, in order of preference: the banner each shows,
  // when the program can see it, and whose page object the helper calls.
  var platforms = [
    ['onetrust', '#onetrust-banner-sdk,#onetrust-pc-sdk'],
    ['didomi', null],
    ['cookiebot', '#CybotCookiebotDialog'],
    ['usercentrics', null],
    ['tarteaucitron', '#tarteaucitronAlertBig'],
    ['klaro', '.klaro .cookie-notice,.klaro .cookie-modal'],
    ['complianz', '#cmplz-cookiebanner-container .cmplz-cookiebanner'],
    ['osano', '.osano-cm-window .osano-cm-dialog'],
    ['cookiescript', '#cookiescript_injected'],
  ];

  // Asks the page-world helper to refuse through the first of these
  // platforms whose page object is ready; its answer (the platform it called)
  // arrives while the question is dispatched, or not at all.
  function askPlatforms() {
    var names = [];
    platforms.forEach(function (platform) {
      if (!platform[1] || present(platform[1])) names.push(platform[0]);
    });
    if (!names.length) return null;
    answer = null;
    asking = true;
    try { document.dispatchEvent(new CustomEvent(bridge + '-ask', { detail: names.join(',') })); } catch (e) {}
    asking = false;
    return names.indexOf(answer) >= 0 ? answer : null;
  }

  // Clicks a refusal control; it counts once the control is gone or hidden.
  function press(control, how) {
    control.click();
    clickedControl = control;
    setTimeout(function () {
      if (done || clickedControl !== control) return;
      clickedControl = null;
      if (!control.isConnected || !visible(control)) finish(how);
    }, 350);
  }

  var refuseButtons = ['#onetrust-reject-all-handler', '.ot-pc-refuse-all-handler', '#onetrust-pc-sdk .ot-pc-refuse-all-handler',
    '#didomi-notice-disagree-button', '.didomi-continue-without-agreeing', '#didomi-notice-learn-more-button ~ .didomi-continue-without-agreeing',
    'button[aria-label="Refuser et fermer"]', 'button[aria-label="Continuer sans accepter"]', 'a[aria-label="Continuer sans accepter"]',
    '#CybotCookiebotDialogBodyButtonDecline', '#CybotCookiebotDialogBodyLevelButtonLevelOptinDeclineAll', '#axeptio_btn_dismiss',
    'button#axeptio_btn_dismiss', '.axeptio_btn_dismiss', '.qc-cmp2-summary-buttons button[mode="secondary"]',
    '.qc-cmp2-footer button[mode="secondary"]', '[data-testid="uc-deny-all-button"]', 'button[data-action-type="deny"]',
    '#uc-btn-deny-banner', '.cky-btn-reject', '.cmplz-deny', '.cmplz-btn.cmplz-deny', '.osano-cm-denyAll', '.cm-btn-decline',
    '[data-tid="banner-decline"]', 'button.sp_choice_type_13', 'button[title="Reject All"]', 'button[title="Tout refuser"]',
    'button[title="Refuser tout"]', 'button[title="Tout rejeter"]', '#tarteaucitronAllDenied2', '.tarteaucitronDeny',
    '#tarteaucitronAllDenied', '#cookie-reject', '#reject-all', '.js-reject-all', '#rejectAll', '.reject-all',
    '.fc-cta-do-not-consent', 'button.fc-button.fc-cta-do-not-consent', 'button[aria-label="Tout refuser"]',
    'button[aria-label="Reject all"]', '#truste-consent-required', '.evidon-banner-declinebutton', '#hs-eu-decline-button',
    '#cookiescript_reject', '.iubenda-cs-reject-btn', '#gdpr-reject-btn', '.cc-deny', 'button.cookie-consent-reject',
    '#wt-cli-reject-btn', '.cli_action_button[data-cli_action="reject"]', '#BorlabsCookieBox [data-cookie-refuse]',
    '.klaro .cm-btn-decline', '.cookie-notice-reject', '#cn-refuse-cookie', '.sd-cmp-JnaLO', '[data-cookiebanner="reject_button"]',
    'button[data-testid="cookie-policy-manage-dialog-btn-reject"]', '[data-cookie-consent="reject"]',
    'form[action*="consent.google"] button[aria-label^="Tout refuser"]', 'form[action*="consent.youtube"] button[aria-label^="Tout refuser"]',
    'form[action*="consent.google"] button[aria-label^="Reject"]', 'form[action*="consent.youtube"] button[aria-label^="Reject"]'];

  var banners = ['#onetrust-banner-sdk', '#onetrust-consent-sdk', '#didomi-host', '#CybotCookiebotDialog', '#usercentrics-root',
    '.qc-cmp2-container', '#axeptio_overlay', '#tarteaucitronRoot', '.cky-consent-container', '#cmplz-cookiebanner-container',
    '.osano-cm-window', '#truste-consent-track', '[id^="sp_message_container"]', '.fc-consent-root', '#iubenda-cs-banner',
    '#cookie-law-info-bar', '.cc-window', '#CookieConsent', '#cookiescript_injected', '#klaro', '#BorlabsCookieBox',
    '#cookie-notice', '.cookie-banner', '#cookie-banner', '.cookies-banner', '#cookiebanner', '.consent-banner', '#consent-banner'];

  var refuseWords = /^(tout refuser|refuser tout|tout rejeter|rejeter tout|refuser|je refuse|refuser et fermer|continuer sans accepter|refuser les cookies( non essentiels)?|uniquement les cookies (essentiels|nécessaires)|cookies nécessaires uniquement|reject all|reject|reject (all|optional|non-essential) cookies|decline all|decline|deny all|deny|only necessary|necessary only|essential only|use necessary cookies only|alle ablehnen|ablehnen|nur notwendige|rechazar todo|rechazar|rifiuta tutto|rifiuta)\s*[›>✕×]?$/i;
  var settingsWords = /^(personnaliser|paramétrer|paramètres|gérer( mes| les)? (choix|préférences|cookies)|préférences|en savoir plus|options|customi[sz]e|manage (options|preferences|settings|cookies)|cookie settings|settings|more options)$/i;
  var saveWords = /^(enregistrer( mes choix| et fermer| les préférences)?|confirmer( mes choix)?|valider( mes choix)?|sauvegarder|save( (and exit|preferences|settings|my choices|choices))?|confirm( my)? choices)$/i;

  function candidate(words) {
    var list = buttons();
    for (var i = 0; i < list.length; i++) {
      var text = label(list[i]);
      if (text.length <= 50 && words.test(text) && visible(list[i]) && inContext(list[i])) return list[i];
    }
    return null;
  }

  function attempt() {
    // A click waiting to show its effect is not repeated meanwhile.
    if (done || clickedControl) return;
    var platform = askPlatforms();
    if (platform) {
      finish(platform);
      return;
    }
    for (var j = 0; j < refuseButtons.length; j++) {
      var known = query(refuseButtons[j]);
      // Known selectors name consent platforms' own controls; in a frame
      // they still need a consent context around them.
      if (known && visible(known) && (top || inContext(known))) {
        press(known, refuseButtons[j]);
        return;
      }
    }
    var generic = candidate(refuseWords);
    if (generic) {
      press(generic, 'generic');
      return;
    }
    if (openedSettings) {
      var save = candidate(saveWords);
      if (save) {
        var scope = save;
        for (var level = 0; level < 10 && scope.parentElement; level++) scope = scope.parentElement;
        scope.querySelectorAll('input[type=checkbox]').forEach(function (box) {
          if (box.checked && !box.disabled && inContext(box)) box.click();
        });
        press(save, 'preferences');
      }
    } else if (tries > 6) {
      var settings = candidate(settingsWords);
      if (settings) {
        settings.click();
        openedSettings = true;
      }
    }
  }

  function leftovers() {
    if (done) return;
    var hidden = 0;
    banners.forEach(function (selector) {
      var banner = query(selector);
      if (banner && visible(banner)) {
        banner.style.setProperty('display', 'none', 'important');
        hidden++;
      }
    });
    if (hidden > 0) {
      unlock();
      finish('hidden');
    }
  }

  function begin() {
    attempt();
    var observer = null;
    if (document.body) {
      observer = new MutationObserver(function () {
        if (done) return;
        tries++;
        if (tries < 500) attempt();
      });
      observer.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['class', 'style'] });
    }
    var timer = setInterval(function () {
      if (done) { clearInterval(timer); return; }
      tries++;
      attempt();
    }, 700);
    setTimeout(leftovers, 6000);
    setTimeout(function () {
      if (observer) observer.disconnect();
      clearInterval(timer);
    }, 20000);
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', begin);
  else begin();
})();
