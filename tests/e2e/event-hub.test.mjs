// The real binary under Xvfb: a flood of agent lines reaches the page whole, in order and
// complete, in script calls of bounded size.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startApp } from './webdriver.mjs';
import { agentCli, binary, invokeScript, tempDir, until } from './support.mjs';

// The hub's bound on events per script call.
const CHUNK_ITEMS = 4096;

test('a flood of lines arrives whole and in order, a bounded number per script call', async () => {
  const count = 30000;
  // Lines the interface reads as events for a tab it never shows, so its own router stays quiet.
  let flood = '';
  for (let i = 0; i < count; i++) flood += `${JSON.stringify({ type: 'status', tabId: 'tab-none', seq: i })}\n`;
  const big = JSON.stringify({ type: 'status', tabId: 'tab-none', seq: count, pad: 'y'.repeat(600 * 1024) });
  const scenario = { steps: [{ waitForLines: 2 }, { stdout: flood }, { stdout: `${big}\n` }, { exit: 0 }] };
  const app = await startApp({ binary, env: { VARNOSIL_CLI: agentCli(tempDir(), scenario) } });
  try {
    const probe = `
      const done = arguments[arguments.length - 1];
      const ipc = window.__VARNOSIL_IPC__;
      const s = (window.__hub = { seqs: [], bad: 0, perCall: 0, maxPerCall: 0, bigLength: 0 });
      ipc.listen('rpc:event', (e) => {
        // Events of one script call share a task; a microtask closes the count.
        if (s.perCall === 0) queueMicrotask(() => { s.perCall = 0; });
        s.maxPerCall = Math.max(s.maxPerCall, ++s.perCall);
        // Each line is a record: it arrives parsed, as the payload.
        const v = e.payload;
        if (typeof v.type !== 'string') { s.bad++; return; }
        s.seqs.push(v.seq);
        if (v.pad) s.bigLength = v.pad.length;
      })
        .then(() => done(true), (e) => done(String(e)));
    `;
    assert.equal(await app.execAsync(probe), true);
    // The interface starts the agent too; a second start returns at once.
    assert.deepEqual(await app.execAsync(invokeScript, ['rpc_spawn', {}]), { ok: null });
    assert.deepEqual(await app.execAsync(invokeScript, ['rpc_send', { line: 'go' }]), { ok: null });
    await until(() => app.exec(`return window.__hub.seqs.length >= ${count + 1}`), 120000, 'every line');
    const s = await app.exec('const s = window.__hub; return { n: s.seqs.length, inOrder: s.seqs.every((v, i) => v === i), bad: s.bad, maxPerCall: s.maxPerCall, bigLength: s.bigLength };');
    assert.deepEqual(
      { n: s.n, inOrder: s.inOrder, bad: s.bad, bigLength: s.bigLength },
      { n: count + 1, inOrder: true, bad: 0, bigLength: 600 * 1024 },
    );
    assert.ok(s.maxPerCall <= CHUNK_ITEMS, `${s.maxPerCall} events in one script call`);
  } finally {
    await app.close();
  }
});

test('record lines reach the page parsed, other lines as {data: text}, in order; the interface logs and drops a bad line', async () => {
  const deep = `${'['.repeat(300)}${']'.repeat(300)}`;
  // [line, how it arrives: parsed, or as its text in {data}]
  const say = (id, text) => JSON.stringify({ type: 'user.message', tabId: 'one', id, text });
  const table = [
    ['{"type":"$tab_opened","tabId":"one","workspaceDir":"/w/one","active":true}', 'parsed'],
    ['{"type":"$ready","tabId":"one"}', 'parsed'],
    ['{"type":"status","tabId":"tab-none","seq":0,"z":1,"a":{"y":2,"b":3}}', 'parsed'],
    ['not json', 'text'],
    [say(1, 'alpha line'), 'parsed'],
    ['{"type":"status","tabId":"tab-none","seq":1,"text":"\\ud83d"}', 'parsed'],
    ['{"typ\\u0065":"status","tabId":"tab-none","seq":2}', 'text'],
    ['[1,2]', 'text'],
    ['{"data":"{\\"type\\":\\"status\\"}"}', 'text'],
    [say(2, 'bravo line'), 'parsed'],
    [`{"type":"status","tabId":"tab-none","seq":3,"deep":${deep}}`, 'text'],
    ['\ufeff{"type":"status","tabId":"tab-none","seq":4}', 'text'],
    ['{"type":"status","tabId":"tab-none","seq":5,"text":"caf\u00e9 \u2028 </script>"}', 'parsed'],
    [say(3, 'charlie line'), 'parsed'],
  ];
  const lines = table.map(([line]) => line);
  const scenario = { steps: [{ waitForLines: 2 }, { stdout: lines.map((l) => `${l}\n`).join('') }, { exit: 0 }] };
  const app = await startApp({ binary, env: { VARNOSIL_CLI: agentCli(tempDir(), scenario) } });
  try {
    const probe = `
      const done = arguments[arguments.length - 1];
      const lines = arguments[0];
      const s = (window.__lines = { got: [], logged: [] });
      const warn = console.warn;
      console.warn = (...a) => {
        if (a[0] === 'bad rpc:event line') s.logged.push(a[1]);
        return warn.apply(console, a);
      };
      window.__VARNOSIL_IPC__.listen('rpc:event', (e) => {
        const p = e.payload;
        const i = s.got.length;
        const parsed = typeof p.type === 'string';
        const same = parsed
          ? JSON.stringify(p) === JSON.stringify(JSON.parse(lines[i]))
          : Object.keys(p).join() === 'data' && p.data === lines[i];
        const text = parsed ? p.text : undefined;
        s.got.push({ as: parsed ? 'parsed' : 'text', same, text: text === undefined ? null : [...text].map((c) => c.charCodeAt(0)) });
      }).then(() => done(true), (e) => done(String(e)));
    `;
    assert.equal(await app.execAsync(probe, [lines]), true);
    assert.deepEqual(await app.execAsync(invokeScript, ['rpc_spawn', {}]), { ok: null });
    assert.deepEqual(await app.execAsync(invokeScript, ['rpc_send', { line: 'go' }]), { ok: null });
    await until(() => app.exec(`return window.__lines.got.length >= ${lines.length}`), 60000, 'every line');
    const s = await app.exec('return window.__lines;');
    assert.deepEqual(
      s.got.map((g) => g.as),
      table.map(([, as]) => as),
    );
    assert.ok(s.got.every((g) => g.same), JSON.stringify(s.got));
    // A lone surrogate escape becomes that one code unit, as parsing the line's text gives.
    const at = (seq) => lines.findIndex((l) => l.includes(`"seq":${seq},`));
    assert.deepEqual(s.got[at(1)].text, [0xd83d]);
    assert.deepEqual(s.got[at(5)].text, [...'caf\u00e9 \u2028 </script>'].map((c) => c.charCodeAt(0)));
    // The interface's router, listening beside the probe, logs the bad lines with their text.
    assert.deepEqual(s.logged, [
      'not json',
      '[1,2]',
      '{"data":"{\\"type\\":\\"status\\"}"}',
      '\ufeff{"type":"status","tabId":"tab-none","seq":4}',
    ]);
    // and routes the good lines around them in order.
    const shown = await until(async () => {
      const text = await app.exec(`const t = document.querySelector('[data-tab-id="one"]'); return t ? t.innerText : ''`);
      return text.includes('charlie line') && text;
    }, 30000, 'the tab\'s messages');
    const places = ['alpha line', 'bravo line', 'charlie line'].map((m) => shown.indexOf(m));
    assert.deepEqual([...places].sort((a, b) => a - b), places);
  } finally {
    await app.close();
  }
});
