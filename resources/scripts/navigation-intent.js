// Tells the program, just before a link or a form starts a navigation,
// which frame that navigation is for. WebKitGTK's navigation decisions do
// not say whether they concern the main frame; this script runs in every
// frame, in the program's own script world, where the page cannot forge or
// silence its messages, and its report reaches the program ahead of the
// decision it describes.
(() => {
  if (window.__quilmNavigationIntent) return;
  Object.defineProperty(window, '__quilmNavigationIntent', { value: true });

  const post = (message) => {
    try {
      window.webkit.messageHandlers.quilmNavigation.postMessage(message);
    } catch (error) {}
  };

  const isMainFrame = window === window.top;

  // Whether a navigation aimed at `target` from this frame replaces the
  // main frame's page. A named frame counts as another frame.
  const reachesMainFrame = (target) => {
    const keyword = String(target || '').toLowerCase();
    if (keyword === '' || keyword === '_self') return isMainFrame;
    if (keyword === '_top' || keyword === '_blank') return true;
    if (keyword === '_parent') return window.parent === window.top;
    return false;
  };

  const baseTarget = () => {
    const base = document.querySelector('base[target]');
    return base ? base.getAttribute('target') : '';
  };

  const absolute = (link) => {
    const href = typeof link.href === 'string' ? link.href : link.href && link.href.baseVal;
    try {
      return new URL(href, document.baseURI).href;
    } catch (error) {
      return '';
    }
  };

  const linkActivated = (event) => {
    const node = event.target;
    const link = node && node.closest ? node.closest('a[href],area[href]') : null;
    if (!link) return;
    const target = link.hasAttribute('target') ? link.getAttribute('target') : baseTarget();
    post({ kind: 'link', main: reachesMainFrame(target), url: absolute(link) });
  };
  window.addEventListener('click', linkActivated, true);
  window.addEventListener('auxclick', linkActivated, true);

  window.addEventListener('submit', (event) => {
    const form = event.target;
    const submitter = event.submitter;
    let target = baseTarget();
    if (submitter && submitter.hasAttribute('formtarget')) target = submitter.getAttribute('formtarget');
    else if (form && form.hasAttribute && form.hasAttribute('target')) target = form.getAttribute('target');
    post({ kind: 'form', main: reachesMainFrame(target) });
  }, true);
})();
