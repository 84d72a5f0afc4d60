// Counts the tracker loads of the page (a load the rules blocked fails with
// an "error" event on its element) and reports them on the "quilm" channel,
// with the ad slots the blackout replaced. The page-world helper relays the
// addresses of the page's failed fetches and requests under an event name
// made for this web view, which the page's own scripts never see; they are
// matched here again, so only listed names count. Events the page makes up
// are not trusted, and one page can add at most __CAP__ hits.
(function () {
  if (window.__quilmTrk) return;
  window.__quilmTrk = true;

  var listed = new Set(__LIST__);
  var me = location.hostname;
  var pings = new RegExp(__PATHS__);
  var relayName = '__RELAY__', cap = __CAP__;
  var seen = new Set(), hosts = [], count = 0, sent = 0, timer = null;

  function post(message) {
    try { window.webkit.messageHandlers.quilm.postMessage(message); } catch (e) {}
  }

  function name(address) {
    try {
      var url = new URL(address, location.href);
      if (pings.test(url.href)) return url.hostname.replace(/^www\./, '') + ' (ping)';
      var host = url.hostname;
      if (!host || host === me) return null;
      var labels = host.split('.');
      for (var i = 0; i < labels.length - 1; i++) {
        var suffix = labels.slice(i).join('.');
        if (listed.has(suffix)) return suffix;
      }
    } catch (e) {}
    return null;
  }

  function hit(address) {
    if (!address || count >= cap) return;
    var found = name(String(address));
    if (!found) return;
    var key = String(address).split('?')[0];
    if (seen.has(key)) return;
    seen.add(key);
    if (hosts.indexOf(found) < 0) hosts.push(found);
    count++;
    clearTimeout(timer);
    timer = setTimeout(report, 300);
  }

  function report() {
    var ads = window.__quilmBlackCount || 0;
    if (count === sent && ads === 0) return;
    post({ type: 'trackers', count: count, delta: count - sent, ads: ads, hosts: hosts.slice(0, 12), host: me.replace(/^www\./, '') });
    sent = count;
    window.__quilmBlackCount = 0;
  }

  window.addEventListener('error', function (event) {
    // An "error" event the page dispatched itself is not a failed load.
    if (!event.isTrusted) return;
    var target = event.target;
    if (!target || target === window || !target.getAttribute) return;
    hit(target.getAttribute('src') || target.getAttribute('href') || target.getAttribute('data'));
  }, true);
  document.addEventListener(relayName, function (event) {
    if (typeof event.detail === 'string') hit(event.detail);
  });
  document.addEventListener('DOMContentLoaded', function () { setTimeout(report, 400); });
  window.addEventListener('load', function () { setTimeout(report, 900); });
})();
