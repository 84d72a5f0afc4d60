// The browser's own logic in every page of a tab: window.__quilm (zap
// selectors, hiding zapped elements, the selection, filling a new password)
// and window.__quilmMedia (the mini-player's commands). It runs in the
// program's own script world, so the page can neither see nor replace it;
// what it reads from the document is still the page's, and the program
// treats it so. Every message carries the frame facts the program trusts:
// whether this is the top frame and this frame's origin, as this world sees
// them.
(() => {
  if (window.__quilm) return;

  const frame = { main: window === window.top, origin: String(window.origin) };

  const post = (message) => {
    try {
      message.frame = frame;
      window.webkit.messageHandlers.quilm.postMessage(message);
    } catch (error) {}
  };

  const quilm = { lastTarget: null };
  window.__quilm = quilm;

  const hostWithoutWWW = () => location.hostname.replace(/^www\./, '');

  // Context-menu target and link.
  document.addEventListener('contextmenu', (event) => {
    quilm.lastTarget = event.target;
    const node = event.target;
    const link = node && node.closest ? node.closest('a[href]') : null;
    post({ type: 'context', link: link ? String(link.href) : null });
  }, true);

  // Stable selectors.
  const ID_PATTERN = /^[A-Za-z][\w-]*$/;
  const CLASS_PATTERN = /^[A-Za-z][\w-]{1,40}$/;
  const selectorOf = (element) => {
    if (!(element instanceof Element)) return null;
    const parts = [];
    let node = element;
    while (node && node.nodeType === Node.ELEMENT_NODE && node !== document.body && parts.length < 6) {
      const id = node.getAttribute('id');
      if (id && ID_PATTERN.test(id)) {
        parts.unshift('#' + id);
        break;
      }
      let part = node.tagName.toLowerCase();
      const classes = Array.from(node.classList).filter((name) => CLASS_PATTERN.test(name) && !/\d{3,}/.test(name)).slice(0, 2);
      if (classes.length) part += '.' + classes.join('.');
      const parent = node.parentElement;
      if (parent) {
        const same = Array.from(parent.children).filter((child) => child.tagName === node.tagName);
        if (same.length > 1) part += ':nth-of-type(' + (same.indexOf(node) + 1) + ')';
      }
      parts.unshift(part);
      node = parent;
    }
    return parts.length ? parts.join(' > ') : null;
  };

  const area = (box) => box.width * box.height;
  const zapTarget = (element) => {
    let current = element;
    while (current.parentElement && current.parentElement !== document.body
      && area(current.getBoundingClientRect()) > 0.6 * area(current.parentElement.getBoundingClientRect())) {
      current = current.parentElement;
    }
    return current;
  };

  quilm.zap = () => {
    if (!quilm.lastTarget || !(quilm.lastTarget instanceof Element)) return null;
    const target = zapTarget(quilm.lastTarget);
    const selector = selectorOf(target);
    if (!selector) return null;
    try {
      const animation = target.animate([
        { opacity: 1, filter: 'blur(0px)', transform: 'scale(1)' },
        { opacity: 0, filter: 'blur(8px)', transform: 'scale(0.96)' },
      ], { duration: 320, easing: 'ease-out' });
      animation.onfinish = () => target.style.setProperty('display', 'none', 'important');
    } catch (error) {
      target.style.setProperty('display', 'none', 'important');
    }
    return JSON.stringify({ host: hostWithoutWWW(), selector });
  };

  quilm.applyZaps = (selectors) => {
    if (!Array.isArray(selectors) || selectors.length === 0) return;
    let style = document.getElementById('__quilm_zaps');
    if (!style) {
      style = document.createElement('style');
      style.id = '__quilm_zaps';
      (document.head || document.documentElement).appendChild(style);
    }
    style.textContent = selectors.map((selector) => String(selector) + '{display:none!important}').join('\n');
  };

  quilm.selection = () => {
    const selection = window.getSelection();
    return selection ? String(selection).trim() : '';
  };

  // The keep pill ("Garder").
  let pill = null;
  // The passage last kept, as its text and the bounds of its range: the
  // selection stays on the page after a keep, and the same selection is not
  // offered again.
  let keptSelection = null;
  const currentSelection = () => {
    const selection = window.getSelection();
    if (!selection || selection.rangeCount === 0) return null;
    const range = selection.getRangeAt(0);
    return { text: String(selection), start: range.startContainer, startOffset: range.startOffset,
      end: range.endContainer, endOffset: range.endOffset };
  };
  const sameSelection = (a, b) => !!a && !!b && a.text === b.text && a.start === b.start
    && a.startOffset === b.startOffset && a.end === b.end && a.endOffset === b.endOffset;
  const hidePill = () => {
    if (pill) {
      pill.host.remove();
      pill = null;
    }
  };
  const PILL_STYLE = `
    .pill { pointer-events: auto; position: fixed; display: flex; flex-direction: row; align-items: center; gap: 6px;
      padding: 7px 13px 7px 10px; border-radius: 999px; font: 600 12.5px system-ui, -apple-system, sans-serif;
      color: white; cursor: pointer; user-select: none; -webkit-user-select: none;
      background: linear-gradient(135deg, rgba(126,224,255,.85), rgba(108,92,255,.85));
      backdrop-filter: blur(18px) saturate(1.6); -webkit-backdrop-filter: blur(18px) saturate(1.6);
      border: 1px solid rgba(255,255,255,.45);
      box-shadow: 0 8px 28px rgba(40,30,120,.35), inset 0 1px 0 rgba(255,255,255,.5);
      transform-origin: 50% 100%; animation: enter .32s cubic-bezier(.2,1.4,.4,1);
      transition: filter .15s, transform .15s; }
    .pill:hover { filter: brightness(1.08); transform: translateY(-1px) scale(1.04); }
    .pill.leaving { animation: leave .55s ease forwards; }
    @keyframes enter { from { opacity: 0; transform: translateY(8px) scale(.6); } }
    @keyframes leave { 30% { transform: scale(1.15); } to { opacity: 0; transform: translateY(-22px) scale(.8); } }
  `;
  const showPill = (box, text) => {
    hidePill();
    const host = document.createElement('div');
    host.style.cssText = 'position:fixed;z-index:2147483647;left:0;top:0;pointer-events:none';
    const root = host.attachShadow({ mode: 'closed' });
    const style = document.createElement('style');
    style.textContent = PILL_STYLE;
    const button = document.createElement('div');
    button.className = 'pill';
    button.innerHTML = '<svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="white" stroke-width="2.4" stroke-linecap="round">'
      + '<path d="M12 2v20M3.3 7l17.4 10M20.7 7L3.3 17"/></svg>';
    const label = document.createElement('span');
    label.textContent = 'Garder';
    button.appendChild(label);
    root.appendChild(style);
    root.appendChild(button);
    button.addEventListener('mousedown', (event) => {
      event.preventDefault();
      event.stopPropagation();
    });
    let kept = false;
    button.addEventListener('click', (event) => {
      event.preventDefault();
      event.stopPropagation();
      // Only the user's own click keeps: an event the page made up is not one.
      // A pill keeps once, however often it is clicked while it leaves.
      if (!event.isTrusted || kept) return;
      kept = true;
      keptSelection = currentSelection();
      post({ type: 'keep', text, url: location.href, title: document.title });
      label.textContent = 'Gardé ✓';
      button.classList.add('leaving');
      setTimeout(() => {
        if (pill && pill.host === host) hidePill();
      }, 560);
    });
    document.documentElement.appendChild(host);
    // Above the middle of the selection, and whole inside the page's
    // viewport: the French label makes the pill wider than the room the
    // rule leaves at the right edge, and a page's scroll bars take some
    // of the window.
    const viewport = window.visualViewport;
    const width = Math.min(window.innerWidth, viewport ? viewport.width : window.innerWidth);
    const height = Math.min(window.innerHeight, viewport ? viewport.height : window.innerHeight);
    // Its size at rest: it enters scaled down.
    const left = Math.max(8, Math.min(width - Math.max(90, button.offsetWidth + 8), box.left + box.width / 2 - 38));
    const top = Math.max(8, Math.min(height - button.offsetHeight - 8, box.top - 42));
    button.style.left = left + 'px';
    button.style.top = top + 'px';
    pill = { host, button, label, left, top };
  };
  quilm.pillPosition = () => {
    if (!pill)
      return null;
    return { left: pill.left, top: pill.top, width: pill.button.offsetWidth, height: pill.button.offsetHeight, label: pill.label.textContent };
  };

  document.addEventListener('mouseup', (event) => {
    // The pill's own click is not a new selection: the pill stays to say it
    // kept.
    if (pill && event.target === pill.host) return;
    setTimeout(() => {
      const selection = window.getSelection();
      const text = selection ? String(selection).trim() : '';
      if (text.length < 3 || !selection || selection.rangeCount === 0) {
        hidePill();
        return;
      }
      const box = selection.getRangeAt(0).getBoundingClientRect();
      if (box.width === 0 && box.height === 0) return;
      if (sameSelection(keptSelection, currentSelection())) return;
      showPill(box, text.slice(0, 5000));
    }, 10);
  }, true);
  document.addEventListener('mousedown', (event) => {
    if (pill && event.target !== pill.host) hidePill();
  }, true);
  window.addEventListener('scroll', hidePill, { passive: true });

  // Whether the keyboard is in an editable element: a view with keys of its
  // own (the TV player) leaves them to the page while it is. Told on change
  // only.
  const TEXT_INPUTS = /^(text|search|email|url|tel|password|number|date|datetime-local|month|week|time)$/i;
  const isEditable = (element) => {
    if (!element || !(element instanceof Element)) return false;
    if (element.isContentEditable) return true;
    const tag = element.tagName;
    if (tag === 'TEXTAREA') return !element.disabled && !element.readOnly;
    if (tag === 'INPUT') return TEXT_INPUTS.test(element.type || 'text') && !element.disabled && !element.readOnly;
    return tag === 'SELECT';
  };
  let editing = false;
  const reportEditing = () => {
    const now = isEditable(document.activeElement);
    if (now === editing) return;
    editing = now;
    post({ type: 'editing', editing: now });
  };
  document.addEventListener('focusin', reportEditing, true);
  document.addEventListener('focusout', () => setTimeout(reportEditing, 0), true);

  // Password fields.
  const rendered = (input) => input.offsetParent !== null;
  const hints = (input) => String(input.name || '') + String(input.id || '') + String(input.placeholder || '');
  const NEW_HINT = /confirm|repeat|new|nouveau|verif/i;
  const CURRENT_HINT = /current|old|ancien|actuel/i;
  const autocompleteOf = (input) => String(input.getAttribute('autocomplete') || '').toLowerCase();
  const isExplicitlyNew = (input) => autocompleteOf(input).includes('new-password') || NEW_HINT.test(hints(input));
  const isCurrent = (input) => autocompleteOf(input).includes('current-password')
    || (!isExplicitlyNew(input) && CURRENT_HINT.test(hints(input)));
  const passwordInputs = () => Array.from(document.querySelectorAll('input[type=password]'));

  // Where a form sends what it holds: the submitting control's own target,
  // else the form's, resolved against the page; a form without one sends to
  // the page itself. Read through the prototypes: a form's controls named
  // "action" or "getAttribute" would stand in for its own properties.
  const attributeOf = (element, name) => Element.prototype.getAttribute.call(element, name);
  const hasAttribute = (element, name) => Element.prototype.hasAttribute.call(element, name);
  const targetOf = (form, submitter) => {
    const named = submitter && hasAttribute(submitter, 'formaction') ? attributeOf(submitter, 'formaction') : attributeOf(form, 'action');
    if (!named) return String(document.URL);
    try {
      return new URL(named, document.baseURI).href;
    } catch (error) {
      return '';
    }
  };
  // A form that sends in clear, by its own target or by a submit button's:
  // its password is neither offered for saving nor filled.
  const sendsInClear = (form) => {
    if (!form) return false;
    if (targetOf(form, null).startsWith('http:')) return true;
    return Array.from(Element.prototype.querySelectorAll.call(form, 'button[formaction],input[formaction]'))
      .some((control) => targetOf(form, control).startsWith('http:'));
  };

  const scanPasswords = () => {
    const inputs = passwordInputs().filter((input) => rendered(input) && !sendsInClear(input.form));
    if (inputs.length === 0) return;
    const isNew = inputs.length >= 2 || inputs.some(isExplicitlyNew);
    post({ type: isNew ? 'newpwfield' : 'pwfield' });
  };

  const valueSetter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const setValue = (input, value) => {
    valueSetter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.dispatchEvent(new Event('change', { bubbles: true }));
  };

  // Fills the fields meant for a new password only: a field for the current
  // password (a change form's first field) is never given the new one.
  quilm.fillNew = (password) => {
    if (typeof password !== 'string' || password === '') return false;
    const usable = passwordInputs().filter((input) => rendered(input) && !input.disabled && !input.readOnly && !sendsInClear(input.form));
    const explicit = usable.filter(isExplicitlyNew);
    const targets = explicit.length ? explicit : usable.filter((input) => !isCurrent(input));
    targets.forEach((input) => setValue(input, password));
    return targets.length > 0;
  };

  // Login capture. The message says where the form sends the login: the
  // program offers to save only what went to an https address.
  const captureForm = (form, submitter) => {
    const field = form.querySelector('input[type=password]');
    if (!field || !field.value) return;
    let username = '';
    form.querySelectorAll('input[type=email],input[type=text],input[type=tel]').forEach((input) => {
      if (input.value) username = input.value;
    });
    post({ type: 'password', host: hostWithoutWWW(), username, password: field.value, action: targetOf(form, submitter) });
  };
  document.addEventListener('submit', (event) => {
    if (event.target instanceof HTMLFormElement) captureForm(event.target, event.submitter || null);
  }, true);
  document.addEventListener('click', (event) => {
    const node = event.target;
    const control = node && node.closest ? node.closest('button,input[type=submit]') : null;
    if (control && control.form) captureForm(control.form, control);
  }, true);

  // The page's best icon.
  const reportFavicon = () => {
    const links = Array.from(document.querySelectorAll('link[rel~="icon"],link[rel="apple-touch-icon"]')).map((link, index) => {
      const size = parseInt(String(link.getAttribute('sizes') || '').split('x')[0], 10);
      return { href: link.href, size: Number.isFinite(size) ? size : 0, index };
    });
    links.sort((a, b) => (b.size - a.size) || (a.index - b.index));
    post({ type: 'favicon', href: links.length ? String(links[0].href) : location.origin + '/favicon.ico' });
  };

  // Media.
  const recorded = window.__quilmMS || {};
  window.__quilmMS = recorded;
  try {
    const session = navigator.mediaSession;
    if (session && !session.__quilm) {
      const original = session.setActionHandler.bind(session);
      session.setActionHandler = (action, handler) => {
        recorded[action] = handler;
        return original(action, handler);
      };
      session.__quilm = true;
    }
  } catch (error) {}

  const mediaElements = () => Array.from(document.querySelectorAll('video,audio'));
  const mainMedia = () => {
    const candidates = mediaElements().filter((element) => element.currentTime > 0 || !element.paused);
    let best = null;
    let longest = -1;
    for (const element of candidates) {
      const duration = Number.isFinite(element.duration) ? element.duration : 0;
      if (duration > longest) {
        best = element;
        longest = duration;
      }
    }
    return best;
  };

  let lastMedia = '';
  const reportMedia = () => {
    const playing = mediaElements().some((element) => !element.paused && !element.muted && element.currentTime > 0);
    let title = '';
    let artist = '';
    let art = '';
    try {
      const metadata = navigator.mediaSession && navigator.mediaSession.metadata;
      if (metadata) {
        title = String(metadata.title || '');
        artist = String(metadata.artist || metadata.album || '');
        const artwork = metadata.artwork || [];
        if (artwork.length) art = new URL(String(artwork[artwork.length - 1].src), location.href).href;
      }
    } catch (error) {}
    if (!title) title = document.title;
    const main = mainMedia();
    const message = { type: 'media', playing, title, artist, art, has: !!main, video: !!main && main.tagName === 'VIDEO' };
    const text = JSON.stringify(message);
    if (text === lastMedia) return;
    lastMedia = text;
    post(message);
  };
  ['play', 'pause', 'ended', 'loadedmetadata'].forEach((name) => document.addEventListener(name, reportMedia, true));
  setInterval(() => {
    if (mediaElements().some((element) => !element.paused)) reportMedia();
  }, 2500);

  const MEDIA_SELECTORS = {
    next: '.ytp-next-button, .next-button, [data-testid="control-button-skip-forward"], [data-testid="next_track_button"], '
      + '.skipControl__next, [aria-label="Next"], [aria-label="Suivant"], [aria-label="Titre suivant"], [aria-label="Next track"]',
    prev: '.previous-button, [data-testid="control-button-skip-back"], [data-testid="previous_track_button"], '
      + '.skipControl__previous, [aria-label="Previous"], [aria-label="Précédent"], [aria-label="Titre précédent"], [aria-label="Previous track"]',
  };
  window.__quilmMedia = (command) => {
    if (command === 'toggle') {
      const main = mainMedia();
      if (main) {
        if (main.paused) main.play();
        else main.pause();
      } else if (typeof recorded.play === 'function') {
        recorded.play({ action: 'play' });
      }
      return;
    }
    if (command !== 'next' && command !== 'prev') return;
    const action = command === 'next' ? 'nexttrack' : 'previoustrack';
    if (typeof recorded[action] === 'function') {
      try {
        recorded[action]({ action });
        return;
      } catch (error) {}
    }
    const button = document.querySelector(MEDIA_SELECTORS[command]);
    if (button) {
      button.click();
      return;
    }
    const main = mainMedia();
    if (main) main.currentTime = Math.max(0, main.currentTime + (command === 'next' ? 10 : -10));
  };

  const atReadiness = () => {
    reportFavicon();
    scanPasswords();
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', atReadiness);
  else atReadiness();
})();
