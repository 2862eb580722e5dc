// Transcript benchmark: the built interface with the real router, reducer, transcript and
// Markdown, in headless Chromium (playwright-core, the native side emulated) and in the real
// application window (WebKitGTK through WebKitWebDriver). page.js generates the seeded
// workloads inside the page and measures there; this script drives both and prints every
// figure with its goal, PASS/FAIL and the ratio to its baseline from the same run.
//
//   xvfb-run -a node bench/transcript/run.mjs      (after scripts/build.sh)
//   ENGINES=chromium|webkit to run one engine only
import { readdir, readFile, stat } from 'node:fs/promises';
import { randomBytes } from 'node:crypto';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { viteBuild } from '../vite-build.mjs';
import { CHROMIUM, CHROMIUM_ARGS } from '../chromium.mjs';
import { startApp } from '../../tests/e2e/webdriver.mjs';
import { agentCli, binary, tempDir } from '../../tests/e2e/support.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const webDir = path.join(root, 'web');
const distDir = path.join(webDir, 'dist');
const fromWeb = createRequire(path.join(webDir, 'package.json'));
const { chromium } = fromWeb('playwright-core');

/** page.js with what it imports, as one classic script. */
async function buildPage() {
  viteBuild(here);
  return readFile(path.join(here, 'dist/page.js'), 'utf8');
}
const PAGE_JS = await buildPage();
// AGAINST=file: a page script built from another tree (for instance main's), whose layers
// stream in turn with this one's (VARIANTS), in the same page.
const AGAINST_JS = process.env.AGAINST
  ? (await readFile(process.env.AGAINST, 'utf8')).replaceAll('__transcriptBench', '__transcriptBenchAgainst')
  : null;
const AGAINST_CALL = 'window.__transcriptBench.againstStream = (a) => window.__transcriptBenchAgainst.stream(a);';
const IPC_JS = await readFile(path.join(root, 'native/src/platform/scripts/ipc.js'), 'utf8');
const engines = (process.env.ENGINES ?? 'chromium,webkit').split(',');
const CASE_NAMES = ['load', 'whole', 'stream', 'flood', 'files'];
const cases = new Set((process.env.CASES ?? CASE_NAMES.join(',')).split(','));

const FLOOD = 100000;
const FLOOD_TAB = 'bench-flood';
const floodLines = Array.from({ length: FLOOD }, (_, i) =>
  JSON.stringify({ type: 'model.delta', tabId: FLOOD_TAB, turn: 1, channel: 'content', text: `d${i} ` }),
);

// ---------------------------------------------------------------------------
// Report

const rows = [];
const fmt = (v, unit = 'ms') => (v === null || v === undefined ? 'n/a' : Number.isFinite(v) ? `${v.toFixed(1)} ${unit}` : 'never');
function figure(engine, name, value, goal, ok, ratio) {
  rows.push({ engine, name, value, goal, verdict: ok === null ? '' : ok ? 'PASS' : 'FAIL', ratio: ratio ?? '' });
  console.log(`[${engine}] ${name}: ${value}   goal: ${goal}   ${ok === null ? '' : ok ? 'PASS' : 'FAIL'}${ratio ? `   ${ratio}` : ''}`);
}
const ratioText = (a, b, what) => (b > 0 ? `ratio ${(a / b).toFixed(2)} against ${what}` : '');

/** Runs every case through `call(caseName, args)` and the engine's input functions. */
async function runCases(engine, drv) {
  if (cases.has('load')) await loadCases(engine, drv);
  if (cases.has('whole')) await wholeCases(engine, drv);
  if (cases.has('stream')) await streamCases(engine, drv);
  if (cases.has('flood')) await floodCase(engine, drv);
  if (cases.has('files')) await filesCase(engine, drv);
}

// (1) Loads; typing in an empty tab first, then in the tab that holds the session.
async function loadCases(engine, drv) {
  const t = (name, args) => drv.call(name, args);
  const keys = 'the quick brown fox jumps over';
  const empty = await t('openEmpty', {});
  // The first load of a fresh page also compiles the code it runs.
  await t('load', { count: 100, kind: 'rich', seed: 9 });
  const small = await t('load', { count: 100, kind: 'rich' });
  const plain = await t('load', { count: 10000, kind: 'plain' });
  const sameTurn = await t('load', { count: 10000, kind: 'rich', sameTurn: true });
  const rich = await t('load', { count: 10000, kind: 'rich', keep: true });
  figure(engine, '$session_loaded 10,000 messages (mixed), rpc:event to painted end', fmt(rich.ms), 'under 1000 ms', rich.ms < 1000,
    ratioText(rich.ms, small.ms, `100 messages (${fmt(small.ms)})`));
  figure(engine, '$session_loaded 10,000 one-paragraph messages', fmt(plain.ms), 'under 500 ms', plain.ms < 500,
    ratioText(plain.ms, small.ms, '100 mixed messages'));
  figure(engine, '$session_loaded 10,000 mixed messages, every reply of turn 1', fmt(sameTurn.ms), 'under 1000 ms, as the mixed load',
    sameTurn.ms < 1000, ratioText(sameTurn.ms, rich.ms, 'distinct turns'));
  figure(engine, 'rows drawn after the 10,000-message load', String(rich.drawn), 'a screenful, not the session', rich.drawn < 100);
  figure(engine, 'page heap after the 10,000-message load', rich.heap === null ? 'n/a (engine gives none)' : `${(rich.heap / 1048576).toFixed(1)} MiB`,
    'proportional to the session', null, `session line ${(rich.bytes / 1048576).toFixed(1)} MiB`);
  // Typing alternates between the empty tab and the loaded one (Ctrl+Tab), so
  // that the other work on the machine falls on both alike.
  const rounds = 3;
  const per = Math.ceil(keys.length / rounds);
  for (let r = 0; r < rounds; r++) {
    const part = keys.slice(r * per, (r + 1) * per);
    for (const tabId of [empty, rich.tabId]) {
      await drv.switchTo(tabId);
      await drv.type(tabId, part);
    }
  }
  const base = await t('typingResult', empty);
  const loaded = await t('typingResult', rich.tabId);
  figure(engine, `typing with 10,000 messages mounted, key to painted frame (${loaded.n} of ${keys.length} keys)`,
    `p50 ${fmt(loaded.p50)}, p95 ${fmt(loaded.p95)}`,
    `p95 within 1.5x of the empty transcript (${base.n} keys: p50 ${fmt(base.p50)}, p95 ${fmt(base.p95)})`,
    loaded.n === keys.length && loaded.p95 <= 1.5 * Math.max(base.p95, 1), ratioText(loaded.p95, base.p95, 'the empty transcript'));
  await t('closeTab', rich.tabId);
}

// A long reply rendered whole.
async function wholeCases(engine, drv) {
  const t = (name, args) => drv.call(name, args);
  // The first long reply of a fresh page also loads the parser and starts the worker.
  const cold = await t('wholeReply', { bytes: 20000, seed: 5 });
  figure(engine, 'a 20 KB reply rendered whole in a fresh page (warm-up)', fmt(cold.ms), 'none', null);
  const whole = await t('wholeReply', { bytes: 200000 });
  const whole1m = await t('wholeReply', { bytes: 1000000 });
  figure(engine, 'a 200 KB reply rendered whole', fmt(whole.ms), 'under 150 ms', whole.ms < 150);
  figure(engine, 'a 1 MB reply rendered whole', fmt(whole1m.ms), 'linear in size (at most 5x of 200 KB, x1.5)', Number.isFinite(whole1m.ms) && whole1m.ms <= 7.5 * whole.ms,
    ratioText(whole1m.ms, whole.ms, '200 KB'));
}

// (2) Streaming, against the same deltas appended to one text node.
const VARIANT_NAMES = { a: 'node', b: 'markdown', c: 'follow', d: 'list', e: 'tab' };
const VARIANT_TEXT = {
  node: 'one text node',
  markdown: 'the Markdown component alone',
  follow: 'Markdown with the follow scroll',
  list: "the transcript's list, one message",
  tab: 'the whole tab',
};
// A variant ending in "+" scrolls its box to the bottom in every frame, as the follow scroll
// does: `node+` is the engine's own cost of drawing a growing end in view.
const variants = process.env.VARIANTS?.split(',').map((v) => {
  const name = v.replace(/\+$/, '');
  return (VARIANT_NAMES[name] ?? name) + (v.endsWith('+') ? '+' : '');
});
const AGAINST = process.env.AGAINST;
for (const v of variants ?? []) if (!VARIANT_TEXT[v.replace(/\+$/, '')]) throw new Error(`unknown variant ${v} (a-e or ${Object.keys(VARIANT_TEXT).join(', ')})`);

/** The interface's Markdown worker in the built assets, relative to the page. */
async function workerAsset() {
  const name = (await readdir(path.join(distDir, 'assets'))).find((f) => /^markdown-worker-.*\.js$/.test(f));
  if (!name) throw new Error('no Markdown worker in web/dist: run scripts/build.sh first');
  return `assets/${name}`;
}

async function streamCases(engine, drv) {
  const t = (name, args) => drv.call(name, args);
  const spec = { bytes: 200000, deltas: 20000, rate: 2000 };
  if (variants) return streamVariants(engine, t, spec);
  const node = await t('stream', { ...spec, baseline: true });
  for (const history of [0, 2000]) {
    const s = await t('stream', { ...spec, history });
    const ok = s.p95 <= 17 && s.max <= 50;
    figure(engine, `200 KB streamed as 20,000 deltas at 2,000/s into a tab of ${history} messages, frame interval`,
      `p50 ${fmt(s.p50)}, p95 ${fmt(s.p95)}, max ${fmt(s.max)} (${s.n} frames)`,
      `p95 one 60 Hz frame (16.7 ms), none over 50 ms; one text node: p50 ${fmt(node.p50)}, p95 ${fmt(node.p95)}, max ${fmt(node.max)}`,
      ok, ratioText(s.p95, node.p95, 'one text node (p95)'));
  }
}

// VARIANTS=a,b,...: the same stream drawn by each layer in turn, ROUNDS times (the variants
// alternate within a round), each against the text node of its own round.
async function streamVariants(engine, t, spec) {
  const worker = await workerAsset();
  const rounds = Number(process.env.ROUNDS ?? 1);
  const runs = Object.fromEntries(variants.map((v) => [v, []]));
  for (let r = 0; r < rounds; r++) {
    const node = await t('stream', { ...spec, variant: 'node' });
    for (const v of variants) {
      const args = { ...spec, variant: v.replace(/\+$/, ''), follow: v.endsWith('+'), worker };
      if (v === 'node') {
        runs[v].push({ ...node, node });
        continue;
      }
      runs[v].push({ ...(await t('stream', args)), node });
      // The whole tab is the application's own build either way.
      if (AGAINST_JS && args.variant !== 'tab') (runs[`${v} against`] ??= []).push({ ...(await t('againstStream', args)), node });
    }
  }
  for (const [v, list] of Object.entries(runs)) {
    const name = v.replace(/\+?( against)?$/, '');
    const what = VARIANT_TEXT[name] + (v.includes('+') ? ', scrolled to the bottom each frame' : '') + (v.endsWith(' against') ? `, page script ${AGAINST}` : '');
    for (const [r, s] of list.entries()) {
      figure(engine, `stream variant ${v} (${what}), round ${r + 1}`,
        `p50 ${fmt(s.p50)}, p95 ${fmt(s.p95)}, max ${fmt(s.max)} (${s.n} frames)`, 'p95 16.7 ms, max 50 ms',
        s.p95 <= 17 && s.max <= 50, ratioText(s.p95, s.node.p95, `one text node of the round (p95 ${fmt(s.node.p95)})`));
    }
  }
}

// (3) The flood.
async function floodCase(engine, drv) {
  const flood = await drv.flood();
  figure(engine, '100,000 model.delta lines as fast as they come: last one shown', fmt(flood.ms), 'within 2000 ms', flood.done && flood.ms <= 2000);
  figure(engine, '  longest gap between frames during the flood', fmt(flood.maxGap), 'under 100 ms', flood.maxGap < 100, `${flood.frames} frames`);
  if (flood.gaps?.length) {
    console.log(`  the longest gaps: ${flood.gaps.map((g) => `${fmt(g.gap)} from ${fmt(g.at)}, its frame drew ${g.drawn} more characters (${g.shown} shown)`).join('; ')}`);
  }
}

// (4) Many files.
async function filesCase(engine, drv) {
  const t = (name, args) => drv.call(name, args);
  const files2k = await t('manyFiles', { calls: 2000 });
  const files20k = await t('manyFiles', { calls: 20000 });
  figure(engine, '$session_loaded with 20,000 read_file calls on distinct files, to painted end', fmt(files20k.ms),
    'linear: at most 15x the 2,000-call load', Number.isFinite(files20k.ms) && files20k.ms <= 15 * Math.max(files2k.ms, 1), ratioText(files20k.ms, files2k.ms, `2,000 calls (${fmt(files2k.ms)})`));
}

// ---------------------------------------------------------------------------
// Chromium with the native side emulated

async function serve() {
  const server = createServer(async (req, res) => {
    const pathname = decodeURIComponent(new URL(req.url ?? '/', 'http://localhost').pathname);
    const file = path.normalize(path.join(distDir, pathname.endsWith('/') ? `${pathname}index.html` : pathname));
    try {
      if (!file.startsWith(distDir + path.sep) || !(await stat(file)).isFile()) throw new Error('not served');
      const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2', '.woff': 'font/woff', '.svg': 'image/svg+xml' };
      res.writeHead(200, { 'Cache-Control': 'no-store', 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
      res.end(await readFile(file));
    } catch {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((ok) => { server.closeAllConnections(); server.close(ok); }) };
}

async function chromiumRun() {
  const server = await serve();
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [...CHROMIUM_ARGS, '--js-flags=--expose-gc', '--enable-precise-memory-info'],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    page.on('pageerror', (e) => console.error('page error:', e.message));
    const key = randomBytes(16).toString('hex');
    // Every command succeeds with null; replies travel as JSON text, as the application sends them.
    await page.exposeBinding('__varnosilPost', () => '{"ok":null}');
    await page.addInitScript(`
      if (window.top === window) {
        window.webkit = { messageHandlers: { varnosil: { postMessage: (t) => window.__varnosilPost(t) } } };
        ${IPC_JS.replace('__VARNOSIL_INVOKE_KEY__', key)}
      }`);
    await page.addInitScript({ content: 'sessionStorage.setItem("varnosil.splash.shown", "1");' });
    await page.goto(server.url);
    await page.waitForFunction(() => !!window.__VARNOSIL_IPC__);
    await page.waitForTimeout(500);
    await page.evaluate(PAGE_JS);
    if (AGAINST_JS) await page.evaluate(`${AGAINST_JS}\n${AGAINST_CALL}`);
    // PROFILE=dir writes a CPU profile of every call into dir; TRACE=dir a performance trace.
    const cdp = process.env.PROFILE || process.env.TRACE ? await page.context().newCDPSession(page) : null;
    let profiled = 0;
    const evaluate = (name, args) =>
      page.evaluate(([n, a]) => (n === 'openEmpty' ? window.__transcriptBench.openEmpty() : window.__transcriptBench[n](a)), [name, args]);
    const drv = {
      async call(name, args) {
        if (!cdp) return evaluate(name, args);
        const { mkdir, writeFile } = await import('node:fs/promises');
        if (process.env.TRACE) {
          const events = [];
          const collect = (e) => events.push(...e.value);
          cdp.on('Tracing.dataCollected', collect);
          await cdp.send('Tracing.start', { traceConfig: { includedCategories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink', 'v8', 'cc', 'gpu'] } });
          const result = await evaluate(name, args);
          const complete = new Promise((ok) => cdp.once('Tracing.tracingComplete', ok));
          await cdp.send('Tracing.end');
          await complete;
          cdp.off('Tracing.dataCollected', collect);
          await mkdir(process.env.TRACE, { recursive: true });
          await writeFile(path.join(process.env.TRACE, `${profiled++}-${name}.json`), JSON.stringify(events));
          return result;
        }
        await cdp.send('Profiler.enable');
        await cdp.send('Profiler.start');
        const result = await evaluate(name, args);
        const { profile } = await cdp.send('Profiler.stop');
        await mkdir(process.env.PROFILE, { recursive: true });
        await writeFile(path.join(process.env.PROFILE, `${profiled++}-${name}.cpuprofile`), JSON.stringify(profile));
        return result;
      },
      async switchTo(tabId) {
        if (await page.evaluate((id) => window.__transcriptBench.shown(id), tabId)) return;
        await page.keyboard.press('Control+Tab');
        await page.evaluate((id) => window.__transcriptBench.waitShown(id), tabId);
      },
      async type(tabId, keys) {
        await page.evaluate((id) => window.__transcriptBench.typingProbe(id), tabId);
        for (const ch of keys) {
          await page.keyboard.press(ch === ' ' ? 'Space' : ch);
          await page.waitForTimeout(60);
        }
        await page.waitForTimeout(300);
      },
      async flood() {
        await page.evaluate((id) => window.__transcriptBench.floodTab(id), FLOOD_TAB);
        await page.evaluate(([id, m]) => window.__transcriptBench.watchFlood(id, m), [FLOOD_TAB, `d${FLOOD - 1}`]);
        await page.evaluate(([id, n]) => window.__transcriptBench.floodInPage(id, n), [FLOOD_TAB, FLOOD]);
        return waitFlood(() => page.evaluate(() => window.__transcriptBench.floodResult()));
      },
    };
    await runCases('chromium', drv);
  } finally {
    await browser.close();
    await server.close();
  }
}

async function waitFlood(read) {
  const end = Date.now() + 130000;
  for (;;) {
    const r = await read();
    if (r.done || Date.now() > end) return r;
    await new Promise((ok) => setTimeout(ok, 200));
  }
}

// ---------------------------------------------------------------------------
// The real window

async function webkitRun() {
  const dir = tempDir();
  const cli = agentCli(dir, { onEof: 'linger', replies: [{ whenCmd: 'bench_flood', send: floodLines }] });
  const app = await startApp({ binary, env: { VARNOSIL_CLI: cli } });
  try {
    await app.cmd('POST', '/timeouts', { script: 600000 });
    await app.waitFor('return !!window.__VARNOSIL_IPC__ && document.readyState === "complete"');
    await new Promise((ok) => setTimeout(ok, 1500));
    await app.exec(PAGE_JS);
    if (AGAINST_JS) await app.exec(`${AGAINST_JS}\n${AGAINST_CALL}`);
    // A case may outlast one WebDriver answer: start it, then poll for its result.
    const asyncCall = async (expr, args) => {
      await app.exec(
        `const a = arguments[0]; window.__benchResult = null;
         Promise.resolve().then(() => ${expr}).then((r) => { window.__benchResult = { r }; },
           (e) => { window.__benchResult = { r: { error: String((e && e.stack) || e) } }; });
         return true;`,
        [args],
      );
      const end = Date.now() + 900000;
      for (;;) {
        // A page busy for minutes can time the answer out; ask again.
        const got = await app.exec('return window.__benchResult').catch(() => null);
        if (got) return got.r;
        if (Date.now() > end) return { error: 'no result within 15 minutes' };
        await new Promise((ok) => setTimeout(ok, 250));
      }
    };
    const drv = {
      async call(name, args) {
        const r = await asyncCall(name === 'openEmpty' ? 'window.__transcriptBench.openEmpty()' : `window.__transcriptBench.${name}(a)`, args);
        if (r && r.error) throw new Error(`${name}: ${r.error}`);
        // WebDriver hands Infinity (a case that never ended) back as null.
        if (r && r.ms === null) r.ms = Infinity;
        return r;
      },
      async switchTo(tabId) {
        if (await app.exec('return window.__transcriptBench.shown(arguments[0])', [tabId])) return;
        const [ctrl, tab] = ['\uE009', '\uE004'];
        await app.cmd('POST', '/actions', {
          actions: [{ type: 'key', id: 'keyboard', actions: [
            { type: 'keyDown', value: ctrl }, { type: 'keyDown', value: tab }, { type: 'keyUp', value: tab }, { type: 'keyUp', value: ctrl },
          ] }],
        });
        await asyncCall('window.__transcriptBench.waitShown(a)', tabId);
      },
      async type(tabId, keys) {
        await asyncCall('window.__transcriptBench.typingProbe(a)', tabId);
        for (const ch of keys) {
          await app.cmd('POST', '/actions', {
            actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: ch }, { type: 'keyUp', value: ch }] }],
          });
          await new Promise((ok) => setTimeout(ok, 60));
        }
        await new Promise((ok) => setTimeout(ok, 300));
      },
      async flood() {
        await asyncCall('window.__transcriptBench.floodTab(a)', FLOOD_TAB);
        await app.exec('return window.__transcriptBench.watchFlood(arguments[0], arguments[1])', [FLOOD_TAB, `d${FLOOD - 1}`]);
        await app.exec('window.__VARNOSIL_IPC__.invoke("rpc_send", { line: \'{"cmd":"bench_flood"}\' }); return true');
        return waitFlood(() => app.exec('return window.__transcriptBench.floodResult()'));
      },
    };
    await runCases('webkit', drv);
  } finally {
    await app.close();
  }
}

if (engines.includes('chromium')) await chromiumRun();
if (engines.includes('webkit')) await webkitRun();

console.log('\nsummary');
for (const r of rows) console.log(`${r.engine.padEnd(8)} ${r.verdict.padEnd(4)} ${r.name}: ${r.value}${r.ratio ? ` (${r.ratio})` : ''}`);
