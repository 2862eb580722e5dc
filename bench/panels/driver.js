// Runs in the page (Chromium and the real WebKitGTK window alike): feeds agent events
// through the channel's own delivery, so the real router and reducer take them, and
// measures frames, keys, the search and the time to take in large lists.
async (opts) => {
  const ipc = window.__VARNOSIL_IPC__;
  const TAB = 'bench';
  const now = () => performance.now();
  // Records go raw, as the native hub sends them.
  const line = (o) => ['rpc:event', o.type === '$tab_opened' ? o : { tabId: TAB, ...o }];
  const send = (...events) => ipc.deliver(JSON.stringify(events.map(line)));
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const nextFrame = async () => {
    await frame();
    await frame();
  };
  const until = async (fn, what, ms = 60000) => {
    const end = now() + ms;
    while (!fn()) {
      if (now() > end) throw new Error(`timed out waiting for ${what}`);
      await new Promise((r) => setTimeout(r, 20));
    }
  };
  let seed = 20261216;
  const rnd = () => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 2 ** 32);
  const words = ['parser', 'render', 'cache', 'router', 'panel', 'tree', 'search', 'build', 'agent', 'review'];
  const pick = () => words[Math.floor(rnd() * words.length)];
  const paths = (n) =>
    Array.from({ length: n }, (_, i) => `src/${pick()}${i % 37}/${pick()}${i % 11}/${pick()}-${i}.ts`);
  const sessionList = (n) =>
    Array.from({ length: n }, (_, i) => ({
      name: `desktop-2026${String((i % 12) + 1).padStart(2, '0')}${String((i % 28) + 1).padStart(2, '0')}1200-${i + 1}`,
      summary: `${pick()} ${pick()} ${i}`,
      messageCount: i % 90,
      mtime: new Date(Date.UTC(2026, 0, 1) + i * 60000).toISOString(),
    }));
  const pct = (xs, p) => {
    const s = [...xs].sort((a, b) => a - b);
    return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
  };
  const setValue = (el, value) => {
    const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const app = () => document.querySelector(`.app[data-tab-id="${TAB}"]`);

  if (!app()) send(
    { type: '$tab_opened', tabId: TAB, workspaceDir: '/w/bench', active: true },
    { type: '$ready' },
    {
      type: '$settings',
      reasoningEffort: 'high',
      editMode: 'review',
      budgetUsd: null,
      workspaceDir: '/w/bench',
      recentWorkspaces: [],
      model: 'bench-model',
      version: '1',
    },
  );
  await until(() => app()?.getAttribute('data-ready') === 'true', 'the tab');

  window.__benchTurn ??= 1;
  const runCase = async (name, fileCount, sessionCount) => {
    const files = paths(fileCount);
    const sessions = sessionList(sessionCount);
    const segments = fileCount
      ? [{ kind: 'tool', callId: 'c0', name: 'multi_edit', args: JSON.stringify({ edits: files.map((path) => ({ path })) }), ok: true }]
      : [];
    const loaded = {
      type: '$session_loaded',
      name: `case-${name}`,
      messages: [{ kind: 'user', text: 'start' }, { kind: 'assistant', turn: 1, segments }],
      carryover: { totalCostUsd: 0, cacheHitTokens: 0, cacheMissTokens: 0 },
    };
    // Taken in several times (an empty session between): load only ever adds time, so the
    // least of the passes is the cost itself.
    const empty = { ...loaded, name: 'between', messages: [] };
    const takeIns = [];
    for (let pass = 0; pass < opts.passes; pass++) {
      if (pass > 0) {
        send(empty, { type: '$sessions', items: [] });
        await nextFrame();
        await new Promise((r) => setTimeout(r, 100));
      }
      const t0 = now();
      send(loaded, { type: '$sessions', items: sessions });
      await nextFrame();
      // Taken in when both lists show their rows.
      await until(
        () => (!fileCount || app().querySelector('.tree .node')) && (!sessionCount || app().querySelector('.session-item')),
        'the lists drawn',
      );
      takeIns.push(now() - t0);
      await new Promise((r) => setTimeout(r, 200));
    }

    // A reply streamed and keys typed in the composer, `passes` times: per chunk and per
    // key the least of the passes.
    const chunks = Array.from({ length: opts.chunks }, () => Infinity);
    const keys = Array.from({ length: opts.keys }, () => Infinity);
    const area = app().querySelector('textarea');
    for (let pass = 0; pass < opts.passes; pass++) {
      const turn = (window.__benchTurn += 1);
      send({ type: 'user.message', id: turn, text: `question ${turn}` }, { type: 'model.turn.started', turn, model: 'bench-model' });
      await nextFrame();
      for (let i = 0; i < opts.chunks; i++) {
        const t = now();
        send({ type: 'model.delta', turn, channel: 'content', text: `word ${i} of the streamed reply, with some more text. ` });
        await nextFrame();
        chunks[i] = Math.min(chunks[i], now() - t);
      }
      send({ type: 'model.final', turn }, { type: '$turn_complete' });
      await nextFrame();

      let text = '';
      for (let i = 0; i < opts.keys; i++) {
        text += 'abcdefghij'[i % 10];
        const t = now();
        setValue(area, text);
        await nextFrame();
        keys[i] = Math.min(keys[i], now() - t);
      }
      setValue(area, '');
      await nextFrame();
    }

    // A key in the session search: its script, from the event to the list's new rows in
    // the page (the field answers at once, the list follows in a later task), and the time
    // to the second frame after it. Per key the least of the passes.
    const search = [];
    const searchFrame = [];
    const list = app().querySelector('.session-list');
    const field = app().querySelector('.search-row input');
    {
      const query = 'review 4';
      const matches = (q) => (q === '' ? sessions.length : sessions.filter((x) => x.summary.includes(q) || x.name.includes(q)).length);
      const script = Array.from(query, () => Infinity);
      const frames = Array.from(query, () => Infinity);
      let changed = 0;
      const watch = new MutationObserver(() => {
        changed = now();
      });
      watch.observe(list, { subtree: true, childList: true, characterData: true, attributes: true });
      for (let pass = 0; pass < opts.passes; pass++) {
        for (let i = 0; i < query.length; i++) {
          changed = 0;
          const t = now();
          setValue(field, query.slice(0, i + 1));
          await Promise.resolve();
          const sync = now();
          await nextFrame();
          const drawn = now();
          // Where the count of matches changes, the list must change: wait for it.
          if (matches(query.slice(0, i + 1)) !== matches(query.slice(0, i))) {
            const end = now() + 10000;
            while (changed === 0 && now() < end) await frame();
            if (changed === 0) throw new Error('the session list never followed the search');
          }
          script[i] = Math.min(script[i], Math.max(sync, changed) - t);
          frames[i] = Math.min(frames[i], Math.max(drawn, changed) - t);
        }
        setValue(field, '');
        await nextFrame();
        await new Promise((r) => setTimeout(r, 100));
      }
      watch.disconnect();
      search.push(...script);
      searchFrame.push(...frames);
    }
    const stats = (xs) => (xs.length ? { p50: pct(xs, 50), p95: pct(xs, 95), max: Math.max(...xs) } : null);
    return {
      name,
      fileCount,
      sessionCount,
      takeIn: Math.min(...takeIns),
      takeIns,
      chunk: stats(chunks),
      key: stats(keys),
      search: stats(search),
      searchFrame: stats(searchFrame),
      rows: {
        tree: app().querySelectorAll('.tree .node').length,
        sessions: app().querySelectorAll('.session-item').length,
      },
    };
  };

  const out = [];
  for (const [name, files, sessions] of opts.cases) out.push(await runCase(name, files, sessions));
  return out;
}
