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
        let v;
        try { v = JSON.parse(e.payload.data); } catch { s.bad++; return; }
        s.seqs.push(v.seq);
        if (v.pad) s.bigLength = e.payload.data.length;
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
      { n: count + 1, inOrder: true, bad: 0, bigLength: big.length },
    );
    assert.ok(s.maxPerCall <= CHUNK_ITEMS, `${s.maxPerCall} events in one script call`);
  } finally {
    await app.close();
  }
});
