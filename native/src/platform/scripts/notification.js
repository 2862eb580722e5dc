// The page's Notification constructor, its permission and requestPermission, served by
// the notification plugin.
(function () {
  'use strict';
  var ipc = window.__VARNOSIL_IPC__;
  if (!ipc) return;
  var STATES = ['granted', 'denied', 'default'];
  var permission = 'default';

  // Asked once as the page loads; "default" until the plugin answers.
  var initial = ipc.invoke('plugin:notification|is_permission_granted', {}).then(
    function (granted) {
      if (granted === true) permission = 'granted';
    },
    function () {}
  );

  function fire(target, type) {
    var event = new Event(type);
    var handler = target['on' + type];
    if (typeof handler === 'function') {
      try {
        handler.call(target, event);
      } catch (e) {
        console.error(e);
      }
    }
    target.dispatchEvent(event);
  }

  function readOnly(target, name, value) {
    Object.defineProperty(target, name, { value: value, enumerable: true });
  }

  class Notification extends EventTarget {
    constructor(title, options) {
      if (arguments.length === 0) {
        throw new TypeError("Failed to construct 'Notification': 1 argument required, but only 0 present.");
      }
      super();
      var o = options == null ? {} : options;
      readOnly(this, 'title', String(title));
      readOnly(this, 'body', o.body == null ? '' : String(o.body));
      readOnly(this, 'tag', o.tag == null ? '' : String(o.tag));
      readOnly(this, 'icon', o.icon == null ? '' : String(o.icon));
      readOnly(this, 'data', o.data === undefined ? null : o.data);
      this.onclick = null;
      this.onshow = null;
      this.onerror = null;
      this.onclose = null;
      var self = this;
      initial.then(function () {
        if (permission !== 'granted') {
          fire(self, 'error');
          return;
        }
        ipc.invoke('plugin:notification|notify', { options: { title: self.title, body: self.body } }).then(
          function () {
            fire(self, 'show');
          },
          function (err) {
            console.warn('notification:', err);
            fire(self, 'error');
          }
        );
      });
    }

    close() {}

    static get permission() {
      return permission;
    }

    static requestPermission(callback) {
      var answer = ipc.invoke('plugin:notification|request_permission', {}).then(
        function (state) {
          if (STATES.indexOf(state) >= 0) permission = state;
          return permission;
        },
        function () {
          return permission;
        }
      );
      if (typeof callback === 'function') answer.then(callback);
      return answer;
    }
  }

  Object.defineProperty(window, 'Notification', { value: Notification, writable: true, configurable: true });
})();
