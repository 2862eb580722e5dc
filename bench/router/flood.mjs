// Flood benchmark in the real window: the fake agent writes DELTAS `model.delta` lines for one
// tab as fast as it can; the page (the real interface: router, reducer, transcript) must show
// the last one within 2 s, with no gap between drawn frames over 100 ms.
//
//   xvfb-run -a node bench/router/flood.mjs        (after scripts/build.sh; DELTAS changes the count)
import { startApp } from '../../tests/e2e/webdriver.mjs';
import { agentCli, binary, tempDir } from '../../tests/e2e/support.mjs';

const DELTAS = Number(process.env.DELTAS ?? 100000);
const SHOWN_GOAL_MS = 2000;
const GAP_GOAL_MS = 100;
const MARK = 'FLOOD-END';
const TAB = 'tab-flood';

const line = (o) => JSON.stringify(o);
const WORDS = 'alpha beta gamma delta epsilon zeta eta theta iota kappa'.split(' ');
const deltas = [];
for (let i = 0; i < DELTAS; i++) {
  // A paragraph break now and then, so the reply is text of ordinary shape.
  const text = ` ${WORDS[i % WORDS.length]}${i % 97 === 96 ? '.\n\n' : ''}`;
  deltas.push(line({ type: 'model.delta', tabId: TAB, turn: 1, channel: 'content', text }));
}
deltas.push(line({ type: 'model.delta', tabId: TAB, turn: 1, channel: 'content', text: ` ${MARK}` }));

const scenario = {
  onEof: 'exit',
  steps: [],
  replies: [
    {
      whenCmd: 'desktop_resync',
      send: [
        line({ type: '$tab_opened', tabId: TAB, workspaceDir: '/tmp', active: true }),
        line({ type: '$ready', tabId: TAB }),
        line({ type: 'user.message', tabId: TAB, id: 1, text: 'flood', turn: 1 }),
        line({ type: 'model.turn.started', tabId: TAB, turn: 1, model: 'm' }),
      ],
    },
    // Sent by the probe below once it watches the frames.
    { whenCmd: 'bench_flood', send: deltas },
  ],
};

// Watches frames and the transcript, then asks the agent for the flood.
const probe = `
  const done = arguments[arguments.length - 1];
  const ipc = window.__VARNOSIL_IPC__;
  const root = document.querySelector('[data-tab-id="${TAB}"]');
  if (!root) return done('no tab');
  const s = (window.__flood = { frames: [], start: 0, shownDom: 0, shown: 0, delivered: 0, lastDelivery: 0, idleMax: 0 });
  const frame = (t) => {
    s.frames.push(performance.now());
    if (s.shownDom && !s.shown) s.shown = performance.now();
    if (!s.shown || performance.now() - s.shown < 300) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  new MutationObserver((records) => {
    if (s.shownDom) return;
    for (const r of records) {
      const nodes = r.type === 'characterData' ? [r.target] : r.addedNodes;
      for (const n of nodes) if ((n.textContent || '').includes('${MARK}')) s.shownDom = performance.now();
    }
  }).observe(root, { subtree: true, childList: true, characterData: true });
  ipc.listen('rpc:event', () => {
    s.delivered++;
    s.lastDelivery = performance.now();
  }).then(() => new Promise((ok) => setTimeout(ok, 1000))).then(() => {
    // The idle baseline: frame gaps over the second before the flood.
    const f = s.frames;
    for (let i = 1; i < f.length; i++) s.idleMax = Math.max(s.idleMax, f[i] - f[i - 1]);
    s.idleFrames = f.length;
    s.frames = [];
    s.start = performance.now();
    return ipc.invoke('rpc_send', { line: '{"cmd":"bench_flood"}' });
  }).then(() => done(true), (e) => done(String(e)));
`;

async function until(app, fn, ms) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await app.exec(fn);
    if (v) return v;
    if (Date.now() > end) return null;
    await new Promise((r) => setTimeout(r, 100));
  }
}

const verdict = (ok) => (ok ? 'PASS' : 'FAIL');
const app = await startApp({ binary, env: { VARNOSIL_CLI: agentCli(tempDir(), scenario) } });
try {
  if (!(await until(app, `return !!document.querySelector('[data-tab-id="${TAB}"]');`, 30000))) throw new Error('the tab did not open');
  const ok = await app.execAsync(probe);
  if (ok !== true) throw new Error(`probe: ${ok}`);
  const s = await until(app, 'const s = window.__flood; return s.shown && performance.now() - s.shown > 400 ? s : null;', 120000);
  if (!s) throw new Error('the last delta was never shown');
  const frames = s.frames.filter((t) => t <= s.shown);
  let gap = 0;
  for (let i = 1; i < frames.length; i++) gap = Math.max(gap, frames[i] - frames[i - 1]);
  const shownMs = s.shown - s.start;
  const deliveredMs = s.lastDelivery - s.start;
  console.log('engine: WebKitGTK (the real window, through WebKitWebDriver)');
  console.log(`last of ${DELTAS.toLocaleString('en-US')} deltas shown after ${shownMs.toFixed(0)} ms   goal: within ${SHOWN_GOAL_MS} ms   ${verdict(shownMs <= SHOWN_GOAL_MS)}`);
  console.log(
    `longest gap between frames until then: ${gap.toFixed(0)} ms (${frames.length} frames; idle baseline the second before: ${s.idleMax.toFixed(0)} ms)` +
      `   goal: at most ${GAP_GOAL_MS} ms   ${verdict(gap <= GAP_GOAL_MS)}`,
  );
  console.log(
    `native side delivered the last line after ${deliveredMs.toFixed(0)} ms (${s.delivered} rpc:event lines); ` +
      `shown / delivered: ${(shownMs / Math.max(1, deliveredMs)).toFixed(2)}`,
  );
  if (s.delivered < DELTAS + 1) process.exitCode = 1;
} finally {
  await app.close();
}
