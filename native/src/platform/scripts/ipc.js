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
  // Each event's listeners as [id, {handler, bare}] pairs, taken anew after any change to them.
  var snapshots = new Map();
  var nextId = 1;

  var fetchBody = window.fetch.bind(window);
  var BlobType = window.Blob;
  var encoder = new TextEncoder();
  var BODY_URL = new URL('/.invoke', location.href).href;
  var PART_URL = new URL('/.invoke-part', location.href).href;
  var CLIPBOARD_IMAGE_URL = new URL('/.clipboard-image', location.href).href;
  var CLIPBOARD_PART_URL = new URL('/.clipboard-image-part', location.href).href;
  // Bodies larger than this cross in pieces of this size, one request each, so that no
  // single step holds the page for the whole transfer.
  var PIECE = 1 << 20;
  var nextUpload = 1;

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
        var segments = [encoder.encode(text + '\n')].concat(buffers);
        var total = 0;
        for (var i = 0; i < segments.length; i++) total += segments[i].length;
        return total > PIECE ? sendInPieces(segments, total) : postBody(BODY_URL, range(segments, 0, total));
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

  // Bytes [start, end) of the segments end to end, after `head` when given.
  function range(segments, start, end, head) {
    var skip = head ? head.length : 0;
    var out = new Uint8Array(skip + end - start);
    if (head) out.set(head, 0);
    for (var i = 0, at = 0; i < segments.length && at < end; at += segments[i].length, i++) {
      var a = Math.max(start, at);
      var b = Math.min(end, at + segments[i].length);
      if (a < b) out.set(segments[i].subarray(a - at, b - at), skip + a - start);
    }
    return out;
  }

  function postBody(url, body) {
    return fetchBody(url, { method: 'POST', body: body, cache: 'no-store' }).then(function (r) {
      return r.text();
    });
  }

  // Each piece is a line {"key", "id", "last"} and up to PIECE bytes of the body, read only
  // when it is sent; the last piece's reply is the invocation's.
  function sendInPieces(segments, total) {
    var id = nextUpload++;
    function from(at) {
      var end = Math.min(at + PIECE, total);
      var last = end === total;
      var head = encoder.encode(stringify({ key: KEY, id: id, last: last }) + '\n');
      return postBody(PART_URL, range(segments, at, end, head)).then(function (replyText) {
        if (last) return replyText;
        var reply = parse(replyText);
        if (!reply || !hasOwn.call(reply, 'ok')) return replyText;
        return from(end);
      });
    }
    return from(0);
  }

  // The image on the system clipboard, read by the native side (the engine's own read holds
  // the page for the whole transfer): null when there is none, else {type, size, bytes},
  // bytes null when it is larger than `limit`. Its bytes come in pieces.
  function clipboardImage(limit) {
    return settle(postBody(CLIPBOARD_IMAGE_URL, stringify({ key: KEY, limit: limit }))).then(function (v) {
      if (!v) return null;
      var image = { type: String(v.type), size: Number(v.size), bytes: null };
      if (typeof v.id !== 'number') return image;
      var bytes = new Uint8Array(image.size);
      function from(at) {
        if (at >= bytes.length && at > 0) return image;
        var request = stringify({ key: KEY, id: v.id, offset: at });
        return fetchBody(CLIPBOARD_PART_URL, { method: 'POST', body: request, cache: 'no-store' }).then(
          function (r) {
            if ((r.headers.get('content-type') || '').indexOf('application/octet-stream') !== 0) {
              return settle(r.text()).then(function () {
                throw 'invalid reply';
              });
            }
            return r.arrayBuffer().then(function (b) {
              if (b.byteLength === 0 || at + b.byteLength > bytes.length) throw 'invalid reply';
              bytes.set(new Uint8Array(b), at);
              return from(at + b.byteLength);
            });
          },
          function (e) {
            throw e && e.message ? e.message : String(e);
          }
        );
      }
      image.bytes = bytes;
      return image.size === 0 ? image : from(0);
    });
  }

  // `bare`: the listener takes each payload alone rather than an {event, id, payload} record,
  // which spares a record per event where events come by the thousand.
  function subscribe(event, handler, bare) {
    event = String(event);
    return invoke('plugin:event|listen', { event: event }).then(function () {
      var id = nextId++;
      var set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Map()));
      set.set(id, { handler: handler, bare: bare });
      snapshots.delete(event);
      return id;
    });
  }

  function listen(event, handler) {
    return subscribe(event, handler, false);
  }

  function listenPayloads(event, handler) {
    return subscribe(event, handler, true);
  }

  function unlisten(event, id) {
    event = String(event);
    var set = listeners.get(event);
    if (set && set.delete(id)) snapshots.delete(event);
  }

  function listenersOf(name) {
    var entries = snapshots.get(name);
    if (entries === undefined) {
      var set = listeners.get(name);
      entries = set ? Array.from(set.entries()) : [];
      snapshots.set(name, entries);
    }
    return entries;
  }

  // Called by the native side with the JSON text of a list of runs, [event, payload, …], each
  // of events of one name, in emission order. An agent line that is a JSON record is in it as
  // that record, so that this one parse reads it.
  function deliver(batchText) {
    var batch = parse(batchText);
    for (var i = 0; i < batch.length; i++) {
      var run = batch[i];
      var name = run[0];
      for (var k = 1; k < run.length; k++) {
        var entries = listenersOf(name);
        for (var j = 0; j < entries.length; j++) {
          var listener = entries[j][1];
          try {
            if (listener.bare) listener.handler(run[k]);
            else listener.handler({ event: name, id: entries[j][0], payload: run[k] });
          } catch (e) {
            console.error(e);
          }
        }
      }
    }
  }

  Object.defineProperty(window, '__VARNOSIL_IPC__', {
    value: Object.freeze({
      invoke: invoke,
      listen: listen,
      listenPayloads: listenPayloads,
      unlisten: unlisten,
      deliver: deliver,
      clipboardImage: clipboardImage,
    }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
