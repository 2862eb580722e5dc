// Markdown benchmark: builds main.tsx into one script and runs it in headless Chromium (the
// interface's stylesheet loaded) and in the real window (the application binary through
// WebKitWebDriver under Xvfb, the script run inside its page). Prints every figure with its
// goal, PASS or FAIL, and the ratio against one parse of the whole text in the same run.
//
//   xvfb-run -a node bench/markdown/run.mjs      (ONLY=chromium or ONLY=webkit for one engine)
import { readdirSync, readFileSync, existsSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { viteBuild } from '../vite-build.mjs';
import { appCss, goalLines, inAppWindow } from '../app-page.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const webDir = path.join(root, 'web');
const fromWeb = createRequire(path.join(webDir, 'package.json'));
const { chromium } = fromWeb('playwright-core');
const only = process.env.ONLY;

const build = () => viteBuild(here);

// BUNDLE runs a page script built before (for instance from before a change), so that old and new alternate.
const script = () => readFileSync(process.env.BUNDLE ?? path.join(here, 'dist/main.js'), 'utf8');
const CHROMIUM_ARGS = JSON.parse(readFileSync(path.join(webDir, 'tests/browser/chromium-args.json'), 'utf8'));

/** The application's Markdown worker in the built interface, relative to its page. */
function workerAsset() {
  const dir = path.join(webDir, 'dist/assets');
  const name = existsSync(dir) ? readdirSync(dir).find((f) => /^markdown-worker-.*\.js$/.test(f)) : undefined;
  if (!name) throw new Error('no Markdown worker in web/dist: run scripts/build.sh first');
  return `assets/${name}`;
}

const ASSET_TYPES = { '.js': 'text/javascript; charset=utf-8', '.woff2': 'font/woff2', '.woff': 'font/woff', '.ttf': 'font/ttf' };

async function serve() {
  const css = appCss();
  const server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://localhost').pathname;
    if (url === '/') {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      res.end('<!doctype html><meta charset="utf-8"><link rel="stylesheet" href="assets/app.css"><body class="markdown-bench"><script src="main.js"></script>');
    } else if (url === '/main.js') {
      res.writeHead(200, { 'Content-Type': 'text/javascript; charset=utf-8' });
      res.end(script());
    } else if (url === '/assets/app.css') {
      // Served beside the built assets, so that the stylesheet's fonts resolve to them.
      res.writeHead(200, { 'Content-Type': 'text/css; charset=utf-8' });
      res.end(css);
    } else if (url.startsWith('/assets/') && /^[\w.-]+\.(js|woff2?|ttf)$/.test(url.slice(8)) && existsSync(path.join(webDir, 'dist', url))) {
      res.writeHead(200, { 'Content-Type': ASSET_TYPES[path.extname(url)] });
      res.end(readFileSync(path.join(webDir, 'dist', url)));
    } else {
      if (url !== '/favicon.ico') console.error(`  [server] not found: ${url}`);
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((ok) => server.close(ok)) };
}

const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
};
const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
const f = (ms) => `${ms.toFixed(1)} ms`;
const { line, failed } = goalLines(44, 16);

function report(engine, r) {
  console.log(`\n${engine}`);
  const w = r.whole;
  const sizes = Object.keys(w).map(Number).sort((a, b) => a - b);
  const base = sizes[0];
  const one = r.wholeBaseline200k;
  line(`whole ${base / 1000} KB reply: first paint`, f(w[base].first), '< 150 ms', w[base].first < 150,
    one ? `one parse ${f(one.first)}, ratio ${(one.first / w[base].first).toFixed(1)}x` : '');
  for (const size of sizes) {
    const perKb = w[size].total / (size / 1000) / (w[base].total / (base / 1000));
    line(`whole ${size / 1000} KB reply: all drawn`, f(w[size].total), size === base ? 'linear' : 'linear (<= 1.5x/KB)',
      size === base || perKb <= 1.5, `${size === base ? '' : `per KB ${perKb.toFixed(2)}x of ${base / 1000} KB, `}first ${f(w[size].first)}`);
    line(`whole ${size / 1000} KB reply: longest frame`, f(w[size].maxGap), '< 200 ms', w[size].maxGap < 200);
    if (process.env.GAPS && w[size].longest) {
      console.log(`    longest gaps: ${w[size].longest.map(([g, at]) => `${f(g)} ending at ${f(at)}`).join('; ')}`);
    }
  }
  const s = r.stream;
  if (s) {
    const first = mean(s.slice(0, 10));
    const last = mean(s.slice(-10));
    const ratio = r.streamBaseline ? `one parse p95 ${f(pct(r.streamBaseline, 95))}, ratio ${(pct(r.streamBaseline, 95) / pct(s, 95)).toFixed(1)}x` : '';
    line('streamed 50 x 4 KB: frame p95', f(pct(s, 95)), '< 16 ms', pct(s, 95) < 16, ratio);
    line('streamed 50 x 4 KB: frame max', f(Math.max(...s)), '< 50 ms', Math.max(...s) < 50, `p50 ${f(pct(s, 50))}`);
    line('streamed: last 10 / first 10 frames', `${(last / first).toFixed(2)}x`, 'flat (<= 2x)', last / first <= 2, `${f(first)} -> ${f(last)}`);
  }
  if (r.oneLineGap !== undefined) line('5 MB in one line: longest frame gap', f(r.oneLineGap), 'no freeze (< 200 ms)', r.oneLineGap < 200);
  for (const [name, gap] of Object.entries(r.hostile ?? {})) {
    line(`hostile: ${name}: longest frame gap`, f(gap), '< 200 ms', gap < 200);
  }
}

async function inChromium(opts) {
  const server = await serve();
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: CHROMIUM_ARGS,
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    page.on('console', (m) => console.error(`  [page] ${m.text()}`));
    page.on('crash', () => console.error('  [page] crashed'));
    await page.goto(server.url);
    await page.waitForFunction(() => typeof window.runMarkdownBench === 'function');
    return await page.evaluate((o) => window.runMarkdownBench(o), opts);
  } finally {
    await browser.close();
    await server.close();
  }
}

if (process.env.BUNDLE === undefined) build();
const opts = {
  baseline: process.env.BASELINE !== '0',
  worker: workerAsset(),
  ...(process.env.CASES ? { cases: process.env.CASES.split(',') } : {}),
  ...(process.env.SIZES ? { sizes: process.env.SIZES.split(',').map(Number) } : {}),
};
if (only !== 'webkit') report('Chromium', await inChromium(opts));
if (only !== 'chromium') {
  report('WebKitGTK (real window)', await inAppWindow(script(), 'runMarkdownBench', opts, 2000));
}
process.exitCode = failed() ? 1 : 0;
