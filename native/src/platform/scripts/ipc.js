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

  var fetchBody = window.fetch.bind(window);
  var BlobType = window.Blob;
  var encoder = new TextEncoder();
  var BODY_URL = new URL('/.invoke', location.href).href;
  var CLIPBOARD_IMAGE_URL = new URL('/.clipboard-image', location.href).href;

  // The reply is JSON text, parsed here so that objects keep the native key order.
  function settle(sent) {
    return sent.then(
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

  // Byte buffers (ArrayBuffer, typed arrays, Blob) go as a request body to our own origin:
  // one line of JSON text, then the buffers end to end, each one's place in the arguments
  // holding {"body": its index} and its size listed in "sizes". No text is made of the bytes.
  function invoke(cmd, args) {
    var text;
    var parts = [];
    var sizes = [];
    function toWire(_key, value) {
      var part = null;
      if (value instanceof BlobType) part = value;
      else if (value instanceof ArrayBuffer) part = new Uint8Array(value);
      else if (ArrayBuffer.isView(value)) part = new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
      if (!part) return value;
      parts.push(part);
      sizes.push(part instanceof BlobType ? part.size : part.byteLength);
      return { body: parts.length - 1 };
    }
    try {
      // "sizes" comes last, so it is written once the arguments have filled it.
      text = stringify({ key: KEY, cmd: String(cmd), args: args === undefined ? {} : args, sizes: sizes }, toWire);
    } catch (e) {
      return Promise.reject(String(e));
    }
    if (!parts.length) return settle(post(text));
    return settle(
      Promise.all(parts.map(bytesOf)).then(function (buffers) {
        return fetchBody(BODY_URL, { method: 'POST', body: joined(text, buffers), cache: 'no-store' }).then(
          function (r) {
            return r.text();
          }
        );
      })
    );
  }

  // A Blob is read asynchronously (a Blob request body ends the page in WebKitGTK 2.50).
  function bytesOf(part) {
    if (!(part instanceof BlobType)) return part;
    return part.arrayBuffer().then(function (b) {
      return new Uint8Array(b);
    });
  }

  function joined(text, buffers) {
    var head = encoder.encode(text + '\n');
    var total = head.length;
    for (var i = 0; i < buffers.length; i++) total += buffers[i].length;
    var body = new Uint8Array(total);
    body.set(head, 0);
    for (var j = 0, at = head.length; j < buffers.length; at += buffers[j].length, j++) body.set(buffers[j], at);
    return body;
  }

  // The image on the system clipboard, read by the native side (the engine's own read holds
  // the page for the whole transfer): null when there is none, else {type, size, bytes},
  // bytes null when it is larger than `limit`.
  function clipboardImage(limit) {
    var request = stringify({ key: KEY, limit: limit });
    return fetchBody(CLIPBOARD_IMAGE_URL, { method: 'POST', body: request, cache: 'no-store' }).then(
      function (r) {
        var type = r.headers.get('content-type') || '';
        if (type.indexOf('application/json') === 0) {
          return settle(r.text()).then(function (v) {
            return v ? { type: String(v.type), size: Number(v.size), bytes: null } : null;
          });
        }
        if (type.indexOf('image/') !== 0) throw 'invalid reply';
        return r.arrayBuffer().then(function (b) {
          return { type: type, size: b.byteLength, bytes: new Uint8Array(b) };
        });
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
    value: Object.freeze({
      invoke: invoke,
      listen: listen,
      unlisten: unlisten,
      deliver: deliver,
      clipboardImage: clipboardImage,
    }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
