// Link clicks that would open a new window (target "_blank", or Ctrl or Shift held) go to
// the system's handler instead of the web view, for web, mail and telephone addresses.
(function () {
  'use strict';
  var ipc = window.__VARNOSIL_IPC__;
  if (!ipc) return;
  var SCHEMES = ['http:', 'https:', 'mailto:', 'tel:'];

  function linkOf(event) {
    var path = typeof event.composedPath === 'function' ? event.composedPath() : [];
    for (var i = 0; i < path.length; i++) {
      var n = path[i];
      if (n instanceof HTMLAnchorElement) return n;
    }
    var t = event.target;
    return t instanceof Element ? t.closest('a') : null;
  }

  // Bubble phase on the window: the page's own handlers have run, and a click they
  // handled (defaultPrevented) stays theirs.
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var a = linkOf(event);
    if (!a || !a.hasAttribute('href')) return;
    var newWindow = String(a.target).toLowerCase() === '_blank';
    if (!newWindow && !event.ctrlKey && !event.shiftKey) return;
    var url;
    try {
      url = new URL(a.href, document.baseURI);
    } catch (e) {
      return;
    }
    if (SCHEMES.indexOf(url.protocol) < 0) return;
    event.preventDefault();
    ipc.invoke('plugin:opener|open_url', { url: url.href }).catch(function (err) {
      console.warn('open_url failed:', err);
    });
  });
})();
