// Strips the ads out of the video site's player data and skips the ones
// that still play. Runs in the page's own world: it has to wrap the page's
// JSON.parse and fetch.
(function () {
  var host = location.hostname;
  if (!(host === 'youtube.com' || host.endsWith('.youtube.com')) || window.__quilmYT) return;
  window.__quilmYT = true;

  var adKeys = ['playerAds', 'adPlacements', 'adSlots', 'adBreakHeartbeatParams', 'adBreakParams'];
  function prune(value) {
    if (value && typeof value === 'object') {
      adKeys.forEach(function (key) { if (key in value) delete value[key]; });
      if (value.playerResponse) prune(value.playerResponse);
    }
    return value;
  }

  var parse = JSON.parse;
  JSON.parse = function () { return prune(parse.apply(this, arguments)); };

  var pageFetch = window.fetch;
  if (pageFetch) {
    window.fetch = async function (input, init) {
      var response = await pageFetch.apply(this, arguments);
      try {
        var url = typeof input === 'string' ? input : (input && input.url) || '';
        if (!/\/youtubei\/v1\/(player|next)/.test(url)) return response;
        var data = prune(await response.clone().json());
        return new Response(JSON.stringify(data), { status: response.status, statusText: response.statusText, headers: response.headers });
      } catch (e) {
        return response;
      }
    };
  }

  var style = document.createElement('style');
  style.textContent = ['#masthead-ad', 'ytd-ad-slot-renderer', 'ytd-promoted-sparkles-web-renderer', 'ytd-display-ad-renderer',
    'ytd-in-feed-ad-layout-renderer', '#player-ads', 'ytd-banner-promo-renderer', '.ytp-ad-overlay-container',
    'ytd-statement-banner-renderer', 'ytd-rich-item-renderer:has(ytd-ad-slot-renderer)', 'ytd-companion-slot-renderer',
    '.ytd-merch-shelf-renderer', 'ytd-engagement-panel-section-list-renderer[target-id="engagement-panel-ads"]'].join(',') +
    '{display:none!important}';
  (document.head || document.documentElement).appendChild(style);

  setInterval(function () {
    var player = document.querySelector('.html5-video-player');
    if (!player || !player.classList.contains('ad-showing')) return;
    var video = player.querySelector('video');
    if (video && isFinite(video.duration) && video.duration > 0) {
      video.muted = true;
      video.playbackRate = 16;
      video.currentTime = Math.max(0, video.duration - 0.1);
    }
    var skip = document.querySelector('.ytp-ad-skip-button,.ytp-skip-ad-button,.ytp-ad-skip-button-modern,.ytp-ad-skip-button-container button');
    if (skip) skip.click();
  }, 250);
})();
