// Flood benchmark in the real window: the fake agent writes DELTAS `model.delta` lines for one
// tab as fast as it can; the page (the real interface: router, reducer, transcript) must show
// the last one within 2 s, with no gap between drawn frames over 100 ms.
//
//   xvfb-run -a node bench/router/flood.mjs        (after scripts/build.sh; DELTAS changes the count)
//
// It also floods a turn without a reply first: the same relay and routing with nothing to redraw.
import { startApp } from '../../tests/e2e/webdriver.mjs';
import { agentCli, binary, tempDir } from '../../tests/e2e/support.mjs';

const DELTAS = Number(process.env.DELTAS ?? 100000);
const SHOWN_GOAL_MS = 2000;
const GAP_GOAL_MS = 100;
const TAB = 'tab-flood';

const line = (o) => JSON.stringify(o);
const WORDS = 'alpha beta gamma delta epsilon zeta eta theta iota kappa'.split(' ');
/** The flood for `turn`, then a last delta holding `mark` for turn 1 (the reply on screen). */
function flood(turn, mark) {
  const out = [];
  for (let i = 0; i < DELTAS; i++) {
    // A paragraph break now and then, so the reply is text of ordinary shape.
    const text = ` ${WORDS[i % WORDS.length]}${i % 97 === 96 ? '.\n\n' : ''}`;
    out.push(line({ type: 'model.delta', tabId: TAB, turn, channel: 'content', text }));
  }
  out.push(line({ type: 'model.delta', tabId: TAB, turn: 1, channel: 'content', text: ` ${mark}` }));
  return out;
}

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
    // The baseline: the same lines for a turn without a reply, so nothing is redrawn until the mark.
    { whenCmd: 'bench_quiet', send: flood(1000, 'QUIET-END') },
    { whenCmd: 'bench_flood', send: flood(1, 'FLOOD-END') },
  ],
};

// Watches frames and the transcript, then asks the agent for one flood.
const probe = `
  const [cmd, mark] = arguments;
  const done = arguments[arguments.length - 1];
  const ipc = window.__VARNOSIL_IPC__;
  const root = document.querySelector('[data-tab-id="${TAB}"]');
  if (!root) return done('no tab');
  const s = (window.__flood = { frames: [], redraws: 0, start: 0, shownDom: 0, shown: 0, delivered: 0, lastDelivery: 0, idleMax: 0, tasks: [], changes: [] });
  const frame = () => {
    s.frames.push(performance.now());
    if (s.shownDom && !s.shown) s.shown = performance.now();
    if (!s.shown || performance.now() - s.shown < 300) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  // Each call is one task that changed the transcript: its redraws.
  const seen = new MutationObserver((records) => {
    if (s.shownDom) return;
    s.redraws++;
    s.changes.push(performance.now());
    for (const r of records) {
      const nodes = r.type === 'characterData' ? [r.target] : r.addedNodes;
      for (const n of nodes) if ((n.textContent || '').includes(mark)) s.shownDom = performance.now();
    }
  });
  seen.observe(root, { subtree: true, childList: true, characterData: true });
  let unlisten = () => {};
  window.__floodStop = () => { seen.disconnect(); unlisten(); };
  // Each delivery task as seen by a listener after the interface's: from its first event
  // (the chunk's parse is before it) to the end of its script, and its event count.
  let task = null;
  ipc.listen('rpc:event', () => {
    s.delivered++;
    s.lastDelivery = performance.now();
    if (task === null) {
      task = { from: s.lastDelivery, to: 0, events: 0 };
      s.tasks.push(task);
      queueMicrotask(() => {
        task.to = performance.now();
        task = null;
      });
    }
    task.events++;
  }).then((id) => {
    unlisten = () => ipc.unlisten('rpc:event', id);
    return new Promise((ok) => setTimeout(ok, 1000));
  }).then(() => {
    // The idle baseline: frame gaps over the second before the flood.
    const f = s.frames;
    for (let i = 1; i < f.length; i++) s.idleMax = Math.max(s.idleMax, f[i] - f[i - 1]);
    s.frames = [];
    s.redraws = 0;
    s.tasks = [];
    s.changes = [];
    s.start = performance.now();
    return ipc.invoke('rpc_send', { line: JSON.stringify({ cmd }) });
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

/**
 * What the longest gap held, from the page's side: the delivery tasks in it (their events and
 * the time from their first event to their end), the transcript's changes, and its longest
 * stretch in which neither ran (the engine's style, layout and paint, a render before its
 * commit, the chunk's parse, or a collection).
 */
function gapHeld(s, from, to) {
  if (from === undefined) return null;
  const tasks = s.tasks.filter((t) => t.to >= from && t.from <= to);
  const changes = s.changes.filter((t) => t >= from && t <= to);
  const marks = [from, to, ...changes, ...tasks.flatMap((t) => [Math.max(from, t.from), Math.min(to, t.to)])].sort((a, b) => a - b);
  let quiet = 0;
  for (let i = 1; i < marks.length; i++) {
    const inTask = tasks.some((t) => t.from <= marks[i - 1] && t.to >= marks[i]);
    if (!inTask) quiet = Math.max(quiet, marks[i] - marks[i - 1]);
  }
  const taskMs = tasks.map((t) => Math.min(to, t.to) - Math.max(from, t.from));
  // From the last change of the transcript, or the last task's end, to the frame: the engine's
  // style, layout and paint of that change (or a collection).
  const lastScript = Math.max(from, ...changes, ...tasks.map((t) => Math.min(to, t.to)));
  return {
    afterLastChange: changes.length > 0 ? to - lastScript : 0,
    tasks: tasks.length,
    events: tasks.reduce((n, t) => n + t.events, 0),
    taskMs: taskMs.reduce((a, b) => a + b, 0),
    longestTaskMs: Math.max(0, ...taskMs),
    changes: changes.length,
    quiet,
  };
}

async function measure(app, cmd, mark) {
  const ok = await app.execAsync(probe, [cmd, mark]);
  if (ok !== true) throw new Error(`probe: ${ok}`);
  const s = await until(app, 'const s = window.__flood; return s.shown && performance.now() - s.shown > 400 ? s : null;', 180000);
  await app.exec('window.__floodStop();');
  if (!s) throw new Error(`the last delta of ${cmd} was never shown`);
  const frames = s.frames.filter((t) => t <= s.shown);
  let gap = 0;
  let gapAt = 0;
  const gaps = [];
  for (let i = 1; i < frames.length; i++) {
    gaps.push({ ms: frames[i] - frames[i - 1], at: frames[i - 1] - s.start });
    if (frames[i] - frames[i - 1] > gap) [gap, gapAt] = [frames[i] - frames[i - 1], i];
  }
  const longest = gaps.sort((a, b) => b.ms - a.ms).slice(0, 5);
  return { held: gapHeld(s, frames[gapAt - 1], frames[gapAt]), shownMs: s.shown - s.start, deliveredMs: s.lastDelivery - s.start, delivered: s.delivered, gap, longest, frames: frames.length, redraws: s.redraws, idleMax: s.idleMax };
}

const verdict = (ok) => (ok ? 'PASS' : 'FAIL');
// BINARY: another build to compare (for instance one from before a change).
const app = await startApp({ binary: process.env.BINARY ?? binary, env: { VARNOSIL_CLI: agentCli(tempDir(), scenario) } });
try {
  if (!(await until(app, `return !!document.querySelector('[data-tab-id="${TAB}"]');`, 30000))) throw new Error('the tab did not open');
  const quiet = await measure(app, 'bench_quiet', 'QUIET-END');
  const r = await measure(app, 'bench_flood', 'FLOOD-END');
  const n = DELTAS.toLocaleString('en-US');
  console.log('engine: WebKitGTK (the real window, through WebKitWebDriver)');
  console.log(`last of ${n} deltas shown after ${r.shownMs.toFixed(0)} ms   goal: within ${SHOWN_GOAL_MS} ms   ${verdict(r.shownMs <= SHOWN_GOAL_MS)}`);
  console.log(
    `longest gap between frames until then: ${r.gap.toFixed(0)} ms (${r.frames} frames; idle baseline the second before: ${r.idleMax.toFixed(0)} ms)` +
      `   goal: at most ${GAP_GOAL_MS} ms   ${verdict(r.gap <= GAP_GOAL_MS)}`,
  );
  const held = (h) =>
    h
      ? `held ${h.tasks} delivery tasks (${h.events} events; ${h.taskMs.toFixed(0)} ms from their first event to their end, the longest ${h.longestTaskMs.toFixed(0)} ms) ` +
        `and ${h.changes} transcript changes; its longest stretch with neither: ${h.quiet.toFixed(0)} ms (layout, paint, a render before its commit, a chunk's parse, collection); ` +
        `from the last change to the frame: ${h.afterLastChange.toFixed(0)} ms (style, layout and paint of the change, or a collection)`
      : 'no frames';
  console.log(`  that gap ${held(r.held)}`);
  console.log(`  the longest gaps, each with when it began after the request: ${r.longest.map((g) => `${g.ms.toFixed(0)} ms at ${g.at.toFixed(0)} ms`).join(', ')}`);
  console.log(`native side delivered the last line after ${r.deliveredMs.toFixed(0)} ms (${r.delivered} rpc:event lines)`);
  console.log(`transcript redraws until then: ${r.redraws} in ${r.frames} frames (tasks that changed it; at most one per frame is the aim)`);
  console.log(
    `baseline, the same ${n} lines for a turn without a reply (relay and router, no redraw): last shown after ${quiet.shownMs.toFixed(0)} ms, ` +
      `longest gap ${quiet.gap.toFixed(0)} ms (${quiet.frames} frames), delivered after ${quiet.deliveredMs.toFixed(0)} ms`,
  );
  console.log(`  the baseline's longest gap ${held(quiet.held)}`);
  console.log(
    `flood / baseline: shown ${(r.shownMs / Math.max(1, quiet.shownMs)).toFixed(2)}, longest gap ${(r.gap / Math.max(1, quiet.gap)).toFixed(2)} ` +
      '(well over 1: the growing reply\'s redraw dominates)',
  );
  if (r.delivered < DELTAS + 1 || quiet.delivered < DELTAS + 1) process.exitCode = 1;
} finally {
  await app.close();
}
