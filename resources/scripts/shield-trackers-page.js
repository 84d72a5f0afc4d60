// The page-world half of the tracker counter: it wraps the page's fetch,
// XMLHttpRequest and sendBeacon, keeps beacons to listed hosts from leaving,
// and hands the addresses of failed loads to the counter.
(function () {
  if (window.__quilmTrkPage) return;
  window.__quilmTrkPage = true;

  var listed = new Set(__LIST__);
  var me = location.hostname;
  var pings = new RegExp(__PATHS__);

  function relay(address) {
    try { document.dispatchEvent(new CustomEvent('__quilmTrackerHit', { detail: String(address) })); } catch (e) {}
  }

  function matches(address) {
    try {
      var url = new URL(address, location.href);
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
      return pageFetch.apply(this, arguments).catch(function (error) {
        relay(address);
        throw error;
      });
    };
  }

  var open = XMLHttpRequest.prototype.open;
  XMLHttpRequest.prototype.open = function (method, address) {
    this.addEventListener('error', function () { relay(address); });
    return open.apply(this, arguments);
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
