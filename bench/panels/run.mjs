// Side-panel benchmark: a reply streamed in 40 chunks with (a) no panel data, (b) 2,000
// files, (c) 20,000 files, (d) 5,000 sessions, (e) both c and d; in Chromium and in the
// real binary through WebKitWebDriver. See bench/README.md.
//
//   xvfb-run -a node bench/panels/run.mjs        (after scripts/build.sh)
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { CHROMIUM, CHROMIUM_ARGS, serveStatic } from '../chromium.mjs';
import { startApp } from '../../tests/e2e/webdriver.mjs';
import { agentCli, root, tempDir } from '../../tests/e2e/support.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const driver = readFileSync(path.join(here, 'driver.js'), 'utf8').replace(/^\/\/.*\n/gm, '');
const opts = {
  chunks: Number(process.env.CHUNKS ?? 40),
  keys: Number(process.env.KEYS ?? 20),
  passes: Number(process.env.PASSES ?? 3),
  cases: [
    ['a nothing', 0, 0],
    ['b 2,000 files', 2000, 0],
    ['c 20,000 files', 20000, 0],
    ['d 5,000 sessions', 0, 5000],
    ['e 20,000 files + 5,000 sessions', 20000, 5000],
  ],
};
const only = (process.env.ENGINES ?? 'chromium,webkit').split(',');
// Each case runs right after a baseline of its own, so that load on the machine, which
// comes and goes over minutes, falls on both alike.
const schedule = opts.cases.slice(1).flatMap((c) => [opts.cases[0], c]);

async function inChromium() {
  const dist = path.join(root, 'web/dist');
  const server = await serveStatic(dist);
  const dataDir = mkdtempSync(path.join(tmpdir(), 'bench-panels-'));
  const context = await chromium.launchPersistentContext(dataDir, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 1400, height: 900 },
  });
  try {
    const page = await context.newPage();
    const ipc = readFileSync(path.join(root, 'native/src/platform/scripts/ipc.js'), 'utf8').replace('__VARNOSIL_INVOKE_KEY__', 'bench');
    // The native side answers every invocation with null; the driver delivers the agent's events.
    await page.addInitScript(`window.webkit = { messageHandlers: { varnosil: { postMessage: () => Promise.resolve('{"ok":null}') } } }; ${ipc}`);
    await page.goto(server.url);
    await page.waitForFunction(() => !!window.__VARNOSIL_IPC__);
    await page.waitForTimeout(500);
    const out = [];
    for (const c of schedule) out.push(...(await page.evaluate(`(${driver})(${JSON.stringify({ ...opts, cases: [c] })})`)));
    return out;
  } finally {
    await context.close();
    rmSync(dataDir, { recursive: true, force: true });
    await server.close();
  }
}

async function inWebKit() {
  const cli = agentCli(tempDir(), { onEof: 'linger', steps: [] });
  const app = await startApp({ binary: path.join(root, 'build/native/varnosil'), env: { VARNOSIL_CLI: cli } });
  try {
    await app.cmd('POST', '/timeouts', { script: 900000 });
    await app.waitFor('return !!window.__VARNOSIL_IPC__ && !!document.querySelector("#root")', [], 30000);
    await new Promise((r) => setTimeout(r, 1500));
    // One call per case: each stays well inside the client's time limit for an answer.
    const out = [];
    for (const c of schedule) {
      const result = await app.execAsync(
        `const done = arguments[arguments.length - 1]; (${driver})(${JSON.stringify({ ...opts, cases: [c] })}).then(done, (e) => done({ error: String(e && e.stack || e) }));`,
      );
      if (result && result.error) throw new Error(result.error);
      out.push(...result);
    }
    return out;
  } finally {
    await app.close();
  }
}

const f = (n) => (n === undefined || n === null ? '—' : `${n.toFixed(1)} ms`);
let failed = false;
function verdict(label, value, goal, ok) {
  if (!ok) failed = true;
  console.log(`  ${label.padEnd(46)} ${value.padEnd(26)} goal: ${goal.padEnd(28)} ${ok ? 'PASS' : 'FAIL'}`);
}

const x = (v, base) => `${(v / base).toFixed(2)}x`;

function report(engine, runs) {
  console.log(`\n${engine}`);
  for (let i = 0; i + 1 < runs.length; i += 2) {
    const [base, c] = [runs[i], runs[i + 1]];
    console.log(
      `  baseline (${base.name}; rows drawn ${base.rows.tree} tree, ${base.rows.sessions} sessions) before ${c.name}: chunk p50 ${f(base.chunk.p50)}, p95 ${f(base.chunk.p95)}; key p50 ${f(base.key.p50)}, p95 ${f(base.key.p95)}; ` +
        `take-in ${f(base.takeIn)}; search key script ${f(base.search.max)}, to its frame ${f(base.searchFrame.max)}`,
    );
    console.log(`  ${c.name}: rows drawn ${c.rows.tree} tree, ${c.rows.sessions} sessions; take-in passes ${c.takeIns.map((t) => f(t)).join(', ')}`);
    const r50 = c.chunk.p50 / base.chunk.p50;
    const r95 = c.chunk.p95 / base.chunk.p95;
    verdict(`    chunk p50 / baseline`, `${f(c.chunk.p50)} (${r50.toFixed(2)}x)`, 'within 1.2x', r50 <= 1.2);
    verdict(`    chunk p95 / baseline`, `${f(c.chunk.p95)} (${r95.toFixed(2)}x)`, 'within 1.2x', r95 <= 1.2);
    const k50 = c.key.p50 / base.key.p50;
    verdict(`    composer key p50 / baseline`, `${f(c.key.p50)} (${k50.toFixed(2)}x)`, 'within 1.2x', k50 <= 1.2);
    if (c.fileCount + c.sessionCount >= 20000) {
      verdict('    take in the lists (least of passes)', `${f(c.takeIn)} (${x(c.takeIn, base.takeIn)})`, 'within 1000 ms', c.takeIn <= 1000);
    }
    if (c.sessionCount > 0) {
      verdict(
        '    search, script per key (worst key)',
        `${f(c.search.max)} (${x(c.search.max, base.search.max)}; p50 ${f(c.search.p50)})`,
        'under 16 ms',
        c.search.max < 16,
      );
      console.log(`    search, key to the second frame: worst ${f(c.searchFrame.max)} (${x(c.searchFrame.max, base.searchFrame.max)}), p50 ${f(c.searchFrame.p50)} (no goal)`);
    }
  }
}

if (only.includes('chromium')) report('Chromium (emulated native side)', await inChromium());
if (only.includes('webkit')) report('WebKitGTK (the real binary through WebKitWebDriver)', await inWebKit());
process.exitCode = failed ? 1 : 0;
