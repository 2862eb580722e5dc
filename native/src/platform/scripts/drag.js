// Window drag regions: a primary-button press on an element marked data-varnosil-drag-region
// (or inside one) moves the window; a double press toggles maximisation. Controls inside a
// region, and presses a handler already stopped or handled, are left alone.
(function () {
  'use strict';
  var ipc = window.__VARNOSIL_IPC__;
  if (!ipc) return;
  var CONTROLS = 'button, a[href], input, textarea, select, option, label, [contenteditable], [role="button"], [data-varnosil-no-drag]';
  window.addEventListener('mousedown', function (e) {
    if (e.button !== 0 || e.defaultPrevented) return;
    var el = e.target instanceof Element ? e.target : null;
    if (!el) return;
    var region = el.closest('[data-varnosil-drag-region]');
    if (!region) return;
    var control = el.closest(CONTROLS);
    if (control && region.contains(control)) return;
    e.preventDefault();
    var cmd = e.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging';
    ipc.invoke(cmd, {}).catch(function () {});
  });
})();
