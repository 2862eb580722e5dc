// Transcript benchmark, page side: runs inside the built interface (Chromium or the real
// window) and feeds seeded agent lines through the interface's own event channel, so the
// real router, reducer, transcript and Markdown do the work. run.mjs bundles this file
// (vite.config.ts), injects it and calls window.__transcriptBench.<case>(); every figure
// is measured here, on the page's clock.
import { seeded } from '../seeded';
import { HOST_STYLE, mountLayer, prepareLayers } from './layers';

(() => {
  if (window.__transcriptBench) return;
  const ipc = window.__VARNOSIL_IPC__;

  const WORDS = (
    'the a value of state tab line frame text reply turn model call file path into from with returns reads ' +
    'writes each when then list item batch router reducer event agent parse check first last next before after'
  ).split(' ');
  const sentence = (rand, n) => {
    const w = [];
    for (let i = 0; i < n; i++) w.push(WORDS[Math.floor(rand() * WORDS.length)]);
    const s = w.join(' ');
    return s[0].toUpperCase() + s.slice(1) + '.';
  };
  const paragraph = (rand) => Array.from({ length: 2 + Math.floor(rand() * 3) }, () => sentence(rand, 8 + Math.floor(rand() * 8))).join(' ');

  function richReply(rand, i) {
    return [
      `## Step ${i}`,
      paragraph(rand),
      `- ${sentence(rand, 5)}\n- ${sentence(rand, 6)}\n- ${sentence(rand, 4)}`,
      '```ts\n' + `export function f${i}(x: number): number {\n  const y = x * ${i};\n  return y + 1;\n}\n` + '```',
      paragraph(rand),
    ].join('\n\n');
  }

  /** The messages of a replayed session; `kind` "rich" or "plain". */
  function sessionMessages(count, kind, seed, sameTurn = false) {
    const rand = seeded(seed);
    const messages = [];
    for (let i = 0; messages.length < count; i++) {
      messages.push({ kind: 'user', text: sentence(rand, 6 + Math.floor(rand() * 10)) });
      if (messages.length >= count) break;
      const turn = sameTurn ? 1 : i + 1;
      if (kind === 'plain') {
        messages.push({ kind: 'assistant', turn, segments: [{ kind: 'text', text: paragraph(rand) }] });
        continue;
      }
      const segments = [];
      if (i % 3 === 0) segments.push({ kind: 'reasoning', text: paragraph(rand) });
      if (i % 2 === 0) {
        const path = `src/module-${i % 97}/file-${i}.ts`;
        const result = Array.from({ length: 10 }, (_, l) => `${l + 1}\texport const v${l} = ${l * i};`).join('\n');
        segments.push({ kind: 'tool', callId: `c${i}`, name: 'read_file', args: JSON.stringify({ path }), result, ok: true });
      }
      segments.push({ kind: 'text', text: richReply(rand, i) });
      messages.push({ kind: 'assistant', turn, segments });
    }
    return messages;
  }

  /** One assistant reply of `bytes` Markdown characters. */
  function longReply(bytes, seed) {
    const rand = seeded(seed);
    const parts = [];
    let size = 0;
    for (let i = 0; size < bytes; i++) {
      const p = i % 4 === 3 ? richReply(rand, i) : paragraph(rand);
      parts.push(p);
      size += p.length + 2;
    }
    return parts.join('\n\n').slice(0, bytes);
  }

  const line = (o) => JSON.stringify(o);
  // The batch text the native side hands the page for these lines: records go raw, as one
  // run of the event.
  const batchOf = (lines) => `[["rpc:event",${lines.join(',')}]]`;
  function deliver(lines) {
    ipc.deliver(batchOf(lines));
  }
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  const quantile = (xs, q) => {
    if (xs.length === 0) return 0;
    const s = [...xs].sort((a, b) => a - b);
    return s[Math.min(s.length - 1, Math.floor(q * s.length))];
  };
  const stats = (xs) => ({ p50: quantile(xs, 0.5), p95: quantile(xs, 0.95), max: xs.length ? Math.max(...xs) : 0, n: xs.length });

  let tabs = 0;
  /** A new shown tab, ready, mounted. */
  async function openTab(name) {
    const tabId = name ?? `bench-${++tabs}`;
    deliver([line({ type: '$tab_opened', tabId, workspaceDir: '/w/bench', active: true }), line({ type: '$ready', tabId })]);
    for (let i = 0; i < 200 && !document.querySelector(`[data-tab-id="${tabId}"] .thread`); i++) await frame();
    if (!document.querySelector(`[data-tab-id="${tabId}"] .thread`)) {
      const shown = document.querySelector('[role="alert"]') ?? document.body;
      throw new Error(`tab ${tabId} shows no transcript: ${shown.textContent.trim().slice(0, 300)}`);
    }
    await frame();
    await frame();
    return tabId;
  }
  function closeTab(tabId) {
    deliver([line({ type: '$tab_closed', tabId })]);
  }
  const threadOf = (tabId) => document.querySelector(`[data-tab-id="${tabId}"] .thread`);

  /**
   * Frames until the last row is drawn inside the view at the bottom; the time of the frame
   * after it. A message gives one row or more (a reply of many segments gives several).
   */
  async function paintedEnd(tabId, messages, t0, timeoutMs = 120000) {
    for (;;) {
      const now = await frame();
      const el = threadOf(tabId);
      const list = el && el.querySelector('.thread-rows');
      const drawn = list ? list.querySelectorAll('.thread-row') : [];
      const last = drawn.length ? drawn[drawn.length - 1] : null;
      const ends = last && Number(last.dataset.index) >= messages - 1 && last.getBoundingClientRect().bottom >= list.getBoundingClientRect().bottom - 2;
      if (ends && el.scrollHeight - el.scrollTop - el.clientHeight < 80) {
        await frame();
        return performance.now() - t0;
      }
      if (now - t0 > timeoutMs) return Infinity;
    }
  }

  function sessionLine(tabId, messages, name = 'bench-session') {
    return line({
      type: '$session_loaded',
      tabId,
      name,
      messages,
      carryover: { totalCostUsd: 0, cacheHitTokens: 0, cacheMissTokens: 0 },
    });
  }

  /** `messages` loaded into a new tab: the time to the painted end; the tab is closed after. */
  async function timedLoad(messages) {
    const tabId = await openTab();
    const batch = batchOf([sessionLine(tabId, messages)]);
    const t0 = performance.now();
    ipc.deliver(batch);
    const ms = await paintedEnd(tabId, messages.length, t0);
    closeTab(tabId);
    return { ms };
  }

  function heap() {
    const m = performance.memory;
    return m ? m.usedJSHeapSize : null;
  }

  const bench = {
    /** `$session_loaded` of `count` messages: rpc:event to the painted end. Leaves the tab open. */
    async load({ count, kind, seed = 1, keep = false, sameTurn = false }) {
      const messages = sessionMessages(count, kind, seed, sameTurn);
      const text = sessionLine('', messages);
      const tabId = await openTab();
      const data = text.replace('"tabId":""', `"tabId":"${tabId}"`);
      const batch = batchOf([data]);
      if (window.gc) window.gc();
      performance.mark('bench:load');
      const t0 = performance.now();
      ipc.deliver(batch);
      const ms = await paintedEnd(tabId, messages.length, t0);
      performance.mark('bench:painted-end');
      const drawn = threadOf(tabId).querySelectorAll('.thread-row').length;
      if (!keep) closeTab(tabId);
      await frame();
      if (window.gc) window.gc();
      return { ms, drawn, tabId, heap: heap(), bytes: data.length };
    },

    /** One reply of `bytes` characters rendered whole. */
    async wholeReply({ bytes, seed = 2 }) {
      const messages = [{ kind: 'user', text: 'a long answer please' }, { kind: 'assistant', turn: 1, segments: [{ kind: 'text', text: longReply(bytes, seed) }] }];
      return timedLoad(messages);
    },

    /** `$session_loaded` with `calls` read_file calls on distinct files. */
    async manyFiles({ calls }) {
      const messages = [{ kind: 'user', text: 'read everything' }];
      const segments = [];
      for (let i = 0; i < calls; i++) {
        segments.push({ kind: 'tool', callId: `r${i}`, name: 'read_file', args: JSON.stringify({ path: `src/dir-${i % 113}/file-${i}.ts` }), result: 'x', ok: true });
      }
      messages.push({ kind: 'assistant', turn: 1, segments });
      return timedLoad(messages);
    },

    closeTab(tabId) {
      closeTab(tabId);
      return true;
    },
    /** An empty shown tab for the typing baseline. */
    async openEmpty() {
      return openTab();
    },

    shown(tabId) {
      const el = document.querySelector(`[data-tab-id="${tabId}"]`);
      return !!el && !el.hidden;
    },
    /** Frames until `tabId` is the shown tab. */
    async waitShown(tabId) {
      for (let i = 0; i < 600 && !bench.shown(tabId); i++) await frame();
      if (!bench.shown(tabId)) throw new Error(`tab ${tabId} not shown`);
      // Until the shown tab has settled: ten frames in a row without a long one (at most 3 s).
      const end = performance.now() + 3000;
      let last = await frame();
      for (let calm = 0; calm < 10 && performance.now() < end; ) {
        const now = await frame();
        calm = now - last < 25 ? calm + 1 : 0;
        last = now;
      }
      return true;
    },

    /** Records key-to-painted-frame latencies for the composer of `tabId`, adding to earlier ones. */
    async typingProbe(tabId) {
      const find = () => document.querySelector(`[data-tab-id="${tabId}"] textarea`);
      for (let i = 0; i < 400 && !find(); i++) await new Promise((r) => setTimeout(r, 25));
      const box = find();
      if (!box) throw new Error(`no composer in tab ${tabId}`);
      const all = (window.__typing ??= {});
      if (!all[tabId]) {
        const s = (all[tabId] = { latencies: [], pending: null });
        const onKey = (e) => {
          const now = performance.now();
          s.pending = Math.min(e.timeStamp, now);
        };
        const onInput = () => {
          const start = s.pending;
          s.pending = null;
          if (start === null) return;
          requestAnimationFrame(() => {
            const ch = new MessageChannel();
            ch.port1.onmessage = () => s.latencies.push(performance.now() - start);
            ch.port2.postMessage(0);
          });
        };
        box.addEventListener('keydown', onKey, true);
        box.addEventListener('input', onInput);
      }
      box.focus();
      return true;
    },
    typingResult(tabId) {
      return stats(window.__typing[tabId].latencies);
    },

    /**
     * A reply streamed as `deltas` deltas at `rate` a second; rAF intervals while it streams.
     * `variant` picks what draws it: `node` one text node (the baseline; also `baseline`),
     * `markdown` the Markdown component alone in a scrolling box, `follow` that with the
     * follow scroll, `list` the transcript's list with one streaming message and no app
     * shell, `tab` the whole tab (the default). The layers need `worker`, the interface's
     * Markdown worker asset. `follow` scrolls the box of `node` or a layer to its bottom in
     * every frame.
     */
    async stream({ bytes, deltas, rate, history = 0, seed = 3, baseline = false, variant = baseline ? 'node' : 'tab', worker, follow = false }) {
      const text = longReply(bytes, seed);
      const size = Math.ceil(text.length / deltas);
      const pieces = [];
      for (let i = 0; i < deltas; i++) pieces.push(text.slice(i * size, (i + 1) * size));
      let tabId = null;
      let node = null;
      let host = null;
      let layer = null;
      const turn = Math.floor(history / 2) + 1;
      if (variant === 'node') {
        host = document.createElement('div');
        host.style.cssText = `${HOST_STYLE};white-space:pre-wrap`;
        node = document.createTextNode('');
        host.appendChild(node);
        document.body.appendChild(host);
      } else if (variant !== 'tab') {
        await prepareLayers(worker);
        layer = mountLayer(variant);
        await frame();
        await frame();
      } else {
        tabId = await openTab();
        if (history > 0) {
          deliver([sessionLine(tabId, sessionMessages(history, 'rich', 7))]);
          await paintedEnd(tabId, history, performance.now());
        }
        deliver([
          line({ type: 'user.message', tabId, id: 'u-live', text: 'stream it', turn }),
          line({ type: 'model.turn.started', tabId, turn, model: 'bench' }),
        ]);
        await frame();
        await frame();
      }
      const intervals = [];
      let running = true;
      let last = 0;
      const box = host ?? layer?.host;
      const loop = (t) => {
        if (last) intervals.push(t - last);
        last = t;
        if (follow && box) box.scrollTop = box.scrollHeight;
        if (running) requestAnimationFrame(loop);
      };
      requestAnimationFrame(loop);
      // A layer gets the text so far at the next frame, as the router hands it over.
      let chars = 0;
      let handOver = 0;
      const handTo = () => {
        handOver = 0;
        layer.update(text.slice(0, chars));
      };
      const perTick = Math.max(1, Math.round(rate / 100));
      const t0 = performance.now();
      let sent = 0;
      await new Promise((done) => {
        const tick = () => {
          const due = Math.min(deltas, Math.floor(((performance.now() - t0) / 1000) * rate) + perTick);
          const batch = [];
          for (; sent < due; sent++) {
            if (node) node.appendData(pieces[sent]);
            else if (layer) chars += pieces[sent].length;
            else batch.push(line({ type: 'model.delta', tabId, turn, channel: 'content', text: pieces[sent] }));
          }
          if (batch.length) deliver(batch);
          if (layer && !handOver) handOver = requestAnimationFrame(handTo);
          if (sent >= deltas) done();
          else setTimeout(tick, 10);
        };
        tick();
      });
      // The router hands held text over at the next frame.
      await frame();
      await frame();
      running = false;
      const seconds = (performance.now() - t0) / 1000;
      if (host) host.remove();
      if (layer) layer.done();
      if (tabId) closeTab(tabId);
      return { ...stats(intervals), seconds };
    },

    /** The flood's lines for a new tab: one turn, `count` deltas. Returns the tab. */
    async floodTab(tabId) {
      await openTab(tabId);
      deliver([
        line({ type: 'user.message', tabId, id: 'u-flood', text: 'flood', turn: 1 }),
        line({ type: 'model.turn.started', tabId, turn: 1, model: 'bench' }),
      ]);
      await frame();
      return tabId;
    },
    floodLines(tabId, count) {
      const lines = [];
      for (let i = 0; i < count; i++) lines.push(line({ type: 'model.delta', tabId, turn: 1, channel: 'content', text: `d${i} ` }));
      return lines;
    },
    /** Watches frames until `marker` is shown in `tabId`; resolves with the time and the longest frame gap. */
    watchFlood(tabId, marker) {
      const s = (window.__flood = { start: performance.now(), done: false, ms: 0, maxGap: 0, frames: 0, gaps: [] });
      let last = 0;
      let shown = 0;
      const loop = (t) => {
        const el = threadOf(tabId);
        const msgs = el ? el.querySelectorAll('.msg.assistant') : [];
        const text = msgs.length ? msgs[msgs.length - 1].textContent : '';
        if (last) {
          s.maxGap = Math.max(s.maxGap, t - last);
          // The five longest gaps: when each began, and how much reply text the frame that ended it drew.
          s.gaps.push({ gap: t - last, at: last - s.start, drawn: text.length - shown, shown: text.length });
          s.gaps.sort((a, b) => b.gap - a.gap);
          s.gaps.length = Math.min(s.gaps.length, 5);
        }
        last = t;
        shown = text.length;
        s.frames++;
        if (text.includes(marker)) {
          s.done = true;
          s.ms = performance.now() - s.start;
          return;
        }
        if (performance.now() - s.start < 120000) requestAnimationFrame(loop);
      };
      requestAnimationFrame(loop);
      return true;
    },
    /** Chromium: the flood delivered in relay-sized batches back to back. */
    floodInPage(tabId, count, batch = 2000) {
      const lines = bench.floodLines(tabId, count);
      const batches = [];
      for (let i = 0; i < lines.length; i += batch) batches.push(batchOf(lines.slice(i, i + batch)));
      let i = 0;
      const next = () => {
        ipc.deliver(batches[i++]);
        if (i < batches.length) setTimeout(next, 0);
      };
      window.__flood.start = performance.now();
      setTimeout(next, 0);
      return true;
    },
    floodResult() {
      return window.__flood;
    },
    heap,
  };
  window.__transcriptBench = bench;
})();
