// Cards benchmark: a shell call and an edit with results of 1,000 to 100,000 lines, drawn
// open, in headless Chromium (the interface's stylesheet loaded) and in the real window (the
// application binary through WebKitWebDriver under Xvfb, the script run inside its page).
// Prints every figure with its goal, PASS or FAIL, and the ratio against the same output set
// as one text node in the same box, in the same run.
//
//   xvfb-run -a node bench/cards/run.mjs      (ONLY=chromium or ONLY=webkit; SIZES=1000,100000; GAPS=1 prints the longest frames)
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { viteBuild } from '../vite-build.mjs';
import { CHROMIUM, CHROMIUM_ARGS } from '../chromium.mjs';
import { appCss, goalLines, inAppWindow } from '../app-page.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const webDir = path.resolve(here, '../../web');
const fromWeb = createRequire(path.join(webDir, 'package.json'));
const { chromium } = fromWeb('playwright-core');
const only = process.env.ONLY;
const sizes = (process.env.SIZES ?? '1000,10000,100000').split(',').map(Number);

viteBuild(here);
const script = readFileSync(path.join(here, 'dist/main.js'), 'utf8');

const f = (ms) => `${ms.toFixed(1)} ms`;
const { line, failed } = goalLines(46, 14);

function report(engine, r) {
  console.log(`\n${engine}`);
  const per = (d, n) => d.allDrawn / n;
  const first = sizes[0];
  for (const [what, all] of [['shell output', r.shell], ['diff', r.edit]]) {
    for (const n of sizes) {
      const d = all[n];
      const name = `${what}, ${n.toLocaleString('en-US')} lines`;
      const base = d.baseline === undefined ? '' : `one text node ${f(d.baseline)}, ratio ${(d.firstPaint / d.baseline).toFixed(2)}`;
      line(`${name}: first paint`, f(d.firstPaint), '< 150 ms', d.firstPaint < 150, base);
      line(`${name}: longest frame`, f(d.maxGap), '< 100 ms', d.maxGap < 100);
      const linear = per(d, n) / per(all[first], first);
      line(`${name}: every row drawn`, f(d.allDrawn), n === first ? '-' : 'linear (<= 1.5x)', n === first || linear <= 1.5,
        n === first ? '' : `per line ${linear.toFixed(2)}x of ${first.toLocaleString('en-US')}`);
      if (process.env.GAPS) console.log(`    longest frames [ms, at ms]: ${JSON.stringify(d.worst)}`);
    }
  }
}

async function inChromium() {
  const css = appCss();
  if (css === '') throw new Error('no web/dist: run scripts/build.sh first');
  const server = createServer((req, res) => {
    if (req.url === '/') {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      res.end(`<!doctype html><meta charset="utf-8"><style>${css}</style><body><script>${script}</script>`);
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_ARGS });
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    page.on('pageerror', (e) => console.error(`  [page] ${e.message}`));
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    return await page.evaluate((o) => window.runCardsBench(o), { sizes });
  } finally {
    await browser.close();
    await new Promise((ok) => server.close(ok));
  }
}

if (only !== 'webkit') report('Chromium', await inChromium());
if (only !== 'chromium') report('WebKitGTK (real window)', await inAppWindow(script, 'runCardsBench', { sizes }));
process.exitCode = failed() ? 1 : 0;
