// The page's alert and confirm go to the dialog plugin's message and confirm commands.
(function () {
  'use strict';
  var ipc = window.__VARNOSIL_IPC__;
  if (!ipc) return;

  function text(args) {
    return args.length ? String(args[0]) : '';
  }

  function refused(err) {
    console.warn('dialog:', err);
  }

  // Neither command is granted to the page, so each invocation is refused and no dialog
  // shows. alert returns at once (undefined). confirm must answer synchronously, but an
  // answer could only come back asynchronously and here is always a refusal: it answers
  // false (declined) at once and never blocks the page.
  window.alert = function alert(message) {
    ipc.invoke('plugin:dialog|message', { message: text(arguments) }).catch(refused);
  };
  window.confirm = function confirm(message) {
    ipc.invoke('plugin:dialog|confirm', { message: text(arguments) }).catch(refused);
    return false;
  };
})();
