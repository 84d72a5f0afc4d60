// Replaces ad slots by a dark placeholder and counts them for the tracker
// counter of the same page.
(function () {
  if (window.__quilmBlackout) return;
  window.__quilmBlackout = true;

  var selectors = ['ins.adsbygoogle', '[id^="div-gpt-ad"]', '[id^="google_ads_iframe"]', '[data-ad-slot]', '[data-google-query-id]',
    'iframe[src*="doubleclick"]', 'iframe[src*="googlesyndication"]', 'iframe[src*="amazon-adsystem"]', 'iframe[src*="adnxs"]',
    'iframe[id*="google_ads"]', 'iframe[name*="google_ads"]', 'iframe[src*="/ads/"]', 'iframe[src*="adserver"]',
    '[id*="taboola"]', '[class*="taboola"]', '[class*="outbrain"]', '[id*="outbrain"]', '.OUTBRAIN', '[class^="ad-slot"]',
    '[class*=" ad-slot"]', '[class*="ad-container"]', '[id^="ad-container"]', '[class*="advert"]',
    '[aria-label="Advertisement"]', '[aria-label="Publicité"]', '.pub', '.ads-banner', '.ad-banner', '.banner-ad',
    '.sponsored-content'].join(',');
  var sizes = [[300, 250], [728, 90], [160, 600], [320, 50], [970, 250], [300, 600], [336, 280], [468, 60], [970, 90], [320, 100]];

  function isAdFrame(frame) {
    var box = frame.getBoundingClientRect();
    var src = frame.getAttribute('src') || '';
    if (/youtube|vimeo|dailymotion|maps|player/.test(src)) return false;
    return sizes.some(function (size) { return Math.abs(box.width - size[0]) < 4 && Math.abs(box.height - size[1]) < 4; });
  }

  function paint(element) {
    if (element.__quilmBlack || element.closest('[data-quilm-black]')) return;
    var box = element.getBoundingClientRect();
    element.__quilmBlack = true;
    if (box.width < 30 || box.height < 20) {
      element.style.setProperty('display', 'none', 'important');
      return;
    }
    var placeholder = document.createElement('div');
    placeholder.setAttribute('data-quilm-black', '1');
    placeholder.textContent = 'Publicité masquée · Vantrel';
    placeholder.setAttribute('style', 'width:' + Math.round(box.width) + 'px;height:' + Math.round(box.height) +
      'px;max-width:100%;background:#0a0a0f;border-radius:10px;display:flex;align-items:center;justify-content:center;' +
      'font:500 10.5px -apple-system,system-ui;color:rgba(255,255,255,.28);letter-spacing:.06em;text-transform:uppercase;overflow:hidden;margin:auto');
    element.replaceWith(placeholder);
    window.__quilmBlackCount = (window.__quilmBlackCount || 0) + 1;
  }

  function sweep() {
    try {
      document.querySelectorAll(selectors).forEach(paint);
      document.querySelectorAll('iframe').forEach(function (frame) { if (isAdFrame(frame)) paint(frame); });
    } catch (e) {}
  }

  function begin() {
    sweep();
    if (!document.body) return;
    var timer = null;
    var observer = new MutationObserver(function () {
      clearTimeout(timer);
      timer = setTimeout(sweep, 250);
    });
    observer.observe(document.body, { childList: true, subtree: true });
    setTimeout(function () { observer.disconnect(); }, 30000);
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', begin);
  else begin();
})();
