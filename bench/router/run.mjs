// Router benchmark: builds main.ts with Vite, serves it on loopback and runs it in headless
// Chromium (with the window's channel script) and in the real window. The page feeds the same
// seeded agent lines, in chunks as the native hub writes them, through the channel's delivery
// and the router: with frames of DELTAS_PER_FRAME deltas, with every delta delivered as its
// own action, and with every line sent as text as before.
//
//   node bench/router/run.mjs        (LINES, DELTAS_PER_FRAME, RUNS to change the workload)
import { writeFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { serveStatic } from '../chromium.mjs';
import { viteBuild } from '../vite-build.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const webDir = path.join(root, 'web');
const distDir = path.join(here, 'dist');
const fromWeb = createRequire(path.join(webDir, 'package.json'));
const { chromium } = fromWeb('playwright-core');
// The browser tests' launch flags.
const CHROMIUM_ARGS = fromWeb('./tests/browser/chromium-args.json');

const options = {
  lines: Number(process.env.LINES ?? 200000),
  deltasPerFrame: Number(process.env.DELTAS_PER_FRAME ?? 10000),
  runs: Number(process.env.RUNS ?? 3),
  samples: Number(process.env.SAMPLES ?? 40),
};
/** The routed frame may cost at most this many times JSON.parse of its lines. */
const FRAME_PARSE_GOAL = 1.5;
const LOAD_GOAL_MS = 100;
/** Ten times the calls may take at most this many times as long (linear, with room for noise). */
const LOAD_LINEAR_GOAL = 15;
/** What 40,000 messages add to a turn (against 100) against copying the lists once per action (no lookup scans). */
const TURN_FLOOR_GOAL = 2;

const build = () => viteBuild(here);

const PAGE = '<!doctype html><meta charset="utf-8"><title>router bench</title><script type="module" src="./main.js"></script>';

/** dist/ on 127.0.0.1; cross-origin isolated so that performance.now() is fine-grained. */
async function serve() {
  writeFileSync(path.join(distDir, 'index.html'), PAGE);
  return serveStatic(distDir, {
    headers: { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' },
  });
}

const ms = (v) => `${v.toFixed(2)} ms`;
const int = (v) => Math.round(v).toLocaleString('en-US');
const verdict = (ok) => (ok ? 'PASS' : 'FAIL');

function report(r, engine) {
  const { routed, baseline } = r;
  const deltas = r.counts['model.delta'] ?? 0;
  const f = r.frameVsParse;
  const sf = r.frameVsParseSummed;
  const frameOk = sf.ratioMedian <= FRAME_PARSE_GOAL;
  const x = r.reducer;
  const loadOk = x.loadLargeMs < LOAD_GOAL_MS;
  const linear = x.loadLargeMs / x.loadSmallMs;
  // The turn's own cost, the same on a short tab, is not what the size adds.
  const floor = Math.max(0, x.turnLongMs - x.turnShortMs) / x.copyFloorMs;
  console.log(`engine: ${engine}`);
  console.log(
    `routed frame (${int(r.deltasPerFrame)} deltas, lines + flush) / JSON.parse of the same lines, ` +
      `summed over ${sf.framesPerPass} frames each beside its parse, median of ${sf.passes} passes: ` +
      `${sf.ratioMedian.toFixed(2)} (frame ${ms(sf.routedFrameMs)} against ${ms(sf.parseFrameMs)}; ` +
      `spread min ${sf.ratioMin.toFixed(2)}, quartiles ${sf.ratioQ1.toFixed(2)}-${sf.ratioQ3.toFixed(2)}, max ${sf.ratioMax.toFixed(2)})` +
      `   goal: at most ${FRAME_PARSE_GOAL}   ${verdict(frameOk)}`,
  );
  console.log(`  per pass (parse before, after, before, ...): ${sf.ratios.map((x) => x.toFixed(2)).join(' ')}`);
  console.log(
    `  per frame, fastest of ${options.runs} runs against JSON.parse in a pass of its own (no goal; rough on a clock of whole milliseconds): ` +
      `${f.ratioMedian.toFixed(2)} (median frame ${ms(f.routedMedianMs)} against ${ms(f.parseMedianMs)}; worst frame ${f.ratioMax.toFixed(2)})`,
  );
  console.log(
    `  against JSON.parse of each frame's lines run just before the frame, in the same pass (no goal): ` +
      `${f.besideRatioMedian.toFixed(2)} (parse ${ms(f.besideMedianMs)})`,
  );
  console.log(
    `  the same frames with every line sent as text in {data} (parsed by the channel, then again by the router), ` +
      `against the parse run beside them (no goal): ${f.textRatioMedian.toFixed(2)} (median frame ${ms(f.textMedianMs)})`,
  );
  console.log(
    `$session_loaded with ${int(x.files)} read_file calls on distinct files: ${ms(x.loadLargeMs)}   goal: under ${LOAD_GOAL_MS} ms   ${verdict(loadOk)}`,
  );
  console.log(
    `  linear: 20,000 calls / 2,000 calls (${ms(x.loadSmallMs)}) = ${linear.toFixed(1)}   goal: at most ${LOAD_LINEAR_GOAL}   ${verdict(linear <= LOAD_LINEAR_GOAL)}`,
  );
  console.log(
    `one turn (start, call, result, 50 deltas, end) on a 40,000-message tab: ${ms(x.turnLongMs)} (on a 100-message tab: ${ms(x.turnShortMs)}); ` +
      `what the size adds (${ms(Math.max(0, x.turnLongMs - x.turnShortMs))}) against copying its lists as each action does (5 message lists, 1 file list, ${ms(x.copyFloorMs)}): ${floor.toFixed(2)}   goal: at most ${TURN_FLOOR_GOAL}   ${verdict(floor <= TURN_FLOOR_GOAL)}`,
  );
  console.log(`a delta for 10,000 replies of one turn (each gets the text): ${ms(x.sameTurnDeltaMs)}`);
  console.log(`one action per delta / routed, whole run (no goal): ${r.ratio.toFixed(2)}`);
  console.log('');
  console.log(
    `workload: ${int(r.lines)} lines (${(r.bytes / 1e6).toFixed(1)} MB) for ${r.tabs} tabs; ` +
      `${int(deltas)} model.delta (${((100 * deltas) / r.lines).toFixed(1)} %); ` +
      Object.entries(r.counts)
        .filter(([type]) => type !== 'model.delta')
        .map(([type, n]) => `${int(n)} ${type}`)
        .join(', '),
  );
  console.log(
    `frames: ${r.fullFrames} of ${int(r.deltasPerFrame)} deltas` +
      (r.frames > r.fullFrames ? ` + 1 partial (not in median/max)` : '') +
      `; messages per tab at the end: ${r.messagesPerTab.join(', ')}`,
  );
  console.log('');
  const rows = [
    ['variant', 'best ms', 'lines/s', 'frame median', 'frame max', 'dispatches', 'actions', 'batch items/batch', `runs (ms)`],
    ...[
      ['routed (per frame)', routed],
      ['one action per delta', baseline],
    ].map(([name, v]) => [
      name,
      v.totalMs.toFixed(1),
      int(v.linesPerSecond),
      ms(v.frameMedianMs),
      ms(v.frameMaxMs),
      int(v.deliveries),
      int(v.actions),
      (v.batchItems / Math.max(1, v.batches)).toFixed(1),
      v.runsMs.map((x) => x.toFixed(0)).join(' / '),
    ]),
  ];
  const widths = rows[0].map((_, c) => Math.max(...rows.map((row) => String(row[c]).length)));
  for (const row of rows) console.log(row.map((cell, c) => String(cell).padEnd(widths[c])).join('  '));
  console.log('');
  // Differences of separate runs: rough when other work shares the machine.
  const routedReduce = routed.totalMs - r.routeOnlyMs;
  const perDeltaReduce = baseline.totalMs - r.perDeltaRouteOnlyMs;
  console.log(
    `layers, each run alone over all lines (best of ${options.runs}): JSON.parse ${ms(r.jsonParseMs)}, ` +
      `JSON.parse of the hub's chunks ${ms(r.chunkParseMs)}, the channel's delivery to a listener that does nothing ${ms(r.deliverOnlyMs)}, ` +
      `readAgentLine ${ms(r.readAgentLineMs)}, delivery and router with tabs that do not reduce ${ms(r.routeOnlyMs)} ` +
      `(one action per delta: ${ms(r.perDeltaRouteOnlyMs)})`,
  );
  console.log(
    `  => readAgentLine is ${((100 * r.readAgentLineMs) / routed.totalMs).toFixed(0)} % of the routed run; ` +
      `reduce work (run minus its non-reducing run): routed ${ms(routedReduce)}, one action per delta ${ms(perDeltaReduce)}`,
  );
  const growth = (v) => `${ms(v.firstFrameMs)} -> ${ms(v.lastFullFrameMs)}`;
  console.log(`frame time, first -> last full frame: routed ${growth(routed)}, one action per delta ${growth(baseline)}`);
  console.log(
    `warm-up: routed ${ms(r.warmup.routedMs)}, one action per delta ${ms(r.warmup.baselineMs)}; ` +
      `same final tab states in both variants: ${r.sameStates}; all streamed text shown: ${r.allText}; ` +
      `fine timer (cross-origin isolated): ${r.crossOriginIsolated}; gc between runs: ${r.gcBetweenRuns}`,
  );
}

/** The same page script in the real window: the bundle is run through WebDriver in the application's page. */
async function runInWindow() {
  const { startApp } = await import('../../tests/e2e/webdriver.mjs');
  const { agentCli, binary, tempDir } = await import('../../tests/e2e/support.mjs');
  const bundle = await readFile(process.env.BUNDLE ?? path.join(distDir, 'main.js'), 'utf8');
  // An agent that says nothing and waits: the page stays quiet while the bench runs.
  const app = await startApp({ binary, env: { VARNOSIL_CLI: agentCli(tempDir(), { onEof: 'exit', steps: [] }) } });
  try {
    await app.exec(`${bundle}\nreturn typeof window.runBench;`);
    // Started, then polled: a run takes longer than one WebDriver script may.
    await app.exec(
      'window.__benchResult = null; window.runBench(arguments[0]).then((r) => { window.__benchResult = r; }, (e) => { window.__benchResult = { error: String(e) }; });',
      [options],
    );
    const end = Date.now() + 20 * 60 * 1000;
    let result = null;
    while (result === null && Date.now() < end) {
      await new Promise((ok) => setTimeout(ok, 1000));
      result = await app.exec('return window.__benchResult;');
    }
    if (result === null) throw new Error('the bench did not finish in the window');
    if (result.error) throw new Error(result.error);
    return result;
  } finally {
    await app.close();
  }
}

async function runInChromium() {
  const server = await serve();
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [...CHROMIUM_ARGS, '--js-flags=--expose-gc'],
  });
  try {
    const page = await browser.newPage();
    page.on('pageerror', (e) => console.error('page error:', e.message));
    // The window's channel script, behind a native side that only has to answer `listen`.
    const ipc = await readFile(path.join(root, 'native/src/platform/scripts/ipc.js'), 'utf8');
    await page.addInitScript(`
      window.webkit = { messageHandlers: { varnosil: { postMessage: () => Promise.resolve('{"ok":null}') } } };
      ${ipc}
    `);
    await page.goto(server.url);
    await page.waitForFunction(() => typeof window.runBench === 'function');
    return await page.evaluate((o) => window.runBench(o), options);
  } finally {
    await browser.close();
    await server.close();
  }
}

// BUNDLE runs a page script built before (for instance from before a change) in the real window.
if (process.env.BUNDLE === undefined) build();
const engines = (process.env.ENGINES ?? 'chromium,webkitgtk').split(',');
for (const engine of engines) {
  const result = engine === 'webkitgtk' ? await runInWindow() : await runInChromium();
  report(result, engine === 'webkitgtk' ? 'WebKitGTK (the real window, through WebKitWebDriver)' : 'Chromium (headless)');
  if (!result.sameStates || !result.allText) {
    console.error('the two variants disagree: the figures above are not comparable');
    process.exitCode = 1;
  }
  console.log('');
}
