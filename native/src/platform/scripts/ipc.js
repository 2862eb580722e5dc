// Injected at document start into the application's own top frame only. It holds the
// per-process invocation key in a closure and defines the one internal entry point.
(function () {
  'use strict';
  var KEY = '__VARNOSIL_INVOKE_KEY__';
  var mh = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.varnosil;
  if (!mh || window.__VARNOSIL_IPC__) return;
  var post = mh.postMessage.bind(mh);
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var hasOwn = Object.prototype.hasOwnProperty;
  var listeners = new Map();
  var nextId = 1;

  // Byte buffers travel beside the JSON text: the message is [text, Base64 of buffer 0, ...]
  // and each buffer's place in the arguments holds {"base64": its index}; the native side
  // decodes them into bytes. The JSON text stays small, however large the buffers.
  function base64(bytes) {
    if (typeof bytes.toBase64 === 'function') return bytes.toBase64();
    var parts = [];
    for (var i = 0; i < bytes.length; i += 0x8000) {
      parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)));
    }
    return btoa(parts.join(''));
  }

  function invoke(cmd, args) {
    var text;
    var buffers = [];
    function toWire(_key, value) {
      var bytes = null;
      if (value instanceof ArrayBuffer) bytes = new Uint8Array(value);
      else if (ArrayBuffer.isView(value)) bytes = new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
      if (!bytes) return value;
      buffers.push(base64(bytes));
      return { base64: buffers.length - 1 };
    }
    try {
      text = stringify({ key: KEY, cmd: String(cmd), args: args === undefined ? {} : args }, toWire);
    } catch (e) {
      return Promise.reject(String(e));
    }
    // The reply is JSON text, parsed here so that objects keep the native key order.
    return post(buffers.length ? [text].concat(buffers) : text).then(
      function (replyText) {
        var reply;
        try {
          reply = parse(replyText);
        } catch (e) {
          throw 'invalid reply';
        }
        if (reply && hasOwn.call(reply, 'ok')) return reply.ok;
        throw reply && typeof reply.err === 'string' ? reply.err : 'invalid reply';
      },
      function (e) {
        throw e && e.message ? e.message : String(e);
      }
    );
  }

  function listen(event, handler) {
    event = String(event);
    return invoke('plugin:event|listen', { event: event }).then(function () {
      var id = nextId++;
      var set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Map()));
      set.set(id, handler);
      return id;
    });
  }

  function unlisten(event, id) {
    var set = listeners.get(String(event));
    if (set) set.delete(id);
  }

  // Called by the native side with a JSON array of [event, payload] pairs, in emission order.
  function deliver(batchText) {
    var batch = parse(batchText);
    for (var i = 0; i < batch.length; i++) {
      var name = batch[i][0];
      var set = listeners.get(name);
      if (!set || set.size === 0) continue;
      var entries = Array.from(set.entries());
      for (var j = 0; j < entries.length; j++) {
        try {
          entries[j][1]({ event: name, id: entries[j][0], payload: batch[i][1] });
        } catch (e) {
          console.error(e);
        }
      }
    }
  }

  Object.defineProperty(window, '__VARNOSIL_IPC__', {
    value: Object.freeze({ invoke: invoke, listen: listen, unlisten: unlisten, deliver: deliver }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
