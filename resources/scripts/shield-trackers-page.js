// The page-world half of the tracker counter: it wraps the page's fetch,
// XMLHttpRequest and sendBeacon, keeps beacons to listed hosts from leaving,
// and hands the addresses of failed loads to the counter. It runs before any
// script of the page and keeps its own references to what it uses; the
// relay's event name lives only in this closure, so the page cannot send it.
(function () {
  if (window.__quilmTrkPage) return;
  window.__quilmTrkPage = true;

  // The page may later replace any of these; the copies taken here, before
  // its first script, are what the helper calls, so no replacement ever
  // receives the relay's events or its own callbacks.
  var relayName = '__RELAY__';
  var dispatchOnDocument = EventTarget.prototype.dispatchEvent.bind(document);
  var addListener = EventTarget.prototype.addEventListener;
  var apply = Reflect.apply;
  var then = Promise.prototype.then;
  var RelayEvent = CustomEvent;
  var PageURL = URL;

  var listed = new Set(__LIST__);
  var me = location.hostname;
  var pings = new RegExp(__PATHS__);

  function relay(address) {
    try { dispatchOnDocument(new RelayEvent(relayName, { detail: '' + address, bubbles: false, cancelable: false, composed: false })); } catch (e) {}
  }

  function matches(address) {
    try {
      var url = new PageURL(address, location.href);
      if (pings.test(url.href)) return true;
      var host = url.hostname;
      if (!host || host === me) return false;
      var labels = host.split('.');
      for (var i = 0; i < labels.length - 1; i++)
        if (listed.has(labels.slice(i).join('.'))) return true;
    } catch (e) {}
    return false;
  }

  var pageFetch = window.fetch;
  if (pageFetch) {
    window.fetch = function (input) {
      var address = typeof input === 'string' ? input : (input && input.url) || String(input);
      return apply(then, apply(pageFetch, this, arguments), [undefined, function (error) {
        relay(address);
        throw error;
      }]);
    };
  }

  var open = XMLHttpRequest.prototype.open;
  XMLHttpRequest.prototype.open = function (method, address) {
    apply(addListener, this, ['error', function (event) {
      if (event.isTrusted) relay(address);
    }]);
    return apply(open, this, arguments);
  };

  if (navigator.sendBeacon) {
    var beacon = navigator.sendBeacon.bind(navigator);
    navigator.sendBeacon = function (address, data) {
      if (matches(address)) {
        relay(address);
        return true;
      }
      return beacon(address, data);
    };
  }
})();
