// The agents' interface to the page they read or act in: window.__quilmAgent.
// It runs in the program's own script world, so the page can neither see
// nor replace it, and its value setters are the untouched prototype ones.
// Every result is JSON text or a boolean.
(() => {
  if (window.__quilmAgent) return;

  const WORD_CONTROLS = 'a,button,input,textarea,select,[role=button],[role=link],[role=tab],label,summary,[contenteditable=true]';
  const LISTED_CONTROLS = 'a,button,input,textarea,select,[role=button]';

  const normalized = (value) => String(value == null ? '' : value).replace(/\s+/g, ' ').trim().toLowerCase();
  const attribute = (element, name) => element.getAttribute(name);
  const firstNonEmpty = (values) => {
    for (const value of values) {
      if (value != null && String(value) !== '') return String(value);
    }
    return '';
  };
  const visible = (box) => box.width !== 0 && box.height !== 0;

  const words = (element) => normalized(firstNonEmpty([
    element.innerText, element.value, attribute(element, 'aria-label'),
    attribute(element, 'placeholder'), attribute(element, 'title'), element.name,
  ]));
  const label = (element) => firstNonEmpty([element.innerText, element.value, attribute(element, 'aria-label')]).trim().slice(0, 60);

  // A valid selector that matches wins; otherwise the visible control whose
  // words equal (3), start with (2) or contain (1) the query, the first of
  // the best.
  const find = (query) => {
    try {
      const matched = document.querySelector(query);
      if (matched) return matched;
    } catch (error) {}
    const wanted = normalized(query);
    let best = null;
    let bestScore = 0;
    for (const element of document.querySelectorAll(WORD_CONTROLS)) {
      if (!visible(element.getBoundingClientRect())) continue;
      const text = words(element);
      if (!text) continue;
      const score = text === wanted ? 3 : text.startsWith(wanted) ? 2 : text.includes(wanted) ? 1 : 0;
      if (score > bestScore) {
        best = element;
        bestScore = score;
      }
    }
    return best;
  };

  const agent = {
    text() {
      const main = document.querySelector('main,article,[role=main]') || document.body;
      const text = String(main ? main.innerText : '').replace(/\n{3,}/g, '\n\n').slice(0, 7000);
      return JSON.stringify({ title: document.title, url: location.href, text });
    },

    elements() {
      const entries = [];
      for (const element of document.querySelectorAll(LISTED_CONTROLS)) {
        const box = element.getBoundingClientRect();
        if (!visible(box) || box.bottom < 0 || box.top > window.innerHeight) continue;
        const text = firstNonEmpty([element.innerText, element.value, attribute(element, 'aria-label'), attribute(element, 'placeholder')]).trim().slice(0, 60);
        if (!text) continue;
        let entry = element.tagName.toLowerCase();
        if (typeof element.type === 'string' && element.type) entry += '[' + element.type + ']';
        entries.push(entry + ': ' + text);
        if (entries.length === 80) break;
      }
      return JSON.stringify(entries);
    },

    locate(query) {
      const element = find(query);
      if (!element) return JSON.stringify({ ok: false });
      try {
        element.scrollIntoView({ block: 'center', behavior: 'instant' });
      } catch (error) {
        element.scrollIntoView({ block: 'center' });
      }
      const box = element.getBoundingClientRect();
      const naming = [element.name || '', element.autocomplete || '', element.id || ''].join(' ');
      const sensitive = element.type === 'password' || /card|cc-|cvc|cvv|iban/i.test(naming);
      return JSON.stringify({ ok: true, x: box.left + box.width / 2, y: box.top + box.height / 2, sensitive, label: label(element) });
    },

    click(query) {
      const element = find(query);
      if (!element) return false;
      element.focus();
      element.click();
      return true;
    },

    type(query, text) {
      const element = find(query);
      if (!element || element.type === 'password') return false;
      element.focus();
      if (element.isContentEditable) {
        element.innerText = text;
      } else {
        const prototype = element.tagName === 'TEXTAREA' ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
        Object.getOwnPropertyDescriptor(prototype, 'value').set.call(element, text);
      }
      element.dispatchEvent(new Event('input', { bubbles: true }));
      element.dispatchEvent(new Event('change', { bubbles: true }));
      return true;
    },

    scroll(direction) {
      const distance = window.innerHeight * 0.8;
      window.scrollBy({ top: direction === 'up' ? -distance : distance, behavior: 'smooth' });
      return true;
    },

    ddg() {
      const results = [];
      for (const result of Array.from(document.getElementsByClassName('result')).slice(0, 8)) {
        const link = result.getElementsByClassName('result__a')[0];
        if (!link) continue;
        const snippet = result.getElementsByClassName('result__snippet')[0];
        results.push({ t: link.innerText.trim(), u: link.href, s: snippet ? snippet.innerText.trim() : '' });
      }
      return JSON.stringify(results);
    },
  };

  Object.defineProperty(window, '__quilmAgent', { value: Object.freeze(agent), writable: false, configurable: false });
})();
